// The token object label: every ID stored on a token is labelled "ZQH", four
// upper-case hexadecimal digits of the CRC-16/X.25 of the ID name, a blank and the
// name. The CRC lets the readers tell this system's IDs from other objects and
// notice a damaged name. All texts are 8-bit strings taken byte for byte.
#pragma once

#include "foundation/Types.h"

#include <cstdint>
#include <string_view>

namespace tokens {

// The three letters every label starts with.
inline constexpr std::string_view kTokenLabelPrefix = "ZQH";

// CRC-16/X.25 of the bytes (reflected polynomial 0x8408, initial 0xFFFF, final
// complement): "123456789" gives 0x906E, the empty text 0x0000.
uint16_t StringCrc16(std::string_view text);

// True when value is the CRC-16/X.25 of text (checked through the CRC's residue).
bool CheckStringCrc16(std::string_view text, uint16_t value);

// "ZQH" + the four digits of StringCrc16(name) + " " + name.
void MakeTokenObjectLabel(const AnsiString& name, AnsiString& label);
AnsiString MakeTokenObjectLabel(const AnsiString& name);

// How a reader takes a label apart.
enum class TLabelKind {
  Foreign,     // no prefix, or characters 4 to 7 not hexadecimal: the whole label is the name
  Prefixed,    // prefix and a CRC that matches the name from character 9 on
  BadCrc,      // prefix and a hexadecimal CRC that does not match: not an ID of ours
};

// Splits a label read from a token: the prefix is compared case-sensitively over
// three characters, characters 4 to 7 are read as a hexadecimal number (either case),
// and the name runs from character 9 to the end. name receives the name to list
// (empty for BadCrc).
TLabelKind ParseTokenObjectLabel(std::string_view label, AnsiString& name);

}  // namespace tokens
