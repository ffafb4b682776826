/*
 * Implements the parameter coding and CBC processing of the ciphers declared in the header. A
 * Process call goes through BeginCbcProcess, which needs an IV and a key. It then goes through
 * BeginBlockProcess, which checks the length and mode and sizes OutData. Last, the CBC primitive
 * writes OutData and chains through IV. ParamForm decides which DER shape Decode reads and Encode
 * writes: capability parameters or identifier parameters. RC2 shares EffectiveKeyBits between that
 * shape and SetKey. IsKeyIncompressible checks a key by compressing it with whatever class is
 * registered for the zlib OID.
 */
#include "pki/BlockCipher.h"

#include "foundation/CryptC.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/OidTableData.h"

#include <cstring>

namespace pki {
namespace {

constexpr uint16_t kZlibCompressOidIndex = 193;  // 1.2.840.113549.1.9.16.3.8
constexpr uint32_t kTagOctetString = 4;
constexpr uint32_t kTagNull = 5;
constexpr uint32_t kTagSequence = 16;

// The tag number of the element at Pos, or False when no header can be read there.
bool PeekTag(const uint8_t* Data, int32_t Len, int32_t Pos, uint32_t& Tag) {
  // Pos is taken by value, so the caller's position does not move.
  int32_t cls;
  uint8_t constructed;
  return DerPeekHeader(Data, Len, Pos, cls, Tag, constructed);
}

// An OCTET STRING at Pos handed to the cipher's SetIV; its copy is wiped.
bool DecodeOctetStringIV(TsmBlockCipher& Cipher, const uint8_t* Data, int32_t Len, int32_t& Pos) {
  foundation::TSecureBytes iv;
  // The concrete class's SetIV decides which lengths are accepted; the base SetIV refuses all of
  // them.
  if (!DerReadContent(Data, Len, Pos, kTagOctetString, kDerClassUniversal, iv)) return false;
  return Cipher.SetIV(iv.data(), static_cast<int32_t>(iv.size()));
}

// Sets odd parity on each of the Count 8-byte DES keys at Key, in place.
void SetOddParity(uint8_t* Key, int Count) {
  // Changes the caller's bytes: DES-EDE3 passes three keys laid end to end, DES one.
  for (int i = 0; i < Count; ++i) foundation::DesSetOddParity(*reinterpret_cast<uint8_t(*)[8]>(Key + 8 * i));
}

}  // namespace

// ---- TsmSymmetricCipher, TsmBlockCipher ---------------------------------------------

bool TsmSymmetricCipher::IsKeyIncompressible(uint8_t* Key, int32_t Len) {
  // Keys of 4 bytes or fewer always give False.
  if (Len <= 4) return false;
  const std::unique_ptr<TsmAlgorithm> compressor =
      CreateObjectAs<TsmAlgorithm>(oidtable::RegisteredClass(kZlibCompressOidIndex));
  if (compressor == nullptr || !compressor->SelectMode(amCompress)) return false;
  foundation::TSecureBytes compressed;
  if (!compressor->Process(Key, Len, compressed)) return false;
  // The test is done in 64 bits. Example: a 24-byte key compressing to 32 bytes gives 32*9/8-8 =
  // 28, and 24 < 28 is True. Compressing to 20 bytes gives 22-8 = 14, so False.
  return Len < static_cast<int64_t>(compressed.size()) * 9 / 8 - 8;
}

bool TsmBlockCipher::ApplyDefaultParameters() { return true; }

int32_t TsmBlockCipher::KeySize() const { return -1; }

bool TsmBlockCipher::SetIV(const uint8_t*, int32_t) { return false; }

bool TsmBlockCipher::ProcessBlocksInPlace(uint8_t*, int32_t) { return false; }

bool TsmBlockCipher::BeginBlockProcess(int32_t Len, foundation::TSecureBytes& OutData) const {
  const int32_t block = BlockSize();
  // Blocks are checked only when the block size is positive, so classes with BlockSize -1 skip
  // this test. Example: block 8 and Len 20 leave 4, so False with OutData untouched. Length is
  // checked before BeginProcess so that a bad length never clears OutData.
  if (Len < 0 || (block > 0 && Len % block != 0)) return false;
  if (!BeginProcess(OutData)) return false;
  OutData = foundation::TSecureBytes(static_cast<size_t>(Len));
  return true;
}

// ---- TaCBC ------------------------------------------------------------------------------

bool TaCBC::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  uint32_t tag;
  if (!PeekTag(Data, Len, Pos, tag)) return false;
  // NULL is accepted only as capability parameters; in identifier form a CBC cipher needs its IV.
  if (tag == kTagNull) return ParamForm == kParamFormCapability && DerReadNull(Data, Len, Pos);
  if (tag == kTagOctetString) return DecodeOctetStringIV(*this, Data, Len, Pos);
  return false;
}

