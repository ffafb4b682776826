/*
 * Parameter handling for the GOST 28147, GOST R 34.10-2001 and DSTU 4145 algorithm classes. Each
 * Decode checks the DER shape of the AlgorithmIdentifier parameters and keeps what Encode needs to
 * write them back: the raw parameter bytes, the two octet strings, or a flag that a NULL was read.
 * The GOST 28147, KDP and GOST 34.11/34.10 Decodes clear ParamsAbsent before reading. Structural
 * errors go through Refuse, which calls ParseFailed before answering False. The GOST 34.311/DSTU
 * 4145 class routes mode selection to an inner signature primitive or to its key object.
 */
#include "pki/GostAlgorithms.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/PublicKeyAlgorithms.h"

namespace pki {
namespace {

// Calls ParseFailed and answers False in one step, for places that flag a malformed structure.
bool Refuse() {
  ParseFailed();
  return false;
}

constexpr uint32_t kTagOctetString = 4;

int32_t ByteCount(const foundation::TSecureBytes& Bytes) { return static_cast<int32_t>(Bytes.size()); }

}  // namespace

// ---- GOST 28147 -------------------------------------------------------------------------------

bool Tgost28147Abstract::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Marks that parameters were present in the data; DecodeRawParameters then keeps their bytes for
  // Encode.
  ParamsAbsent = false;
  return DecodeRawParameters(RawParameters, Data, Len, Pos);
}

TDerBlob Tgost28147Abstract::Encode() const { return EncodeRawParameters(RawParameters); }

bool Tgost28147Abstract::Process(const uint8_t*, int32_t, foundation::TSecureBytes& OutData) {
  // OutData is emptied so that no stale bytes come with the False result.
  OutData.clear();
  return false;
}

bool TUAGOST28147KDP::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  ParamsAbsent = false;
  TDerSequenceContext seq;
  foundation::TSecureBytes first, second;
  // The parameters must be a SEQUENCE of exactly two OCTET STRINGs. After the second one,
  // DerMoreElements must succeed with More false, so a third element is refused.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContent(Data, Len, Pos, kTagOctetString, kDerClassUniversal, first) ||
      !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContent(Data, Len, Pos, kTagOctetString, kDerClassUniversal, second) ||
      !DerMoreElements(Data, Len, Pos, seq) || seq.More)
    return Refuse();
  // The members change only after the whole SEQUENCE has read.
  FirstParameter = std::move(first);
  SecondParameter = std::move(second);
  return true;
}

TDerBlob TUAGOST28147KDP::Encode() const {
  // With ParamsAbsent nothing is written, so the AlgorithmIdentifier gets no parameters element.
  // Otherwise two empty parameters give 30 04 04 00 04 00.
  if (ParamsAbsent) return {};
  return DerEncodeSequence(DerEncodeOctetString(FirstParameter.data(), ByteCount(FirstParameter)),
                           DerEncodeOctetString(SecondParameter.data(), ByteCount(SecondParameter)));
}

// ---- GOST R 34.10-2001 ------------------------------------------------------------------------

bool TaGostR34102001::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  ParamsAbsent = false;
  // The kind and raw bytes are reset first, so after a refused read ParamsKind stays kNone and
  // Encode writes nothing.
  ParamsKind = kNone;
  RawParameters.clear();
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // A universal primitive NULL (tag 5) is the whole parameter. Only the kind records it, and
  // Encode writes a new NULL.
  if (id.Is(kDerClassUniversal, false, 5)) {
    if (!DerReadNull(Data, Len, Pos)) return false;
    ParamsKind = kNull;
    return true;
  }
  // start marks the SEQUENCE identifier, so the whole element, header included, can be copied once
  // it has read.
  const int32_t start = Pos;
  TDerSequenceContext seq;
  TDerIdentifier first;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerPeekIdentifier(Data, Len, Pos, first) || first.Class != kDerClassUniversal)
    return Refuse();
  uint8_t kind;
  // A universal INTEGER first selects the explicit form: six INTEGERs in a row, starting with the
  // one peeked. Each is checked by DerReadBigNum and then dropped, since the bytes kept are the
  // raw SEQUENCE.
  if (first.Tag == 2) {
    for (int i = 0; i < 6; ++i)
      if (!DerNextElement(Data, Len, Pos, seq) || DerReadBigNum(Data, Len, Pos) == nullptr) return Refuse();
    if (!DerMoreElements(Data, Len, Pos, seq)) return Refuse();
    kind = kExplicit;
  } else if (first.Tag == 6) {
    uint16_t sets[3] = {OidUnknown, OidUnknown, OidUnknown};
    for (int i = 0; i < 2; ++i)
      if (!DerNextElement(Data, Len, Pos, seq) || !DerReadOidIndex(Data, Len, Pos, sets[i])) return Refuse();
    // The encryption parameter set that RFC 4491 allows as a third element.
    if (!DerMoreElements(Data, Len, Pos, seq)) return Refuse();
    // With More set, the third OID is read and the SEQUENCE must then end; without it,
    // EncryptionParamSet stays OidUnknown.
    if (seq.More && (!DerReadOidIndex(Data, Len, Pos, sets[2]) || !DerMoreElements(Data, Len, Pos, seq)))
      return Refuse();
    PublicKeyParamSet = sets[0];
    DigestParamSet = sets[1];
    EncryptionParamSet = sets[2];
    kind = kParamSets;
  } else {
    return Refuse();
  }
  // The SEQUENCE must end here (the loops above have asked whether more follows).
  if (seq.More || Pos > Len) return Refuse();
  // The copy runs from start to Pos, the full SEQUENCE element, and Encode writes it back
  // unchanged. ParamsKind is set last, so a refusal leaves it kNone.
  RawParameters = foundation::TSecureBytes(Data + start, static_cast<size_t>(Pos - start));
  ParamsKind = kind;
  return true;
}

