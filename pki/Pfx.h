// The PKCS#12 PFX, the outermost structure of a PKCS#12 file and of the ID store:
//   PFX ::= SEQUENCE { version INTEGER, authSafe ContentInfo, macData MacData OPTIONAL }
//   MacData ::= SEQUENCE { mac DigestInfo, macSalt OCTET STRING, iterations INTEGER DEFAULT 1 }
//   DigestInfo ::= SEQUENCE { digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }
// The authSafe may be of any content type (the ID store's is an EncryptedData). The
// MacData is carried: read, held and written back. No MAC is computed or verified, so
// a wrong password shows only when the content is decrypted.
//
// Writing: set Version (3) and AuthSafe, and the four MAC fields only to write a
// MacData, then Encode. Reading a whole file: Decode from Pos 0, which must end at the
// file's length.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/Algorithm.h"
#include "pki/ContentTypes.h"
#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <memory>

namespace pki {

class TsmPFX final : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // False on any structural fault; what was read before it stays in the fields.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { INTEGER Version, ContentInfo of AuthSafe, MacData when MacAlgorithm is
  // set (its iterations INTEGER only when MacIterations is not 1) }. Empty when there is
  // no AuthSafe or its content cannot be written.
  TDerBlob Encode() const override;

  int32_t Version = 0;
  std::unique_ptr<TctPrimitive> AuthSafe;
  std::unique_ptr<TsmAlgorithm> MacAlgorithm;  // null: no MacData
  foundation::TSecureBytes MacDigest;
  foundation::TSecureBytes MacSalt;
  int32_t MacIterations = 1;

 private:
  bool DecodeMacData(const uint8_t* Data, int32_t Len, int32_t& Pos);
};
inline constexpr TClass TsmPFX::Class = DescribeClass<TsmPFX, TsmPrimitive>("TsmPFX");

}  // namespace pki