TDerBlob TaCBC::Encode() const {
  if (IVSet) return DerEncodeOctetString(IV, kCbcBlockSize);
  // An identifier read without parameters is written back without them: NULL would
  // not read again in the identifier form.
  return ParamsAbsent ? TDerBlob() : DerEncodeNull();
}

bool TaCBC::StoreIV(const uint8_t* Source, int32_t Len) {
  // Len must match both the class block size and the IV storage. AES classes have BlockSize -1, so
  // they never store an IV.
  if (Len != BlockSize() || Len != kCbcBlockSize) return false;
  std::memcpy(IV, Source, kCbcBlockSize);
  IVSet = true;
  return true;
}

bool TaCBC::BeginCbcProcess(int32_t Len, foundation::TSecureBytes& OutData) const {
  if (!IVSet || !KeySet) return false;
  return BeginBlockProcess(Len, OutData);
}

bool TaCBC::CanProcessInPlace(int32_t BlockCount) const {
  // A BlockCount of 0 passes and processes nothing.
  return IVSet && KeySet && (Mode == amDecrypt || Mode == amEncrypt) && BlockCount >= 0;
}

// ---- DES-CBC ----------------------------------------------------------------------------

bool TaDesCbc::SetKey(const uint8_t* Key, int32_t Len) {
  if (Len != 8) return false;
  KeySchedule_.Set(Key);
  KeySet = true;
  return true;
}

bool TaDesCbc::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  if (!BeginCbcProcess(Len, OutData)) return false;
  // OutData.size() equals Len after BeginBlockProcess, and IV carries the chain into the next
  // call.
  DesCbc(KeySchedule_, IV, Data, OutData.data(), OutData.size(), Encrypting());
  return true;
}

bool TaDesCbc::ProcessBlocksInPlace(uint8_t* Data, int32_t BlockCount) {
  if (!CanProcessInPlace(BlockCount)) return false;
  // The length is multiplied in size_t, so a large BlockCount does not overflow int.
  DesCbc(KeySchedule_, IV, Data, Data, static_cast<size_t>(BlockCount) * kCbcBlockSize, Encrypting());
  return true;
}

bool TaDesCbc::IsKeyIncompressible(uint8_t* Key, int32_t Len) {
  if (Len != KeySize()) return false;
  // Parity is set before compressing, so the compressor sees the adjusted bytes, and the caller's
  // key stays changed even when the answer is False.
  SetOddParity(Key, 1);
  return TaCBC::IsKeyIncompressible(Key, Len);
}

void TaDesCbc::ClearKey() {
  KeySchedule_.Clear();
  KeySet = false;
}

// ---- DES-EDE3-CBC -------------------------------------------------------------------------

bool TaDesEde3Cbc::SetKey(const uint8_t* Key, int32_t Len) {
  if (Len != 24) return false;
  // Three independent 8-byte keys, at offsets 0, 8 and 16.
  KeySchedule1_.Set(Key);
  KeySchedule2_.Set(Key + 8);
  KeySchedule3_.Set(Key + 16);
  KeySet = true;
  return true;
}

bool TaDesEde3Cbc::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  if (!BeginCbcProcess(Len, OutData)) return false;
  DesEde3Cbc(KeySchedule1_, KeySchedule2_, KeySchedule3_, IV, Data, OutData.data(), OutData.size(), Encrypting());
  return true;
}

bool TaDesEde3Cbc::ProcessBlocksInPlace(uint8_t* Data, int32_t BlockCount) {
  if (!CanProcessInPlace(BlockCount)) return false;
  DesEde3Cbc(KeySchedule1_, KeySchedule2_, KeySchedule3_, IV, Data, Data,
             static_cast<size_t>(BlockCount) * kCbcBlockSize, Encrypting());
  return true;
}

