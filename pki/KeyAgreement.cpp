/*
 * Reads and writes the parameters of the key-wrap algorithms, and of the key-agreement algorithm
 * that nests one wrap identifier. AgreeAndWrap loads the key object and computes the shared secret
 * z. It then encodes the ECC-CMS SharedInfo from the wrap identifier, the ukm and the KEK length
 * in bits. Next it derives the KEK with X963DeriveKey over KdfHashClass, keys the wrap algorithm
 * with it and wraps the data. SelectMode and AgreeAndWrap both pass the same mode on to the nested
 * wrap.
 */
#include "pki/KeyAgreement.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"

#include <algorithm>
#include <cstring>

namespace pki {
namespace {

// Records a parse failure before answering False. It is used where the check is made here rather
// than by a reader call.
bool Refuse() {
  ParseFailed();
  return false;
}

// The universal tag number of OCTET STRING.
constexpr uint32_t kTagOctetString = 4;

}  // namespace

// ---- Key wrap -----------------------------------------------------------------------------------

bool TaCMS3DESwrap::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DecodeNullParameters(*this, Data, Len, Pos);
}
TDerBlob TaCMS3DESwrap::Encode() const { return EncodeNullParameters(*this); }

bool TaCMSRC2wrap::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Cleared before the read, so Encode writes the INTEGER back. An object that keeps ParamsAbsent
  // set writes nothing.
  ParamsAbsent = false;
  int32_t version = 0;
  if (!DerReadInteger(Data, Len, Pos, version)) return false;
  RC2ParameterVersion = version;
  return true;
}
TDerBlob TaCMSRC2wrap::Encode() const { return ParamsAbsent ? TDerBlob() : DerEncodeInteger(RC2ParameterVersion); }

// Zeroes the whole KeySchedule array, since sizeof is taken of the member itself.
void TaCMSRC2wrap::ClearKey() { foundation::SecureZero(KeySchedule, sizeof KeySchedule); }

bool TAbstractAESKeyWrapAlgorithm::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DecodeNullParameters(*this, Data, Len, Pos);
}
TDerBlob TAbstractAESKeyWrapAlgorithm::Encode() const { return EncodeNullParameters(*this); }

bool TIitKeyWrap_B::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DecodeNullParameters(*this, Data, Len, Pos);
}
TDerBlob TIitKeyWrap_B::Encode() const { return EncodeNullParameters(*this); }

bool TIitKeyWrap_D::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  ParamsAbsent = false;
  // The OCTET STRING is read into a local and moved in only on success. A failed read leaves
  // WrapParameter and HasWrapParameter as they were.
  foundation::TSecureBytes value;
  if (!DerReadContent(Data, Len, Pos, kTagOctetString, kDerClassUniversal, value)) return false;
  WrapParameter = std::move(value);
  HasWrapParameter = true;
  return true;
}
TDerBlob TIitKeyWrap_D::Encode() const {
  if (!HasWrapParameter) return {};
  return DerEncodeOctetString(WrapParameter.data(), static_cast<int32_t>(WrapParameter.size()));
}

// ---- Key agreement ----------------------------------------------------------------------------

bool TKeyAgreeKeyEncryptionAlgorithm::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  ParamsAbsent = false;
  // The OID is looked up before anything else is read: only a key-wrap class may
  // follow, and no key-wrap class holds an algorithm of its own, so the nesting ends
  // here whatever the data says.
  int32_t peek = Pos;
  // The peek works on a copy of Pos. Pos moves only in the full read below, which starts again at
  // the identifier's beginning.
  TDerSequenceContext seq;
  uint16_t index;
  if (!DerOpenSequence(Data, Len, peek, seq) || !DerNextElement(Data, Len, peek, seq) ||
      DerReadRegisteredClass(Data, Len, peek, TKeyWrapAlgorithm::Class, index) == nullptr)
    return Refuse();
  std::unique_ptr<TsmAlgorithm> algorithm;
  if (!ReadAlgorithmIdentifierInto(Data, Len, Pos, algorithm)) return false;
  std::unique_ptr<TKeyWrapAlgorithm> wrap = DynamicUniqueCast<TKeyWrapAlgorithm>(std::move(algorithm));
  // The created object must still be a TKeyWrapAlgorithm. Otherwise the nested algorithm is
  // refused and the old KeyWrapAlgorithm is kept.
  if (wrap == nullptr) return Refuse();
  KeyWrapAlgorithm = std::move(wrap);
  return true;
}

TDerBlob TKeyAgreeKeyEncryptionAlgorithm::Encode() const {
  if (KeyWrapAlgorithm == nullptr) return {};
  return EncodeAlgorithmIdentifier(*KeyWrapAlgorithm);
}

// This object's own mode check comes first. The nested wrap must then accept the same mode, and
// with no wrap set the own check is enough.
bool TKeyAgreeKeyEncryptionAlgorithm::SelectMode(uint8_t NewMode) {
  if (!TsmAlgorithm::SelectMode(NewMode)) return false;
  return KeyWrapAlgorithm == nullptr || KeyWrapAlgorithm->SelectMode(NewMode);
}

bool TKeyAgreeKeyEncryptionAlgorithm::SetKeyParameter(int32_t Value) {
  KeyParameter = Value;
  return true;
}

