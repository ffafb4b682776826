// OpenSSL's DES and RC2 calls are deprecated in OpenSSL 3 but need no provider; this
// unit alone calls them.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pki/CbcPrimitives.h"

#include <openssl/crypto.h>

#include <cstring>

namespace pki {

// Copies the 8 key bytes into a local DES_cblock before building the schedule, so the caller's
// buffer is only read.
void TDesKeySchedule::Set(const uint8_t* Key) {
  DES_cblock block;
  std::memcpy(block, Key, sizeof block);
  DES_set_key_unchecked(&block, &Schedule_);
  // Wipes the local key copy once the schedule holds it.
  OPENSSL_cleanse(block, sizeof block);
}

void TDesKeySchedule::Clear() { OPENSSL_cleanse(&Schedule_, sizeof Schedule_); }

// Len counts the key bytes read from Key, and Bits is the effective key length RC2_set_key uses;
// the two are passed separately.
void TRc2KeySchedule::Set(const uint8_t* Key, int32_t Len, int32_t Bits) { RC2_set_key(&Schedule_, Len, Key, Bits); }

void TRc2KeySchedule::Clear() { OPENSSL_cleanse(&Schedule_, sizeof Schedule_); }

void DesCbc(TDesKeySchedule& Key, TCbcIV& IV, const uint8_t* In, uint8_t* Out, size_t Len, bool Encrypt) {
  // An empty input returns before OpenSSL is called, and IV is left unchanged.
  if (Len == 0) return;
  // DES_ncbc_encrypt is the DES CBC call that writes the chaining value back into IV.
  DES_ncbc_encrypt(In, Out, static_cast<long>(Len), &Key.Schedule_, reinterpret_cast<DES_cblock*>(IV),
                   Encrypt ? DES_ENCRYPT : DES_DECRYPT);
}

void DesEde3Cbc(TDesKeySchedule& Key1, TDesKeySchedule& Key2, TDesKeySchedule& Key3, TCbcIV& IV, const uint8_t* In,
                uint8_t* Out, size_t Len, bool Encrypt) {
  if (Len == 0) return;
  // Encryption runs Key1, then Key2 decrypting, then Key3. Decryption undoes these steps in
  // reverse order.
  DES_ede3_cbc_encrypt(In, Out, static_cast<long>(Len), &Key1.Schedule_, &Key2.Schedule_, &Key3.Schedule_,
                       reinterpret_cast<DES_cblock*>(IV), Encrypt ? DES_ENCRYPT : DES_DECRYPT);
}

void Rc2Cbc(TRc2KeySchedule& Key, TCbcIV& IV, const uint8_t* In, uint8_t* Out, size_t Len, bool Encrypt) {
  if (Len == 0) return;
  RC2_cbc_encrypt(In, Out, static_cast<long>(Len), &Key.Schedule_, IV, Encrypt ? RC2_ENCRYPT : RC2_DECRYPT);
}

}  // namespace pki
