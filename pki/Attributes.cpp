// The attribute classes of simple values: strings, octets, numbers, times, issuer and
// serial number, public keys, and the identifier-only ones. The structured CMS, ESS
// and ETSI attributes are in AttributesEss.cpp.
#include "pki/Attributes.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// Reports through ParseFailed and gives False, so a Decode can end with return Refuse().
bool Refuse() {
  ParseFailed();
  return false;
}

TDerBlob EncodeIssuerAndSerial(const TX509RDNSequence* Issuer, const BIGNUM* Serial) {
  // Either part missing means ParseFailed and an empty blob; both callers pass that empty blob on,
  // so nothing is written.
  if (Issuer == nullptr || Serial == nullptr) {
    ParseFailed();
    return {};
  }
  // The order is fixed: issuer Name first, then the serial INTEGER.
  return DerEncodeSequence(Issuer->Encode(), DerEncodeBigNum(Serial));
}

}  // namespace

// ---- Strings, octets, numbers, times ----------------------------------------------------------

bool TaStringAttribute::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  uint32_t tag = 0;
  const bool ok = DerReadAnyString(Data, Len, Pos, Text, tag);
  // Tag is stored even when the read fails.
  Tag = static_cast<int32_t>(tag);
  return ok;
}

TDerBlob TaStringAttribute::Encode() const { return DerEncodeString(Text, static_cast<uint8_t>(Tag)); }

bool Ta_tokenRef::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  // Exactly three strings are read, in order; a SEQUENCE with fewer elements fails at
  // DerNextElement and is refused.
  for (TTokenRefString& string : Strings) {
    uint32_t tag = 0;
    if (!DerNextElement(Data, Len, Pos, seq) || !DerReadAnyString(Data, Len, Pos, string.Text, tag)) return Refuse();
    string.Tag = static_cast<int32_t>(tag);
  }
  // A fourth element is refused.
  return DerContextExhausted(Data, Len, Pos, seq) ? true : Refuse();
}

TDerBlob Ta_tokenRef::Encode() const {
  // All three entries are written, empty ones included.
  return DerEncodeSequence(DerEncodeString(Strings[0].Text, static_cast<uint8_t>(Strings[0].Tag)),
                           DerEncodeString(Strings[1].Text, static_cast<uint8_t>(Strings[1].Tag)),
                           DerEncodeString(Strings[2].Text, static_cast<uint8_t>(Strings[2].Tag)));
}

bool TaOctetStringAttribute::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  if (!DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, Octets)) return false;
  // 0 means any length. TaKeyIdAttribute requires 32, so 31 octets are refused. A failed OCTET
  // STRING read answers False without ParseFailed.
  if (RequiredLength() != 0 && Octets.size() != RequiredLength()) return Refuse();
  return true;
}

TDerBlob TaOctetStringAttribute::Encode() const {
  return DerEncodeOctetString(Octets.data(), static_cast<int32_t>(Octets.size()));
}

bool T_IIT_csr_DSTU4145_DhKeyData::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadBitStringOrEmpty(Data, Len, Pos, Bits) ? true : Refuse();
}

TDerBlob T_IIT_csr_DSTU4145_DhKeyData::Encode() const { return DerEncodeBitString(Bits); }

bool Ta_contentType::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadContentType(Data, Len, Pos, ContentType);
}

TDerBlob Ta_contentType::Encode() const { return OidIndexToDer(ContentType); }

bool Ta_signingTime::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  uint32_t tag = 0;
  // The read text is parsed again into FileTime; tag 24 is GeneralizedTime, and any other tag is
  // parsed as UTCTime.
  if (!DerReadTime(Data, Len, Pos, FileTime, Text, tag)) return Refuse();
  Tag = static_cast<int32_t>(tag);
  return DerTimeTextToFileTime(Text, FileTime, tag == 24) ? true : Refuse();
}

TDerBlob Ta_signingTime::Encode() const {
  AnsiString text = Text;
  int32_t tag = Tag;
  // A kept text wins; only when it is empty is one built from FileTime, and a failed conversion
  // writes nothing.
  if (text.empty() && !FileTimeToDerTime(FileTime, text, tag)) return {};
  return DerEncodeTextTlv(static_cast<uint8_t>(tag), text);
}

bool Ta_binarySigningTime::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadInteger64(Data, Len, Pos, Value);
}

TDerBlob Ta_binarySigningTime::Encode() const { return DerEncodeInteger64(Value); }