bool TDhSinglePassStdDHKdfHashAbstract::AgreeAndWrap(const uint8_t* Data, int32_t Len, TPublicKeyAlgorithm& KeyObject,
                                                     const uint8_t* Key, int32_t KeyLen,
                                                     const TDerBitString& PeerKey, const TDerBlob& KeyParams,
                                                     int32_t SharedParam, const uint8_t* Ukm, int32_t UkmLen,
                                                     foundation::TSecureBytes& OutData) {
  OutData.clear();
  // Mode must be one of this class's SupportedModes.
  if ((SupportedModes() & ModeBit(Mode)) == 0) return false;
  // Empty KeyParams or an empty PeerKey skips that load, so KeyObject keeps what it already holds.
  if (!KeyParams.Empty() && !DecodeWholeBlob(KeyObject, KeyParams)) return false;
  if (!PeerKey.Data.empty() && !LoadPublicKeyFromBitString(KeyObject, PeerKey)) return false;
  if (!KeyObject.SetKey(Key, KeyLen)) return false;
  foundation::TSecureBytes z;
  // An empty shared secret counts as failure, as does a False answer.
  if (!KeyObject.ComputeSharedSecret(SharedParam, z) || z.empty()) return false;
  if (KeyWrapAlgorithm == nullptr || !KeyWrapAlgorithm->SelectMode(Mode)) return false;
  const int32_t kekLength = KeyWrapAlgorithm->KekLength();
  foundation::TSecureBytes kek;
  TDerBlob sharedInfo = EncodeEccCmsSharedInfo(*KeyWrapAlgorithm, Ukm, UkmLen);
  // The KEK is derived only when SharedInfo was encoded and the length is positive.
  const bool derived = !sharedInfo.Empty() && kekLength > 0 &&
                       X963DeriveKey(KdfHashClass(), z.data(), static_cast<int32_t>(z.size()),
                                     static_cast<uint64_t>(kekLength), kek, sharedInfo.Data(), sharedInfo.Len());
  // SharedInfo is freed whether or not the derivation succeeded.
  FreeDerBlob(sharedInfo);
  if (!derived || !KeyWrapAlgorithm->SetKey(kek.data(), kekLength)) return false;
  // A wrap that answers True but writes nothing still counts as failure.
  return KeyWrapAlgorithm->Process(Data, Len, OutData) && !OutData.empty();
}

// ---- Derivation ---------------------------------------------------------------------------------

TDerBlob EncodeEccCmsSharedInfo(const TKeyWrapAlgorithm& KeyWrap, const uint8_t* Ukm, int32_t UkmLen) {
  // A 16-byte KEK gives bits = 128, so suppPubInfo is the four bytes 00 00 00 80, big-endian.
  const uint32_t bits = static_cast<uint32_t>(KeyWrap.KekLength()) * 8;
  const uint8_t suppPubInfo[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                                  static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
  TDerBlob entityUInfo;
  // The [0] entityUInfo is built only for a non-null, non-empty ukm. Otherwise it stays an empty
  // blob.
  if (Ukm != nullptr && UkmLen > 0) entityUInfo = DerEncodeExplicit(0, DerEncodeOctetString(Ukm, UkmLen));
  return DerEncodeSequence(EncodeAlgorithmIdentifier(KeyWrap), std::move(entityUInfo),
                           DerEncodeExplicit(2, DerEncodeOctetString(suppPubInfo, 4)));
}

// Each block hashes Z, then a 4-byte big-endian counter from 1, then SharedInfo. The blocks are
// concatenated and the last one is truncated. For example, SHA-1 with OutLen 32 takes 20 bytes at
// counter 1 and 12 of the 20 at counter 2.
bool X963DeriveKey(const TClass& HashClass, const uint8_t* Z, int32_t ZLen, uint64_t OutLen,
                   foundation::TSecureBytes& Out, const uint8_t* SharedInfo, int32_t SharedInfoLen) {
  Out.clear();
  if (OutLen == 0 || OutLen > 0xFFFFFFFFull || ZLen < 0 || SharedInfoLen < 0 || (Z == nullptr && ZLen > 0) ||
      (SharedInfo == nullptr && SharedInfoLen > 0))
    return false;
  // One block's hash input is ZLen + 4 + SharedInfoLen. It must stay below the digest class's
  // MaxInputLength, 0x7FFFFFFF for SHA-1.
  if (static_cast<int64_t>(ZLen) + SharedInfoLen + 4 >= HashClass.MaxInputLength()) return false;
  const uint64_t digestSize = static_cast<uint64_t>(HashClass.DigestSize());
  // The counter is 32 bits, so at most 0xFFFFFFFF blocks can be made. A class without a digest
  // size is refused.
  if (digestSize == 0 || OutLen > digestSize * 0xFFFFFFFFull) return false;
  std::unique_ptr<THashPrimitive> digest = CreateObjectAs<THashPrimitive>(HashClass);
  if (digest == nullptr || !digest->SelectMode(amHash)) return false;
  foundation::TSecureBytes out(static_cast<size_t>(OutLen));
  size_t written = 0;
  for (uint32_t counter = 1; written < out.size(); ++counter) {
    const uint8_t be[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                           static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    foundation::TSecureBytes block;
    // Any failing step returns with Out still empty, since Out was cleared on entry. An empty
    // block counts as a failure too.
    if (!digest->Init() || !digest->Update(Z, ZLen) || !digest->Update(be, 4) ||
        (SharedInfoLen > 0 && !digest->Update(SharedInfo, SharedInfoLen)) || !digest->Final(block) || block.empty())
      return false;
    const size_t take = std::min(block.size(), out.size() - written);
    std::memcpy(out.data() + written, block.data(), take);
    written += take;
  }
  // Out is filled only after every block succeeded.
  Out = std::move(out);
  return true;
}

}  // namespace pki
