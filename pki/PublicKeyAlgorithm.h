// The public-key base: the root of the public-key, signature and key-agreement
// algorithm classes, with the default answer of each of their operations, and the
// loading of a public key from a BIT STRING.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/Algorithm.h"
#include "pki/DerBlob.h"

#include <cstdint>

namespace pki {

class THashPrimitive;  // the digest base

class TPublicKeyAlgorithm : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  virtual bool SetPublicKey(const uint8_t* Data, int32_t Len);  // False
  virtual TDerBlob GetPublicKey() const;                        // empty
  virtual int32_t KeyBits() const;                              // 0
  // Secret is emptied; False (no class computes a secret).
  virtual bool ComputeSharedSecret(int32_t Param, foundation::TSecureBytes& Secret);
  // A class-level value (also TClass::ReservedKeyOpA); 0.
  int32_t ReservedKeyOpA() const { return ClassType().ReservedKeyOpA(); }
  virtual bool ReservedKeyOpB();  // False
  // Empty text; the key classes give a digest of the key bytes as hex text.
  virtual AnsiString GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const;
  virtual bool AcceptsDigest(const TClass& DigestClass) const;  // True
  // A class-level value (also TClass::KeyAlgorithm): the class itself unless a class
  // names its key's class.
  const TClass& KeyAlgorithm() const { return ClassType().KeyAlgorithm(); }
  virtual bool SupportsDigestOid(uint16_t DigestOidIndex) const;  // False
  virtual const TClass* DefaultDigestClass() const;               // null
  // Hands a digest object to the key; True.
  virtual bool ReservedKeyOpC(THashPrimitive& Digest);
};
inline constexpr TClass TPublicKeyAlgorithm::Class = DescribeClass<TPublicKeyAlgorithm, TsmAlgorithm>(
    "TPublicKeyAlgorithm", {.ReservedKeyOpA = 0, .KeyAlgorithm = nullptr});

// Feeds Key.SetPublicKey from a BIT STRING. Without unused bits (or bytes) the bytes
// go as they stand. Otherwise a copy loses the whole unused bytes (UnusedBits div 8)
// and the unused low bits of its last byte (UnusedBits mod 8); False, without the
// call, when no byte is left. The copy is wiped afterwards.
bool LoadPublicKeyFromBitString(TPublicKeyAlgorithm& Key, const TDerBitString& Bits);

}  // namespace pki
