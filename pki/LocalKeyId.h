// The PKCS#9 localKeyID attribute (1.2.840.113549.1.9.21): an OCTET STRING that other
// programs' PKCS#12 files put on a key bag and its certificate bag to pair them. The
// library reads and writes it so that such bags can be read; it gives it no meaning.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>

namespace pki {

class Ta_localKeyId final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // An OCTET STRING (universal class) into KeyId; Pos past it.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // OCTET STRING (KeyId)

  foundation::TSecureBytes KeyId;
};
inline constexpr TClass Ta_localKeyId::Class =
    DescribeClass<Ta_localKeyId, TsmIdentifiedAttribute>("Ta_localKeyId", {.OidIndex = 204});

}  // namespace pki
