/*
 * Reads and writes the friendlyName value as one DER string element, keeping its universal tag so
 * that Encode repeats the string type it read.
 */
#include "pki/FriendlyName.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"

namespace pki {

bool Ta_friendlyName::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  uint32_t tag = 0;
  const bool ok = DerReadAnyString(Data, Len, Pos, Text, tag);
  Tag = static_cast<int32_t>(tag);
  return ok;
}

TDerBlob Ta_friendlyName::Encode() const { return DerEncodeString(Text, static_cast<uint8_t>(Tag)); }

}  // namespace pki
