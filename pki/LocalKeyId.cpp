/*
 * Reads and writes the localKeyID value as a universal OCTET STRING; a refused read leaves KeyId
 * unchanged, because the bytes go into a local first.
 */
#include "pki/LocalKeyId.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"

namespace pki {

bool Ta_localKeyId::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  foundation::TSecureBytes keyId;
  if (!DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, keyId)) return false;
  KeyId = std::move(keyId);
  return true;
}

TDerBlob Ta_localKeyId::Encode() const {
  return DerEncodeOctetString(KeyId.data(), static_cast<int32_t>(KeyId.size()));
}

}  // namespace pki
