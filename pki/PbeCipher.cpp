/*
 * Implements the password handling and the transforms of the PBE classes declared in PbeCipher.h.
 * SetKey turns UTF-16LE bytes into char16_t code units held in Password, and ClearKey wipes them.
 * Ta12iv reads and writes the PBEParameter and derives key and IV from the password, Salt and
 * Iterations. BeginPbeProcess runs the block front, checks that a password is set and derives
 * fresh key and IV. The DES and RC2 Process methods then build key schedules from that key and run
 * CBC into OutData.
 */
#include "pki/PbeCipher.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/PbeKeyDerivation.h"

#include <limits>

namespace pki {
namespace {

constexpr uint32_t kTagOctetString = 4;

// The IV bytes of a wiping buffer as the CBC calls take them.
TCbcIV& AsIV(foundation::TSecureBytes& Bytes) { return *reinterpret_cast<TCbcIV*>(Bytes.data()); }

}  // namespace

// ---- Ta12p -------------------------------------------------------------------------------

Ta12p::~Ta12p() { Ta12p::ClearKey(); }

bool Ta12p::SetKey(const uint8_t* Key, int32_t Len) {
  if ((SupportedModes() & ModeBit(Mode)) == 0) return false;
  if (Len < 0 || Len % 2 != 0 || (Len > 0 && Key == nullptr)) return false;
  // Wipes any previous password before the new one replaces it, and resets PasswordSet in case a
  // later step stops early.
  ClearKey();
  const int32_t chars = Len / 2;
  if (chars > 0) {
    Password = std::make_unique<char16_t[]>(static_cast<size_t>(chars));
    // Low byte first: the bytes 61 00 62 00 give the code units 0x0061 and 0x0062.
    for (int32_t i = 0; i < chars; ++i)
      Password[i] = static_cast<char16_t>(Key[2 * i] | (static_cast<unsigned>(Key[2 * i + 1]) << 8));
  }
  // With Len 0, Password stays null but PasswordSet becomes true, so the empty password is
  // accepted by BeginPbeProcess.
  PasswordChars = chars;
  PasswordSet = true;
  return true;
}

void Ta12p::ClearKey() {
  // The wipe length comes from PasswordChars, so PasswordChars is reset only after the buffer is
  // wiped and released.
  if (Password != nullptr)
    foundation::SecureZero(Password.get(), static_cast<size_t>(PasswordChars) * sizeof(char16_t));
  Password.reset();
  PasswordChars = 0;
  PasswordSet = false;
}

// ---- Ta12pRC4 ----------------------------------------------------------------------------

bool Ta12pRC4::Decode(const uint8_t*, int32_t, int32_t&) {
  // The RC4 schemes are written without parameters, so reaching Decode means parameter bytes were
  // present, and the read fails.
  ParseFailed();
  return false;
}

// ---- Ta12iv: PBEParameter, derivation -------------------------------------------------------

bool Ta12iv::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  // The salt and the iteration count are both required: a missing element fails the read.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq) || !seq.More) return false;
  foundation::TSecureBytes salt;
  if (!DerReadContent(Data, Len, Pos, kTagOctetString, kDerClassUniversal, salt)) return false;
  Salt = std::move(salt);
  if (!DerMoreElements(Data, Len, Pos, seq) || !seq.More || !DerReadInteger(Data, Len, Pos, Iterations) ||
      !DerMoreElements(Data, Len, Pos, seq))
    return false;
  // If a third element follows, the base DecodeExtraParameters returns false, so the whole
  // PBEParameter fails to read.
  return !seq.More || (DecodeExtraParameters(Data, Len, Pos) && DerContextExhausted(Data, Len, Pos, seq));
}

TDerBlob Ta12iv::Encode() const {
  return DerEncodeSequence(DerEncodeOctetString(Salt.data(), static_cast<int32_t>(Salt.size())),
                           DerEncodeInteger(Iterations), EncodeExtraParameters());
}

bool Ta12iv::DecodeExtraParameters(const uint8_t*, int32_t, int32_t&) { return false; }

TDerBlob Ta12iv::EncodeExtraParameters() const { return {}; }

bool Ta12iv::DeriveKeyAndIv(uint8_t* Key, int32_t KeyLen, uint8_t* IV, int32_t IVLen) const {
  if (Salt.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  return DerivePbeKeyAndIv(Password.get(), PasswordChars, Salt.data(), static_cast<int32_t>(Salt.size()), Iterations,
                           Key, KeyLen, IV, IVLen, HashClass(), UsesPkcs12Kdf());
}

bool Ta12iv::BeginPbeProcess(int32_t Len, foundation::TSecureBytes& OutData, int32_t KeyLen,
                             foundation::TSecureBytes& Key, foundation::TSecureBytes& IV) const {
  // The IV is always one 8-byte CBC block, while the key length is chosen by the caller.
  if (!BeginBlockProcess(Len, OutData) || !PasswordSet) return false;
  Key = foundation::TSecureBytes(static_cast<size_t>(KeyLen));
  IV = foundation::TSecureBytes(static_cast<size_t>(kCbcBlockSize));
  return DeriveKeyAndIv(Key.data(), KeyLen, IV.data(), kCbcBlockSize);
}

// ---- The transforms ---------------------------------------------------------------------------

bool Ta12DES::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  const int32_t keys = DesKeyCount();
  foundation::TSecureBytes key, iv;
  // The key length is 8 bytes per DES key: 24, 16 or 8.
  if (!BeginPbeProcess(Len, OutData, 8 * keys, key, iv)) return false;
  TDesKeySchedule k1, k2, k3;
  k1.Set(key.data());
  const bool encrypt = Mode == amEncrypt;
  if (keys == 1) {
    DesCbc(k1, AsIV(iv), Data, OutData.data(), OutData.size(), encrypt);
    return true;
  }
  k2.Set(key.data() + 8);
  if (keys == 3) k3.Set(key.data() + 16);
  // Two-key triple DES runs the first schedule again as the third.
  DesEde3Cbc(k1, k2, keys == 3 ? k3 : k1, AsIV(iv), Data, OutData.data(), OutData.size(), encrypt);
  return true;
}

bool Ta12RC2::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  const int32_t bits = EffectiveKeyBits();
  foundation::TSecureBytes key, iv;
  // The key length in bytes is bits / 8: 128 bits give 16 bytes, 40 give 5 and 64 give 8.
  if (!BeginPbeProcess(Len, OutData, bits / 8, key, iv)) return false;
  TRc2KeySchedule schedule;
  schedule.Set(key.data(), bits / 8, bits);
  Rc2Cbc(schedule, AsIV(iv), Data, OutData.data(), OutData.size(), Mode == amEncrypt);
  return true;
}

}  // namespace pki
