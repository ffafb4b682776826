/*
 * Decodes and encodes several CMS content types: DigestedData, CompressedData, an
 * e-mail/certificate association list, TSTInfo and indirect data; SignedData, EnvelopedData,
 * AuthenticatedData, PublishCert and the Netscape certificate sequence refuse to decode. Most
 * Decode methods parse into locals and assign the members only once the whole structure is
 * accepted, so a failed decode leaves the members unchanged. The Open methods turn the stored
 * content into an object of the class the content type's OID index maps to, and keep it in Inner.
 * Refuse pairs a ParseFailed report with the false result, while some paths return plain false
 * without that report.
 */
#include "pki/OtherContentTypes.h"

#include "pki/CmsReaders.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// Lets a failing path report through ParseFailed and return its false in one statement.
bool Refuse() {
  ParseFailed();
  return false;
}

// Universal ASN.1 tag numbers, checked against identifiers peeked before reading.
constexpr uint32_t kTagInteger = 2;
constexpr uint32_t kTagBoolean = 1;
constexpr uint32_t kTagSequence = 16;
constexpr uint32_t kTagIA5String = 22;

// Narrows a byte count to the int32_t lengths the DER helpers take.
int32_t ByteCount(const foundation::TSecureBytes& Bytes) { return static_cast<int32_t>(Bytes.size()); }

// Whether the EncapsulatedContentInfo at Start carries an eContent: its SEQUENCE holds
// more than the content type. Called after ReadEncapsulatedContentInfo accepted it.
bool HasEContent(const uint8_t* Data, int32_t Len, int32_t Start) {
  // Works on a copy of Start, so the caller's position stays where ReadEncapsulatedContentInfo
  // left it; the content type is read whole and only whether a further element follows is tested.
  int32_t pos = Start;
  TDerSequenceContext seq;
  foundation::TSecureBytes oid;
  return DerOpenSequence(Data, Len, pos, seq) && DerReadElement(Data, Len, pos, oid) &&
         DerMoreElements(Data, Len, pos, seq) && seq.More;
}

// SEQUENCE { OID of ContentType, [0] EXPLICIT OCTET STRING Content (when present) };
// empty when the content type is not in the table.
TDerBlob EncodeEncapsulated(uint16_t ContentType, const foundation::TSecureBytes& Content, bool Present) {
  // A content type outside the table gives an empty OID, which the Encode methods pass on as an
  // empty result.
  TDerBlob oid = OidIndexToDer(ContentType);
  if (oid.Empty()) return {};
  TDerBlob content;
  // Present keeps an eContent of zero bytes apart from a missing one: with Present set and Content
  // empty, a [0] holding an empty OCTET STRING is still written.
  if (Present) content = DerEncodeExplicit(0, DerEncodeOctetString(Content.data(), ByteCount(Content)));
  return DerEncodeSequence(std::move(oid), std::move(content));
}

// The content bytes decoded as an object of the content type's class.
std::unique_ptr<TctPrimitive> OpenAs(uint16_t ContentType, const foundation::TSecureBytes& Content) {
  // Null when no object of the content type's class can be made as a TctPrimitive or when its
  // Decode rejects the bytes, which are read from offset 0.
  std::unique_ptr<TctPrimitive> inner = CreateObjectAs<TctPrimitive>(ClassOfOidIndex(ContentType));
  int32_t pos = 0;
  if (inner == nullptr || !inner->Decode(Content.data(), ByteCount(Content), pos)) return nullptr;
  return inner;
}

// The element at Pos kept whole when it is a context-specific constructed [Tag].
bool ReadTagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, foundation::TSecureBytes& Out) {
  TDerIdentifier id;
  // The identifier is only peeked, so on a mismatch Pos stays put; a primitive [Tag] or any other
  // class also counts as absent.
  if (!DerPeekIdentifier(Data, Len, Pos, id) || !id.Is(kDerClassContext, true, Tag)) return false;
  return DerReadElement(Data, Len, Pos, Out);
}

}  // namespace

// Gives each listed type a Decode that ignores its input and always refuses.
#define PKI_REFUSING_DECODE(Name) \
  bool Name::Decode(const uint8_t*, int32_t, int32_t&) { return Refuse(); }
PKI_REFUSING_DECODE(TctSignedData)
PKI_REFUSING_DECODE(TctEnvelopedData)
PKI_REFUSING_DECODE(TctAuthenticatedData)
PKI_REFUSING_DECODE(TctPublishCert)
PKI_REFUSING_DECODE(TnetscapeCertSequence)
#undef PKI_REFUSING_DECODE

// ---- DigestedData -------------------------------------------------------------------------------