bool TplGovSubjectSignatureType::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadEnumerated(Data, Len, Pos, Value);
}

TDerBlob TplGovSubjectSignatureType::Encode() const { return DerEncodeEnumerated(Value); }

bool Ta_spcStatementType::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Cleared first so entries from an earlier decode are not kept.
  Statements.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    // More False means the SEQUENCE ended cleanly. A False from DerMoreElements leaves the loop
    // and fails. Example: two known OIDs are pushed, and the third check ends the loop with True.
    if (!seq.More) return true;
    uint16_t index = OidUnknown;
    // An OID outside the table is refused, as is one that does not read.
    if (!DerReadOidIndex(Data, Len, Pos, index) || index == OidUnknown) return Refuse();
    Statements.push_back(index);
  }
  return false;
}

TDerBlob Ta_spcStatementType::Encode() const { return EncodeOidIndexList(Statements); }

bool Ta_spcSpOpusInfo::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerIdentifier id;
  // Only a constructed universal 16 (SEQUENCE) is taken; its content octets are kept without tag
  // and length.
  if (!DerPeekIdentifier(Data, Len, Pos, id) || !id.Is(kDerClassUniversal, true, 16)) return Refuse();
  return DerReadContent(Data, Len, Pos, 16, kDerClassUniversal, Content);
}

TDerBlob Ta_spcSpOpusInfo::Encode() const {
  // The kept content is wrapped again in a SEQUENCE tag (0x30).
  return DerEncodeTlv(0x30, Content.data(), static_cast<int32_t>(Content.size()));
}

// ---- Identifier only ----------------------------------------------------------------------------

bool TaIdentifierOnly::Decode(const uint8_t*, int32_t, int32_t&) { return RefuseIdentifierOnly(); }

TDerBlob TaIdentifierOnly::Encode() const {
  // There is no value to write; a failure is reported and an empty blob returned.
  ParseFailed();
  return {};
}

bool TaWriteOnly::Decode(const uint8_t*, int32_t, int32_t&) { return RefuseIdentifierOnly(); }

// With no Inner, nothing is written.
TDerBlob TaWriteOnly::Encode() const { return Inner != nullptr ? Inner->Encode() : TDerBlob(); }

bool TMicrosoftTimeStampRequest::Decode(const uint8_t*, int32_t, int32_t&) { return RefuseIdentifierOnly(); }

TDerBlob TMicrosoftTimeStampRequest::Encode() const {
  TDerBlob type = OidIndexToDer(CountersignatureType);
  // A missing type or content writes nothing.
  if (type.Empty() || Content == nullptr) return {};
  return DerEncodeSequence(std::move(type), EncodeContentInfo(*Content));
}

// ---- Certificates and keys ------------------------------------------------------------------------

bool TaIssuerSerialAttribute::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadIssuerAndSerialNumber(Data, Len, Pos, Serial, Issuer) ? true : Refuse();
}

TDerBlob TaIssuerSerialAttribute::Encode() const { return EncodeIssuerAndSerial(Issuer.get(), Serial.get()); }

bool Ta_sMIMEEncryptionKeyPreference::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerIdentifier id;
  // The implicit [0] replaces the SEQUENCE tag, so issuer and serial are read directly inside the
  // [0] context.
  if (!DerPeekIdentifier(Data, Len, Pos, id) || !id.Is(kDerClassContext, true, 0)) return Refuse();
  TDerSequenceContext ctx;
  uint32_t tag = 0;
  return DerOpenContextTag(Data, Len, Pos, tag, ctx) &&
                 ReadIssuerAndSerial(Data, Len, Pos, Issuer, Serial, nullptr, &ctx, false)
             ? true
             : Refuse();
}

TDerBlob Ta_sMIMEEncryptionKeyPreference::Encode() const {
  TDerBlob inner = EncodeIssuerAndSerial(Issuer.get(), Serial.get());
  // A failed inner encoding writes nothing; otherwise it is retagged [0].
  return inner.Empty() ? TDerBlob() : DerEncodeImplicit(0, std::move(inner));
}

bool Ta_EncryptionPublicKey::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadSubjectPublicKeyInfo(Data, Len, Pos, Key, Algorithm);
}

TDerBlob Ta_EncryptionPublicKey::Encode() const {
  // Without an algorithm no key info is written.
  if (Algorithm == nullptr) return {};
  return DerEncodeSequence(EncodeAlgorithmIdentifier(*Algorithm), DerEncodeBitString(Key));
}

}  // namespace pki
