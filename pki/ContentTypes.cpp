/*
 * Turns CMS ContentInfo structures into content-type objects and BER OCTET STRINGs, primitive or
 * split into segments, into joined byte runs. ReadContentInfo reads the content-type OID, creates
 * the object of the class registered for it, and lets that object decode inside the [0] wrapper.
 * TctData takes joined octets. TctEncryptedData keeps its ciphertext until Open runs the
 * caller-keyed cipher, strips the padding and decodes the plaintext as a second content object,
 * which it holds in Inner. The readers fill their outputs only after the whole structure has been
 * accepted.
 */
#include "pki/ContentTypes.h"

#include "pki/BlockCipher.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

#include <limits>

namespace pki {
namespace {

constexpr uint32_t kTagOctetString = 4;

// Shorthand for refusing a structure: it raises the parse notice and gives the False that the
// callers return.
bool Refuse() {
  ParseFailed();
  return false;
}

// Opens the constructed element at Pos whatever its class and tag: Ctx covers its
// content (length cut to the bytes left, or -1 for indefinite length).
bool OpenConstructed(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  int32_t cls, length;
  uint32_t tag;
  uint8_t constructed;
  const int32_t header = DerReadHeader(Data, Len, Pos, cls, tag, length, constructed);
  if (header < 1) {
    // Pos moves to Len, so a caller that goes on reading finds no bytes left and cannot loop on a
    // bad header.
    Pos = Len;
    return Refuse();
  }
  Pos += header;
  // A declared length longer than the data is cut to what remains, for example 100 with 40 bytes
  // left gives 40; indefinite length (-1) is never greater and stays -1.
  if (length > Len - Pos) length = Len - Pos;
  Ctx = {Pos, length, true};
  return true;
}

// Declared ahead because AppendOctets and AppendOctetsToEnd call each other for nested constructed
// segments.
bool AppendOctets(const uint8_t* Data, int32_t Len, int32_t& Pos, foundation::TSecureBytes& Out, int Depth);

// Every element up to the end of Ctx as an OCTET STRING, appended to Out.
bool AppendOctetsToEnd(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx,
                       foundation::TSecureBytes& Out, int Depth) {
  // The loop leaves only when DerMoreElements fails, which is why the code after it returns False;
  // a clean end shows up as More being false.
  while (DerMoreElements(Data, Len, Pos, Ctx)) {
    if (!Ctx.More) return true;
    if (!AppendOctets(Data, Len, Pos, Out, Depth)) return false;
  }
  return false;
}

// One OCTET STRING; Depth counts the constructed levels around it.
bool AppendOctets(const uint8_t* Data, int32_t Len, int32_t& Pos, foundation::TSecureBytes& Out, int Depth) {
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // Only universal OCTET STRINGs are joined; a segment of any other type refuses the whole run.
  if (id.Class != kDerClassUniversal || id.Tag != kTagOctetString) return Refuse();
  if (!id.Constructed) {
    foundation::TSecureBytes content;
    if (!DerReadContent(Data, Len, Pos, kTagOctetString, kDerClassUniversal, content)) return false;
    Out.append(content.data(), content.size());
    return true;
  }
  // The depth limit bounds the recursion, so a long chain of nested constructed segments is
  // refused and cannot exhaust the stack.
  if (Depth >= kDerMaxIndefiniteDepth) return Refuse();
  TDerSequenceContext segments;
  return OpenConstructed(Data, Len, Pos, segments) && AppendOctetsToEnd(Data, Len, Pos, segments, Out, Depth + 1);
}

// The [0] IMPLICIT OCTET STRING at Pos, whose identifier is Id: a primitive one's bytes,
// or the OCTET STRINGs inside a constructed one joined.
bool ReadImplicitOctets(const uint8_t* Data, int32_t Len, int32_t& Pos, const TDerIdentifier& Id,
                        foundation::TSecureBytes& Out) {
  // The caller has already checked for [0], so a primitive element is read with its own tag under
  // the context class.
  if (!Id.Constructed) return DerReadContent(Data, Len, Pos, Id.Tag, kDerClassContext, Out);
  Out.clear();
  TDerSequenceContext ctx;
  uint32_t tag;
  // The tag read here is not checked again, because the caller peeked the identifier as context
  // [0] before calling.
  return DerOpenContextTag(Data, Len, Pos, tag, ctx) && DerAppendOctetStringsToEnd(Data, Len, Pos, ctx, Out);
}

bool IsContextZero(const TDerIdentifier& Id) { return Id.Class == kDerClassContext && Id.Tag == 0; }

int32_t ByteCount(const foundation::TSecureBytes& Bytes) { return static_cast<int32_t>(Bytes.size()); }

}  // namespace

// ---- OCTET STRINGs ------------------------------------------------------------------------

bool DerAppendOctetString(const uint8_t* Data, int32_t Len, int32_t& Pos, foundation::TSecureBytes& Out) {
  return AppendOctets(Data, Len, Pos, Out, 0);
}

bool DerAppendOctetStringsToEnd(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx,
                                foundation::TSecureBytes& Out) {
  return AppendOctetsToEnd(Data, Len, Pos, Ctx, Out, 0);
}

// ---- TctPrimitive ---------------------------------------------------------------------------

bool ReadOctetStringContent(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Seq,
                            foundation::TSecureBytes& Content) {
  // Content is cleared first, so an absent eContent gives success with no bytes and a failure
  // leaves nothing behind.
  Content.clear();
  if (!DerMoreElements(Data, Len, Pos, Seq)) return false;
  if (!Seq.More) return true;
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (!IsContextZero(id)) return Refuse();
  return ReadImplicitOctets(Data, Len, Pos, id, Content);
}

TDerBlob TctPrimitive::EncodeContentInfoAround(const uint8_t* Data, int32_t Len) const {
  TDerBlob oid = GetOidDer();
  return DerEncodeSequence(std::move(oid), DerEncodeExplicit(0, DerEncodeOctetString(Data, Len)));
}

std::unique_ptr<TsmIdentifiedObject> TctPrimitive::Clone() const {
  const TDerBlob encoding = EncodeContentInfo(*this);
  int32_t pos = 0;
  std::unique_ptr<TctPrimitive> copy = ReadContentInfo(encoding.Data(), encoding.Len(), pos);
  // A copy that did not read back all of the encoding counts as failed and gives null.
  if (copy == nullptr || pos != encoding.Len()) return nullptr;
  return copy;
}

// ---- Data -----------------------------------------------------------------------------------

bool TctData::Decode(const uint8_t* Bytes, int32_t Len, int32_t& Pos) {
  // Segments are joined into a local first, so Data keeps its old bytes when a segment is refused.
  if (Context != nullptr) {
    foundation::TSecureBytes joined;
    if (!DerAppendOctetStringsToEnd(Bytes, Len, Pos, *Context, joined)) return false;
    this->Data = std::move(joined);
    return true;
  }
  // Only a whole buffer read from its start is taken; a negative Len would turn into a huge size_t
  // below.
  if (Pos != 0 || Len < 0) return Refuse();
  this->Data = foundation::TSecureBytes(Bytes, static_cast<size_t>(Len));
  Pos = Len;
  return true;
}

TDerBlob TctData::Encode() const { return DerEncodeOctetString(Data.data(), ByteCount(Data)); }

// ---- EncryptedData ----------------------------------------------------------------------------

bool TctEncryptedData::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadInteger(Data, Len, Pos, Version) || !DerNextElement(Data, Len, Pos, seq) ||
      !ReadEncryptedContentInfo(Data, Len, Pos, ContentType, ContentEncryptionAlgorithm, EncryptedContent) ||
      !DerMoreElements(Data, Len, Pos, seq))
    return false;
  // With no attributes the SEQUENCE has already ended, and Attributes is left as it was.
  if (!seq.More) return true;
  TAttributeList attributes;
  if (!ReadAttributes(Data, Len, Pos, attributes)) return false;
  Attributes = std::move(attributes);
  return DerContextExhausted(Data, Len, Pos, seq);
}

