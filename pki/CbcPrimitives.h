// DES, two- and three-key triple DES and RC2 in CBC mode over OpenSSL's low-level
// primitives, shared by the block-cipher classes and the password-based encryption
// classes. Key schedules wipe themselves when cleared or destroyed.
#pragma once

#include <openssl/des.h>
#include <openssl/rc2.h>

#include <cstddef>
#include <cstdint>

namespace pki {

constexpr int32_t kCbcBlockSize = 8;  // the block and IV length of DES and RC2
constexpr int32_t kRc2MaxKeyBytes = 128;

using TCbcIV = uint8_t[kCbcBlockSize];

// One DES key schedule (the OpenSSL DES_key_schedule layout, 128 bytes).
class TDesKeySchedule {
 public:
  TDesKeySchedule() = default;
  ~TDesKeySchedule() { Clear(); }
  TDesKeySchedule(const TDesKeySchedule&) = delete;
  TDesKeySchedule& operator=(const TDesKeySchedule&) = delete;

  // The schedule of 8 key bytes as given: parity bits are ignored and weak keys are
  // not refused.
  void Set(const uint8_t* Key);
  void Clear();  // zero-fills the schedule

 private:
  friend void DesCbc(TDesKeySchedule&, TCbcIV&, const uint8_t*, uint8_t*, size_t, bool);
  friend void DesEde3Cbc(TDesKeySchedule&, TDesKeySchedule&, TDesKeySchedule&, TCbcIV&, const uint8_t*, uint8_t*,
                         size_t, bool);
  DES_key_schedule Schedule_{};
};

// One RC2 key schedule (the OpenSSL RC2_KEY layout, 256 bytes).
class TRc2KeySchedule {
 public:
  TRc2KeySchedule() = default;
  ~TRc2KeySchedule() { Clear(); }
  TRc2KeySchedule(const TRc2KeySchedule&) = delete;
  TRc2KeySchedule& operator=(const TRc2KeySchedule&) = delete;

  // The schedule of Len key bytes (1 to 128) with Bits effective key bits (1 to 1024).
  void Set(const uint8_t* Key, int32_t Len, int32_t Bits);
  void Clear();

 private:
  friend void Rc2Cbc(TRc2KeySchedule&, TCbcIV&, const uint8_t*, uint8_t*, size_t, bool);
  RC2_KEY Schedule_{};
};

// CBC over Len bytes (a multiple of 8) from In to Out, which may be the same buffer.
// IV is the chaining value: it is advanced to the last ciphertext block, so that
// consecutive calls continue one chain.
void DesCbc(TDesKeySchedule& Key, TCbcIV& IV, const uint8_t* In, uint8_t* Out, size_t Len, bool Encrypt);
void DesEde3Cbc(TDesKeySchedule& Key1, TDesKeySchedule& Key2, TDesKeySchedule& Key3, TCbcIV& IV, const uint8_t* In,
                uint8_t* Out, size_t Len, bool Encrypt);
void Rc2Cbc(TRc2KeySchedule& Key, TCbcIV& IV, const uint8_t* In, uint8_t* Out, size_t Len, bool Encrypt);

}  // namespace pki