bool TctDigestedData::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // DigestedData is SEQUENCE { version, digestAlgorithm, encapContentInfo, digest };
  // DerNextElement must succeed before each field is read.
  TDerSequenceContext seq;
  int32_t version = 0;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadInteger(Data, Len, Pos, version) || !DerNextElement(Data, Len, Pos, seq))
    return false;
  std::unique_ptr<TsmAlgorithm> algorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  if (algorithm == nullptr || !DerNextElement(Data, Len, Pos, seq)) return Refuse();
  // The EncapsulatedContentInfo's start is kept so HasEContent can re-read it after the reader has
  // moved past it.
  const int32_t encapsulated = Pos;
  uint16_t contentType;
  foundation::TSecureBytes content, digest;
  if (!ReadEncapsulatedContentInfo(Data, Len, Pos, contentType, content)) return false;
  const bool present = HasEContent(Data, Len, encapsulated);
  // The digest is taken from what remains of the outer sequence.
  if (!DerAppendOctetStringsToEnd(Data, Len, Pos, seq, digest)) return false;
  Version = version;
  DigestAlgorithm = std::move(algorithm);
  ContentType = contentType;
  Content = std::move(content);
  ContentPresent = present;
  Digest = std::move(digest);
  return true;
}

TDerBlob TctDigestedData::Encode() const {
  if (DigestAlgorithm == nullptr) return {};
  TDerBlob encapsulated = EncodeEncapsulated(ContentType, Content, ContentPresent);
  if (encapsulated.Empty()) return {};
  // kVersionByContentType picks the version from the content: 0 when the content type is TctData's
  // OID index, otherwise 2; any other stored value is written unchanged.
  const int32_t version =
      Version != kVersionByContentType ? Version : (ContentType == TctData::Class.OidIndex() ? 0 : 2);
  return DerEncodeSequence(DerEncodeInteger(version), EncodeAlgorithmIdentifier(*DigestAlgorithm),
                           std::move(encapsulated), DerEncodeOctetString(Digest.data(), ByteCount(Digest)));
}

bool TctDigestedData::Open() {
  // Replaces any earlier Inner, leaving it null when the content cannot be opened.
  Inner = OpenAs(ContentType, Content);
  return Inner != nullptr;
}

// ---- CompressedData ---------------------------------------------------------------------------

bool TctCompressedData::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // CompressedData is SEQUENCE { version, compressionAlgorithm, encapContentInfo } and nothing may
  // follow the encapsulated content.
  TDerSequenceContext seq;
  int32_t version = 0;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadInteger(Data, Len, Pos, version) || !DerNextElement(Data, Len, Pos, seq))
    return false;
  std::unique_ptr<TsmAlgorithm> algorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  if (algorithm == nullptr || !DerNextElement(Data, Len, Pos, seq)) return Refuse();
  const int32_t encapsulated = Pos;
  uint16_t contentType;
  foundation::TSecureBytes content;
  if (!ReadEncapsulatedContentInfo(Data, Len, Pos, contentType, content) || !DerMoreElements(Data, Len, Pos, seq) ||
      seq.More)
    return Refuse();
  Version = version;
  CompressionAlgorithm = std::move(algorithm);
  ContentPresent = HasEContent(Data, Len, encapsulated);
  Content = std::move(content);
  ContentType = contentType;
  return true;
}

TDerBlob TctCompressedData::Encode() const {
  // Unlike DigestedData, the stored Version is written as it is, with no choice by content type.
  if (CompressionAlgorithm == nullptr) return {};
  TDerBlob encapsulated = EncodeEncapsulated(ContentType, Content, ContentPresent);
  if (encapsulated.Empty()) return {};
  return DerEncodeSequence(DerEncodeInteger(Version), EncodeAlgorithmIdentifier(*CompressionAlgorithm),
                           std::move(encapsulated));
}

bool TctCompressedData::Open() {
  // Inner is cleared first, so every failure below leaves it null.
  Inner.reset();
  // Empty Content is refused outright, and the algorithm must accept decompress mode before
  // Process is called.
  if (CompressionAlgorithm == nullptr || Content.empty() || !CompressionAlgorithm->SelectMode(amDecompress))
    return false;
  foundation::TSecureBytes plain;
  if (!CompressionAlgorithm->Process(Content.data(), ByteCount(Content), plain)) return false;
  // The decompressed bytes, not Content itself, are decoded as the content type's class.
  Inner = OpenAs(ContentType, plain);
  return Inner != nullptr;
}

// ---- E-mail/certificate association -------------------------------------------------------------