TDerBlob TctEncryptedData::Encode() const {
  TDerBlob contentType = OidIndexToDer(ContentType);
  // An empty blob is the only sign that nothing could be written.
  if (ContentEncryptionAlgorithm == nullptr || contentType.Empty()) return {};
  TDerBlob encryptedContentInfo = DerEncodeSequence(
      std::move(contentType), EncodeAlgorithmIdentifier(*ContentEncryptionAlgorithm),
      DerEncodeImplicit(0, DerEncodeOctetString(EncryptedContent.data(), ByteCount(EncryptedContent))));
  TDerBlob attributes;
  // The blob stays empty when there are no attributes, so no [1] element is written.
  if (!Attributes.empty()) attributes = DerEncodeImplicit(1, EncodeAttributeSet(ObjectRefs(Attributes)));
  return DerEncodeSequence(DerEncodeInteger(Version), std::move(encryptedContentInfo), std::move(attributes));
}

bool TctEncryptedData::Open() {
  // Inner is freed before any check, so a failed Open never leaves an older result in place.
  Inner.reset();
  TsmAlgorithm* algorithm = ContentEncryptionAlgorithm.get();
  if (algorithm == nullptr) return false;
  foundation::TSecureBytes plain;
  // Empty ciphertext and lengths above the int32 range are not processed; either way the key is
  // cleared next, whether or not decryption ran or succeeded.
  const bool processed = !EncryptedContent.empty() &&
                         EncryptedContent.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
                         algorithm->Process(EncryptedContent.data(), ByteCount(EncryptedContent), plain);
  // The key or password serves this one decryption.
  algorithm->ClearKey();
  if (!processed || plain.empty()) return false;

  const auto* cipher = dynamic_cast<const TsmBlockCipher*>(algorithm);
  // The padding count is the last plaintext byte: with 24 bytes ending in 3 and an 8-byte block,
  // 21 bytes of content remain.
  const int32_t pad = plain[plain.size() - 1];
  // The count must fit both the cipher's block and the plaintext, so contentLen below is never
  // negative.
  if (cipher == nullptr || pad < 1 || pad > cipher->BlockSize() || pad > ByteCount(plain)) return Refuse();
  std::unique_ptr<TctPrimitive> inner = CreateObjectAs<TctPrimitive>(ClassOfOidIndex(ContentType));
  const int32_t contentLen = ByteCount(plain) - pad;
  int32_t pos = 0;
  // The inner object must use every unpadded byte; bytes left over refuse the content.
  if (inner == nullptr || !inner->Decode(plain.data(), contentLen, pos) || pos != contentLen) return Refuse();
  Inner = std::move(inner);
  return true;
}