TDerBlob TaGostR34102001::Encode() const {
  if (ParamsKind == kNull) return DerEncodeNull();
  if (ParamsKind == kParamSets || ParamsKind == kExplicit) return EncodeRawParameters(RawParameters);
  // kNone, left by a refused read or by no read at all, writes nothing.
  return {};
}

bool TaGostR341194_GostR34102001::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  ParamsAbsent = false;
  // Only a NULL is accepted; NullRead records it so that Encode can write one back.
  NullRead = DerReadNull(Data, Len, Pos);
  return NullRead;
}

TDerBlob TaGostR341194_GostR34102001::Encode() const {
  if (NullRead) return DerEncodeNull();
  // When no NULL was read and ParamsAbsent is clear, as after a refused Decode, ParseFailed is
  // called. In every case except a read NULL, no bytes are written.
  if (!ParamsAbsent) ParseFailed();
  return {};
}

bool TaGostR341194_GostR34102001::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  return TsmAlgorithm::Process(Data, Len, OutData);
}

// ---- DSTU 4145 --------------------------------------------------------------------------------

bool TaDSTU4145_Abstract::Decode(const uint8_t*, int32_t, int32_t&) { return Refuse(); }

TDerBlob TaDSTU4145_Abstract::Encode() const {
  // DSTU 4145 parameters are never written; each call goes through ParseFailed.
  ParseFailed();
  return {};
}

bool TaDSTU4145_Abstract::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  return TsmAlgorithm::Process(Data, Len, OutData);
}

// Only the digest OID index of TaGOST34311 is accepted.
bool TaDSTU4145_Abstract::SupportsDigestOid(uint16_t Index) const { return Index == TaGOST34311::Class.OidIndex(); }

bool TaGOST34311_DSTU4145_Abstract::SelectMode(uint8_t NewMode) {
  // Repeating the current mode, when it is nonzero, succeeds without any further call.
  if (NewMode == Mode && Mode != 0) return true;
  // Once Mode holds a mode that SupportedModes includes, a change to a different mode is refused.
  if ((SupportedModes() & ModeBit(Mode)) != 0) return false;
  if (!TsmAlgorithm::SelectMode(NewMode)) return false;
  // When the key object is itself a signature primitive with its own key object, the mode is
  // passed to it unchanged and its answer is returned.
  if (auto* inner = dynamic_cast<TSignatureAlgorithmPrimitive*>(KeyObject.get());
      inner != nullptr && inner->KeyObject != nullptr)
    return inner->SelectMode(NewMode);
  // Otherwise amVerify is passed to the key object as 3 and amSign as 2, and any other mode passes
  // unchanged.
  const uint8_t keyMode = NewMode == amVerify ? 3 : NewMode == amSign ? 2 : NewMode;
  // EnsureKeyObject may give null, and then the selection fails.
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  return key != nullptr && key->SelectMode(keyMode);
}

bool TaGOST34311_DSTU4145_Abstract::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  return TsmAlgorithm::Process(Data, Len, OutData);
}

bool TaGOST34311_DSTU4145_Abstract::SupportsDigestOid(uint16_t Index) const {
  return Index == TaGOST34311::Class.OidIndex();
}

}  // namespace pki