bool TEmailCertAssociationData::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Two forms are accepted: a bare IA5String e-mail address, or a SEQUENCE of issuer, serial,
  // e-mail and an optional flag.
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (id.Tag != kTagSequence) {
    AnsiString email;
    if (!DerReadStringOfTag(Data, Len, Pos, kTagIA5String, email)) return false;
    // In the bare form only Email is set; Issuer, Serial and Flag keep whatever they held.
    Email = std::move(email);
    return true;
  }
  TDerSequenceContext seq;
  std::unique_ptr<TX509RDNSequence> issuer;
  TBigNum serial;
  AnsiString email;
  if (!DerOpenSequence(Data, Len, Pos, seq) ||
      !ReadIssuerAndSerial(Data, Len, Pos, issuer, serial, &email, &seq, true) ||
      !DerMoreElements(Data, Len, Pos, seq))
    return false;
  // An absent flag reads as false.
  bool flag = false;
  // The flag, when there, must be a BOOLEAN and end the entry.
  if (seq.More && (!DerReadBoolean(Data, Len, Pos, flag) || !DerMoreElements(Data, Len, Pos, seq) || seq.More))
    return Refuse();
  Issuer = std::move(issuer);
  Serial = std::move(serial);
  Email = std::move(email);
  Flag = flag;
  return true;
}

TDerBlob TEmailCertAssociationData::Encode() const {
  TDerBlob email = DerEncodeString(Email, static_cast<uint8_t>(kTagIA5String));
  // Without both issuer and serial the bare string form is written.
  if (Issuer == nullptr || Serial == nullptr) return email;
  TDerBlob flag;
  // A false flag is left out, and Decode reads its absence back as false.
  if (Flag) flag = DerEncodeBoolean(true);
  return DerEncodeSequence(Issuer->Encode(), DerEncodeBigNum(Serial.get()), std::move(email), std::move(flag));
}

bool TOrvistoEmailCertAssociation::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Entries is replaced only after the closing end of the sequence is seen; an empty sequence
  // gives no entries, and a failing entry leaves the old list in place.
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  std::vector<std::unique_ptr<TEmailCertAssociationData>> entries;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    if (!seq.More) {
      Entries = std::move(entries);
      return true;
    }
    auto entry = std::make_unique<TEmailCertAssociationData>();
    if (!entry->Decode(Data, Len, Pos)) return false;
    entries.push_back(std::move(entry));
  }
  // Reached only when DerMoreElements itself fails.
  return false;
}

TDerBlob TOrvistoEmailCertAssociation::Encode() const {
  TDerBlobList items;
  for (const auto& entry : Entries) items.push_back(entry->Encode());
  return DerEncodeSequenceOfBlobs(items);
}

// ---- TSTInfo ----------------------------------------------------------------------------------

