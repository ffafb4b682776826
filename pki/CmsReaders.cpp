#include "pki/CmsReaders.h"

#include "pki/Algorithm.h"
#include "pki/DerWriter.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

void EmptyBits(TDerBitString& Bits) {
  Bits.Data.clear();
  Bits.UnusedBits = 0;
}

// An attribute of an unlisted OID: the bytes from Pos to the end of its SEQUENCE are
// kept as they stand. The end of an indefinite-length SEQUENCE is not known without
// reading what it holds, so that form is refused.
bool ReadUnknownAttribute(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Seq,
                          const TOidArcs& Arcs, std::unique_ptr<TsmIdentifiedAttribute>& Attr) {
  ParseFailed();  // a notice: the type is not known
  if (Seq.Len < 0 || Pos > Seq.Start + Seq.Len) {
    ParseFailed();
    return false;
  }
  const int32_t end = Seq.Start + Seq.Len;
  auto unknown = std::make_unique<TsmUnknownAttribute>();
  unknown->Oid = Arcs;
  unknown->Value = foundation::TSecureBytes(Data + Pos, static_cast<size_t>(end - Pos));
  Pos = end;
  if (!DerContextExhausted(Data, Len, Pos, Seq)) return false;
  Attr = std::move(unknown);
  return true;
}

// The value of an attribute object: the one value inside a SET, or a value standing
// without its SET. An empty SET still gets its Decode call, over no data, so that only
// a class that can take no value succeeds and none reads past the SET.
bool DecodeAttributeValue(const uint8_t* Data, int32_t Len, int32_t& Pos, TsmIdentifiedAttribute& Attr) {
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (!id.Is(kDerClassUniversal, true, 17)) return Attr.Decode(Data, Len, Pos);
  TDerSequenceContext set;
  if (!DerOpenSet(Data, Len, Pos, set) || !DerMoreElements(Data, Len, Pos, set)) return false;
  const int32_t valueLen = set.More ? Len : Pos;
  // A second value fails: the SET must end after the one that was decoded.
  return DecodeInContext(Attr, Data, valueLen, Pos, set) && DerContextExhausted(Data, Len, Pos, set);
}

// ReadAlgorithmAndBits; with the context of the element the caller has opened, each of
// the two must be there before it is read.
bool ReadAlgorithmAndBitsIn(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext* Ctx,
                            TDerBitString& Bits, std::unique_ptr<TsmAlgorithm>& Algorithm) {
  EmptyBits(Bits);
  Algorithm.reset();
  if (Ctx != nullptr && !DerNextElement(Data, Len, Pos, *Ctx)) return false;
  Algorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  if (Algorithm == nullptr || (Ctx != nullptr && !DerNextElement(Data, Len, Pos, *Ctx)) ||
      !DerReadBitString(Data, Len, Pos, Bits)) {
    ParseFailed();
    Algorithm.reset();
    EmptyBits(Bits);
    return false;
  }
  return true;
}

// The algorithm as a T, or (ParseFailed) nothing: the object freed and the bits wiped.
template <class T>
bool AlgorithmAs(std::unique_ptr<TsmAlgorithm> Algorithm, TDerBitString& Bits, std::unique_ptr<T>& Out) {
  Out = DynamicUniqueCast<T>(std::move(Algorithm));
  if (Out != nullptr) return true;
  ParseFailed();
  EmptyBits(Bits);
  return false;
}

}  // namespace

bool TsmUnknownAttribute::Decode(const uint8_t*, int32_t, int32_t&) {
  ParseFailed();
  return false;
}

TDerBlob TsmUnknownAttribute::Encode() const {
  const auto len = static_cast<int32_t>(Value.size());
  int32_t cls;
  uint32_t tag;
  int32_t length;
  uint8_t constructed;
  const int32_t header = DerReadHeader(Value.data(), len, 0, cls, tag, length, constructed);
  if (header >= 1 && cls == kDerClassUniversal && constructed && tag == 17 && length == len - header)
    return DerBlobFromBytes(Value.data() + header, length);
  return DerBlobFromBytes(Value.data(), len);
}

TDerBlob TsmUnknownAttribute::GetOidDer() const {
  TDerBlob oid;
  DerEncodeOidArcs(Oid, oid);
  return oid;
}

