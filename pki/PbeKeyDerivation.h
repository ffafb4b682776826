// The key and IV derivations of password-based encryption, generic over a digest
// class (HashPrimitive.h): the PKCS#12 v1 derivation of its appendix B (ID 1 for the
// key, 2 for the IV) and PKCS#5 v1.5 PBKDF1. The ID store file depends on the PKCS#12
// derivation being bit-exact.
//
// The password arrives as UTF-16 code units without terminator. The PKCS#12 derivation
// hashes it as big-endian UTF-16 followed by two zero bytes, except that an empty
// password gives no bytes at all; PBKDF1 hashes the low byte of each code unit.
//
// Every operation answers True on success and raises nothing; after a failure the
// outputs are undefined (a first part may be written). Every intermediate buffer is
// wiped.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/ClassReference.h"

#include <cstdint>

namespace pki {

// The PKCS#12 identifier bytes.
constexpr uint8_t kPkcs12KeyId = 1;
constexpr uint8_t kPkcs12IvId = 2;

// The most iterations a derivation runs. Counts are read from files; a crafted count of
// two thousand million would keep a load busy for hours, while real files use a few
// thousand (the ID store 2000, OpenSSL 2048).
constexpr int32_t kMaxPbeIterations = 10'000'000;

// Fills Key[0, KeyLen) and IV[0, IVLen) from the password, salt and iteration count
// with the digest class HashClass. PKCS#12 (UsesPkcs12Kdf): needs SaltLen >= 1 and
// Iterations >= 1. PBKDF1: needs a digest of at least KeyLen + IVLen bytes, the key
// being its first KeyLen bytes and the IV the next IVLen; it accepts an empty salt and
// takes a count below 1 as 1. Both refuse more than kMaxPbeIterations.
bool DerivePbeKeyAndIv(const char16_t* Password, int32_t Chars, const uint8_t* Salt, int32_t SaltLen,
                       int32_t Iterations, uint8_t* Key, int32_t KeyLen, uint8_t* IV, int32_t IVLen,
                       const TClass& HashClass, bool UsesPkcs12Kdf);

// The PKCS#12 password bytes of Password, then Pkcs12DeriveKey with them.
bool Pkcs12PasswordBytes(const char16_t* Password, int32_t Chars, const uint8_t* Salt, int32_t SaltLen, uint8_t ID,
                         int32_t Iterations, int32_t OutLen, uint8_t* Out, const TClass& HashClass);
// The appendix B derivation of OutLen bytes into Out from the password bytes P. A
// count below 2 hashes once.
bool Pkcs12DeriveKey(const uint8_t* P, int32_t PLen, const uint8_t* Salt, int32_t SaltLen, uint8_t ID,
                     int32_t Iterations, int32_t OutLen, uint8_t* Out, const TClass& HashClass);

// The PBKDF1 password bytes of Password, then Pkcs5DeriveKey with them.
bool Pkcs5PasswordBytes(const char16_t* Password, int32_t Chars, const uint8_t* Salt, int32_t SaltLen,
                        int32_t Iterations, int32_t Wanted, foundation::TSecureBytes& OutBuf, const TClass& HashClass);
// PBKDF1: OutBuf becomes the first Wanted bytes of the iterated digest of P and the
// salt. Fails (OutBuf empty) when Wanted is below 1 or above the digest length.
bool Pkcs5DeriveKey(const uint8_t* P, int32_t PLen, const uint8_t* Salt, int32_t SaltLen, int32_t Iterations,
                    int32_t Wanted, foundation::TSecureBytes& OutBuf, const TClass& HashClass);

}  // namespace pki