bool TaDesEde3Cbc::IsKeyIncompressible(uint8_t* Key, int32_t Len) {
  if (Len != KeySize()) return false;
  SetOddParity(Key, 3);
  return TaCBC::IsKeyIncompressible(Key, Len);
}

void TaDesEde3Cbc::ClearKey() {
  KeySchedule1_.Clear();
  KeySchedule2_.Clear();
  KeySchedule3_.Clear();
  KeySet = false;
}

// ---- RC2-CBC ------------------------------------------------------------------------------

int32_t TaRC2cbc::KeySize() const {
  if (EffectiveKeyBits <= 0) return 16;
  // Example: 40 effective bits give (40+7)/8 = 5 bytes. Unknown (0) gives 16.
  return static_cast<int32_t>((static_cast<int64_t>(EffectiveKeyBits) + 7) / 8);
}

bool TaRC2cbc::SetKey(const uint8_t* Key, int32_t Len) {
  if (Len < 1 || Len > kRc2MaxKeyBytes) return false;
  const int32_t bits = 8 * Len;
  // Example: capability parameters of 128 bits make a 5-byte key (40 bits) refused. A key set with
  // bits unknown fixes EffectiveKeyBits for every later key until the value is changed.
  if (EffectiveKeyBits > 0 && bits != EffectiveKeyBits) return false;
  EffectiveKeyBits = bits;
  // Made on the first key and reused after that; ClearKey frees it again.
  if (KeySchedule_ == nullptr) KeySchedule_ = std::make_unique<TRc2KeySchedule>();
  KeySchedule_->Set(Key, Len, bits);
  KeySet = true;
  return true;
}

bool TaRC2cbc::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  if (!BeginCbcProcess(Len, OutData)) return false;
  // After SetKey, KeySize equals the key length in bytes, so a 5-byte key decrypts but cannot
  // encrypt.
  if (Encrypting() && KeySize() < 16) return false;
  Rc2Cbc(*KeySchedule_, IV, Data, OutData.data(), OutData.size(), Encrypting());
  return true;
}

bool TaRC2cbc::ApplyDefaultParameters() {
  RC2ParameterVersion = kDefaultParameterVersion;
  return true;
}

void TaRC2cbc::ClearKey() {
  KeySchedule_.reset();  // the schedule wipes itself
  KeySet = false;
}

bool TaRC2cbc::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Capability form reads a bare INTEGER; forms other than the two known ones are refused.
  if (ParamForm == kParamFormCapability) return DerReadInteger(Data, Len, Pos, EffectiveKeyBits);
  if (ParamForm != kParamFormIdentifier) return false;
  uint32_t tag;
  if (!PeekTag(Data, Len, Pos, tag)) return false;
  switch (tag) {
    case kTagSequence: {
      TDerSequenceContext seq;
      // Exactly two elements, the version INTEGER and then the OCTET STRING IV; a third element
      // fails the last More check.
      return DerOpenSequence(Data, Len, Pos, seq) && DerMoreElements(Data, Len, Pos, seq) && seq.More &&
             DerReadInteger(Data, Len, Pos, RC2ParameterVersion) && DerMoreElements(Data, Len, Pos, seq) && seq.More &&
             DecodeOctetStringIV(*this, Data, Len, Pos) && DerMoreElements(Data, Len, Pos, seq) && !seq.More;
    }
    case kTagNull:
      // NULL leaves the IV unset, so Process fails until SetIV is called.
      return DerReadNull(Data, Len, Pos);
    case kTagOctetString:
      return DecodeOctetStringIV(*this, Data, Len, Pos);
    default:
      return false;
  }
}

TDerBlob TaRC2cbc::Encode() const {
  if (ParamForm == kParamFormCapability) return DerEncodeInteger(EffectiveKeyBits);
  if (ParamForm != kParamFormIdentifier) return {};
  // Without an IV only NULL can be written. Once one is set, the version is written as stored,
  // even 0.
  if (!IVSet) return DerEncodeNull();
  return DerEncodeSequence(DerEncodeInteger(RC2ParameterVersion), DerEncodeOctetString(IV, kCbcBlockSize));
}

}  // namespace pki
