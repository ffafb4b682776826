// The base of the signature algorithm classes: a public-key algorithm that signs and
// verifies with a digest. Readers that accept only a signature algorithm
// (ReadSignatureAlgorithm) check an object's class against it; the signature classes
// derive from it and bring its operations with them.
#pragma once

#include "pki/PublicKeyAlgorithm.h"

namespace pki {

class TSignatureAlgorithmPrimitive : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TSignatureAlgorithmPrimitive::Class =
    DescribeClass<TSignatureAlgorithmPrimitive, TPublicKeyAlgorithm>("TSignatureAlgorithmPrimitive");

}  // namespace pki
