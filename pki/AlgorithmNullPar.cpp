/*
 * Lets a NULL-parameter algorithm read its NULL and write it back. The NULL is left out again when
 * the identifier it was read from had no parameters.
 */
#include "pki/AlgorithmNullPar.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"

namespace pki {

bool DecodeNullParameters(TsmAlgorithm& Algorithm, const uint8_t* Data, int32_t Len, int32_t& Pos) {
  const bool ok = DerReadNull(Data, Len, Pos);
  // A parameters element was present, so the flag is cleared even when it was not a valid NULL.
  Algorithm.ParamsAbsent = false;
  return ok;
}

TDerBlob EncodeNullParameters(const TsmAlgorithm& Algorithm) {
  return Algorithm.ParamsAbsent ? TDerBlob() : DerEncodeNull();
}

bool TsmAlgorithmNullPar::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DecodeNullParameters(*this, Data, Len, Pos);
}

TDerBlob TsmAlgorithmNullPar::Encode() const { return EncodeNullParameters(*this); }

}  // namespace pki