bool TctTSTInfo::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The start is kept so the exact bytes read can be stored in ReadEncoding.
  const int32_t start = Pos;
  TDerSequenceContext seq;
  int32_t version = 0;
  uint16_t policy;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadInteger(Data, Len, Pos, version) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadOidIndex(Data, Len, Pos, policy) || !DerNextElement(Data, Len, Pos, seq))
    return Refuse();

  // The messageImprint is a SEQUENCE of the hash algorithm followed by the hashed message.
  TDerSequenceContext imprint;
  foundation::TSecureBytes hashed;
  if (!DerOpenSequence(Data, Len, Pos, imprint) || !DerNextElement(Data, Len, Pos, imprint)) return false;
  std::unique_ptr<TsmAlgorithm> hash = ReadAlgorithmIdentifier(Data, Len, Pos);
  if (hash == nullptr || !DerAppendOctetStringsToEnd(Data, Len, Pos, imprint, hashed) ||
      !DerNextElement(Data, Len, Pos, seq))
    return Refuse();

  TBigNum serial = DerReadBigNum(Data, Len, Pos);
  FILETIME genTime{};
  AnsiString genTimeText;
  uint32_t genTimeTag = 0;
  // Besides the FILETIME, the genTime's text and its tag are kept as read.
  if (serial == nullptr || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadTime(Data, Len, Pos, genTime, genTimeText, genTimeTag) || !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();

  TDerIdentifier id;
  bool hasAccuracy = false;
  int32_t seconds = 0, millis = 0, micros = 0;
  // Accuracy is looked for only when the next element is a constructed universal SEQUENCE;
  // otherwise the optional fields below are tried.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, true, kTagSequence)) {
    // Accuracy ::= SEQUENCE { seconds INTEGER OPTIONAL, millis [0] IMPLICIT INTEGER
    // OPTIONAL, micros [1] IMPLICIT INTEGER OPTIONAL } (RFC 3161).
    TDerSequenceContext accuracy;
    if (!DerOpenSequence(Data, Len, Pos, accuracy)) return false;
    const struct {
      int32_t Class;
      uint32_t Tag;
      int32_t* Value;
    } fields[] = {{kDerClassUniversal, kTagInteger, &seconds}, {kDerClassContext, 0, &millis},
                  {kDerClassContext, 1, &micros}};
    // Each field is optional and they are matched in order without being consumed on a mismatch;
    // for example an Accuracy holding [1] and then [0] skips seconds, skips millis because the tag
    // is 1, reads micros, and leaves [0] behind for the Refuse below.
    for (const auto& field : fields) {
      if (accuracy.More && !DerMoreElements(Data, Len, Pos, accuracy)) return false;
      TDerIdentifier fid;
      if (!accuracy.More) break;
      if (!DerPeekIdentifier(Data, Len, Pos, fid) || !fid.Is(field.Class, false, field.Tag)) continue;
      if (!DerReadIntegerTagged(Data, Len, Pos, field.Tag, *field.Value)) return Refuse();
    }
    if (accuracy.More && !DerMoreElements(Data, Len, Pos, accuracy)) return false;
    // Anything left over, such as an out-of-order or unknown element, is refused.
    if (accuracy.More) return Refuse();
    hasAccuracy = true;
    if (!DerMoreElements(Data, Len, Pos, seq)) return false;
  }
  bool ordering = false;
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, false, kTagBoolean)) {
    if (!DerReadBoolean(Data, Len, Pos, ordering) || !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  }
  TBigNum nonce;
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, false, kTagInteger)) {
    nonce = DerReadBigNum(Data, Len, Pos);
    if (nonce == nullptr || !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  }
  foundation::TSecureBytes tsa, extensions;
  // The [0] and [1] elements are stored whole, tag included; an absent one leaves its bytes empty.
  if (seq.More && ReadTagged(Data, Len, Pos, 0, tsa) && !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  if (seq.More && ReadTagged(Data, Len, Pos, 1, extensions) && !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  // Any element not recognised by the steps above is refused here.
  if (seq.More || Pos > Len) return Refuse();

  Version = version;
  Policy = policy;
  HashAlgorithm = std::move(hash);
  HashedMessage = std::move(hashed);
  SerialNumber = std::move(serial);
  GenTime = genTime;
  GenTimeText = std::move(genTimeText);
  GenTimeTag = genTimeTag;
  HasAccuracy = hasAccuracy;
  AccuracySeconds = seconds;
  AccuracyMillis = millis;
  AccuracyMicros = micros;
  Ordering = ordering;
  Nonce = std::move(nonce);
  Tsa = std::move(tsa);
  Extensions = std::move(extensions);
  // The exact bytes from the sequence's start to its end, which Encode hands back.
  ReadEncoding = foundation::TSecureBytes(Data + start, static_cast<size_t>(Pos - start));
  return true;
}

// Encode ignores the parsed members, so changing them after Decode does not change the output.
TDerBlob TctTSTInfo::Encode() const { return TDerBlob(ReadEncoding.Clone()); }

// ---- Microsoft indirect data ------------------------------------------------------------------

bool ReadSequenceContent(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Seq,
                         foundation::TSecureBytes& Content) {
  // Cleared first so a missing content comes back empty with success.
  Content.clear();
  if (!DerMoreElements(Data, Len, Pos, Seq)) return false;
  if (!Seq.More) return true;
  TDerSequenceContext explicitContent;
  uint32_t tag;
  foundation::TSecureBytes inner;
  // The content must be a [0] that holds exactly one universal SEQUENCE, whose content bytes are
  // returned.
  if (!DerOpenContextTag(Data, Len, Pos, tag, explicitContent) || tag != 0 ||
      !DerNextElement(Data, Len, Pos, explicitContent) ||
      !DerReadContent(Data, Len, Pos, kTagSequence, kDerClassUniversal, inner) ||
      !DerContextExhausted(Data, Len, Pos, explicitContent))
    return Refuse();
  Content = std::move(inner);
  return true;
}

bool TctMicrosoftIndirectData::Decode(const uint8_t* Bytes, int32_t Len, int32_t& Pos) {
  // Refused when a Context is set, when decoding does not start at offset 0, or when Len is
  // negative.
  if (Context != nullptr || Pos != 0 || Len < 0) return Refuse();
  // All Len bytes are kept as the SEQUENCE's content and Pos moves to the end.
  this->Data = foundation::TSecureBytes(Bytes, static_cast<size_t>(Len));
  Pos = Len;
  return true;
}

// Wraps the stored bytes back in a universal SEQUENCE (0x30) tag.
TDerBlob TctMicrosoftIndirectData::Encode() const { return DerEncodeTlv(0x30, Data.data(), ByteCount(Data)); }

TDerBlob TctMicrosoftIndirectData::EncodeContentInfoAround(const uint8_t* Bytes, int32_t Len) const {
  // Builds SEQUENCE { own OID, [0] EXPLICIT SEQUENCE { Bytes } }, with Bytes taken as the inner
  // SEQUENCE's content.
  return DerEncodeSequence(GetOidDer(), DerEncodeExplicit(0, DerEncodeTlv(0x30, Bytes, Len)));
}

}  // namespace pki
