// The base of the algorithms whose AlgorithmIdentifier parameters are NULL (digests,
// HMAC-SHA1, RSA, key wrap, compression): they read a NULL and write one back unless
// the identifier they were read from had no parameters at all.
#pragma once

#include "pki/Algorithm.h"

#include <cstdint>

namespace pki {

// Reads exactly 05 00 at Pos; ParamsAbsent becomes False whatever the outcome.
bool DecodeNullParameters(TsmAlgorithm& Algorithm, const uint8_t* Data, int32_t Len, int32_t& Pos);
// NULL while ParamsAbsent is False; an empty blob (no parameters) while it is True.
TDerBlob EncodeNullParameters(const TsmAlgorithm& Algorithm);

class TsmAlgorithmNullPar : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TsmAlgorithmNullPar::Class =
    DescribeClass<TsmAlgorithmNullPar, TsmAlgorithm>("TsmAlgorithmNullPar");

}  // namespace pki
