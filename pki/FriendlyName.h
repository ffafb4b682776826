// The PKCS#9 friendlyName attribute (1.2.840.113549.1.9.20): one string value. An ID's
// description is one: its Encode, the bare string element, is also the description
// that the token back-ends store.
//
// The rules every attribute class follows: the class decodes and encodes one attribute
// value, never the Attribute frame around it, which EncodeAttribute writes and
// ReadAttribute reads (Decode then runs with Pos at the first value inside the SET and
// Context set to the SET, or at a value that stands without its SET and no Context).
// An object owns what it holds.
#pragma once

#include "foundation/Types.h"
#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>

namespace pki {

class Ta_friendlyName final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // DerReadAnyString into Text and Tag: tag numbers 12 and 18 to 28 and 30, class and
  // constructed bit ignored, a length past the data cut to the bytes left. Tag is set
  // and Pos moves past the element also when it is refused.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // Identifier octet Tag, the DER length, the bytes of Text (Tag 00 when empty). The
  // caller chooses a tag that fits the text.
  TDerBlob Encode() const override;

  AnsiString Text;  // the content octets as read or given, never converted
  int32_t Tag = 0;  // universal tag number of the string type
};
inline constexpr TClass Ta_friendlyName::Class =
    DescribeClass<Ta_friendlyName, TsmIdentifiedAttribute>("Ta_friendlyName", {.OidIndex = 203});

}  // namespace pki