namespace {

// ReadAttribute without keeping the encoding.
bool ReadAttributeObject(const uint8_t* Data, int32_t Len, int32_t& Pos,
                         std::unique_ptr<TsmIdentifiedAttribute>& Attr) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  TOidArcs arcs{};
  if (!DerNextElement(Data, Len, Pos, seq) || !DerReadWritableOidArcs(Data, Len, Pos, arcs)) {
    ParseFailed();
    return false;
  }
  const uint16_t index = OidIndexOfArcs(arcs);
  if (index == OidUnknown) return ReadUnknownAttribute(Data, Len, Pos, seq, arcs, Attr);
  std::unique_ptr<TsmIdentifiedAttribute> attr = CreateObjectAs<TsmIdentifiedAttribute>(ClassOfOidIndex(index));
  if (attr == nullptr || !DerNextElement(Data, Len, Pos, seq) || !DecodeAttributeValue(Data, Len, Pos, *attr)) {
    ParseFailed();
    return false;
  }
  if (!DerContextExhausted(Data, Len, Pos, seq)) return false;
  Attr = std::move(attr);
  return true;
}

}  // namespace

bool ReadAttribute(const uint8_t* Data, int32_t Len, int32_t& Pos, std::unique_ptr<TsmIdentifiedAttribute>& Attr) {
  Attr.reset();
  const int32_t start = Pos;
  if (!ReadAttributeObject(Data, Len, Pos, Attr)) {
    Attr.reset();
    return false;
  }
  Attr->ReadEncoding = foundation::TSecureBytes(Data + start, static_cast<size_t>(Pos - start));
  return true;
}

bool ReadAttributes(const uint8_t* Data, int32_t Len, int32_t& Pos, TAttributeList& List) {
  TDerSequenceContext ctx;
  if (!DerOpenContextAny(Data, Len, Pos, ctx)) return false;
  while (DerMoreElements(Data, Len, Pos, ctx)) {
    if (!ctx.More) return true;
    std::unique_ptr<TsmIdentifiedAttribute> attr;
    if (!ReadAttribute(Data, Len, Pos, attr)) return false;
    List.push_back(std::move(attr));
  }
  return false;
}

bool ReadIssuerAndSerial(const uint8_t* Data, int32_t Len, int32_t& Pos, std::unique_ptr<TX509RDNSequence>& Issuer,
                         TBigNum& Serial, AnsiString* Email, TDerSequenceContext* Ctx, bool AllowMore) {
  Issuer.reset();
  Serial.reset();
  TDerSequenceContext opened;
  if (Ctx == nullptr) {
    if (!DerOpenSequence(Data, Len, Pos, opened)) return false;
    Ctx = &opened;
  }
  const bool ok = DerNextElement(Data, Len, Pos, *Ctx) && (Issuer = ReadRDNSequence(Data, Len, Pos)) != nullptr &&
                  DerNextElement(Data, Len, Pos, *Ctx) && (Serial = DerReadBigNum(Data, Len, Pos)) != nullptr &&
                  (Email == nullptr ||
                   (DerNextElement(Data, Len, Pos, *Ctx) && DerReadStringOfTag(Data, Len, Pos, 22, *Email))) &&
                  (AllowMore || DerContextExhausted(Data, Len, Pos, *Ctx));
  if (ok) return true;
  Issuer.reset();
  Serial.reset();
  return false;
}

bool ReadIssuerAndSerialNumber(const uint8_t* Data, int32_t Len, int32_t& Pos, TBigNum& Serial,
                               std::unique_ptr<TX509RDNSequence>& Issuer) {
  return ReadIssuerAndSerial(Data, Len, Pos, Issuer, Serial, nullptr, nullptr, false);
}

bool ReadAlgorithmAndBits(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits,
                          std::unique_ptr<TsmAlgorithm>& Algorithm) {
  return ReadAlgorithmAndBitsIn(Data, Len, Pos, nullptr, Bits, Algorithm);
}

bool ReadSignatureAlgorithm(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits,
                            std::unique_ptr<TSignatureAlgorithmPrimitive>& Signature) {
  Signature.reset();
  std::unique_ptr<TsmAlgorithm> algorithm;
  return ReadAlgorithmAndBits(Data, Len, Pos, Bits, algorithm) && AlgorithmAs(std::move(algorithm), Bits, Signature);
}

bool ReadSubjectPublicKeyInfo(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits,
                              std::unique_ptr<TPublicKeyAlgorithm>& Key) {
  Key.reset();
  EmptyBits(Bits);
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) {
    ParseFailed();
    return false;
  }
  std::unique_ptr<TsmAlgorithm> algorithm;
  if (!ReadAlgorithmAndBitsIn(Data, Len, Pos, &seq, Bits, algorithm)) return false;
  if (!DerContextExhausted(Data, Len, Pos, seq)) {
    ParseFailed();
    EmptyBits(Bits);
    return false;
  }
  return AlgorithmAs(std::move(algorithm), Bits, Key);
}

}  // namespace pki