// ---- Readers ------------------------------------------------------------------------------------

bool DerReadContentType(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& Index) {
  // Success means the registry handed back a class for the OID; Index is filled by that call.
  return DerReadRegisteredClass(Data, Len, Pos, TctPrimitive::Class, Index) != nullptr;
}

std::unique_ptr<TctPrimitive> ReadContentInfo(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  uint16_t index;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContentType(Data, Len, Pos, index))
    return nullptr;
  std::unique_ptr<TctPrimitive> content = CreateObjectAs<TctPrimitive>(ClassOfOidIndex(index));
  TDerSequenceContext explicitContent;
  uint32_t tag;
  // Only tag [0] is taken, and neither the [0] nor the ContentInfo may hold anything after the
  // content.
  if (content == nullptr || !DerNextElement(Data, Len, Pos, seq) ||
      !DerOpenContextTag(Data, Len, Pos, tag, explicitContent) || tag != 0 ||
      !DecodeInContext(*content, Data, Len, Pos, explicitContent) ||
      !DerContextExhausted(Data, Len, Pos, explicitContent) || !DerContextExhausted(Data, Len, Pos, seq)) {
    ParseFailed();
    return nullptr;
  }
  return content;
}

bool ReadAuthenticatedSafe(const uint8_t* Data, int32_t Len, int32_t& Pos, TContentList& List) {
  return DerReadSequenceOfItems(Data, Len, Pos, List, &ReadContentInfo);
}

bool ReadEncapsulatedContentInfo(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& ContentType,
                                 foundation::TSecureBytes& Content) {
  ContentType = OidUnknown;
  Content.clear();
  TDerSequenceContext seq;
  uint16_t index;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContentType(Data, Len, Pos, index))
    return false;
  foundation::TSecureBytes content;
  // The reader is the class function of the registered content type; TctPrimitive registers
  // ReadOctetStringContent.
  const TReadContentFunction readContent = ClassOfOidIndex(index).ReadContent();
  // The outputs are assigned only after the SEQUENCE's end is confirmed, so a failure leaves them
  // as cleared above.
  if (!readContent(Data, Len, Pos, seq, content) || !DerContextExhausted(Data, Len, Pos, seq)) return Refuse();
  ContentType = index;
  Content = std::move(content);
  return true;
}

bool ReadEncryptedContentInfo(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& ContentType,
                              std::unique_ptr<TsmAlgorithm>& Algorithm, foundation::TSecureBytes& Content) {
  ContentType = OidUnknown;
  Algorithm.reset();
  Content.clear();
  TDerSequenceContext seq;
  uint16_t index;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContentType(Data, Len, Pos, index) || !DerNextElement(Data, Len, Pos, seq))
    return false;
  std::unique_ptr<TsmAlgorithm> algorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  // Only block ciphers are accepted, because Open needs the cipher's block size to check the
  // padding.
  if (algorithm == nullptr || !algorithm->ClassType().InheritsFrom(TsmBlockCipher::Class) ||
      !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  foundation::TSecureBytes content;
  TDerIdentifier id;
  // A missing element or one that is not [0] leaves content empty; a non-[0] element then fails
  // the end check below.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && IsContextZero(id) &&
      !ReadImplicitOctets(Data, Len, Pos, id, content))
    return Refuse();
  if (!DerContextExhausted(Data, Len, Pos, seq)) return Refuse();
  ContentType = index;
  Algorithm = std::move(algorithm);
  Content = std::move(content);
  return true;
}

}  // namespace pki
