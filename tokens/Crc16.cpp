/*
 * Computes the label CRC-16 with a compile-time table, and builds and splits token object labels.
 * Making a label hashes the name with StringCrc16. Parsing reads the four hex digits back and
 * checks them with CheckStringCrc16, which feeds the value into the register and compares the
 * result with the residue.
 */
#include "tokens/Crc16.h"

#include "foundation/Utils.h"

#include <array>

namespace tokens {

namespace {

// Entry i is i put through eight reflected steps of the polynomial 0x8408.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t value = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0x8408 : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

constexpr uint16_t Update(uint16_t reg, uint8_t byte) {
  // Reflected table step: the low register byte xor the input byte picks the entry, and the
  // register moves down eight bits.
  return kCrcTable[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

// The register after a whole message and its own CRC, low byte first.
constexpr uint16_t kCrcResidue = 0xF0B8;

uint16_t Register(std::string_view text) {
  uint16_t reg = 0xFFFF;
  for (char c : text) reg = Update(reg, static_cast<uint8_t>(c));
  return reg;
}

}  // namespace

// The empty text leaves the register at 0xFFFF, so its CRC is 0x0000.
uint16_t StringCrc16(std::string_view text) { return Register(text) ^ 0xFFFF; }

bool CheckStringCrc16(std::string_view text, uint16_t value) {
  uint16_t reg = Register(text);
  reg = Update(reg, static_cast<uint8_t>(value & 0xFF));
  reg = Update(reg, static_cast<uint8_t>(value >> 8));
  return reg == kCrcResidue;
}

void MakeTokenObjectLabel(const AnsiString& name, AnsiString& label) {
  label.assign(kTokenLabelPrefix);
  label += foundation::WordToHex4(StringCrc16(name));
  label += ' ';
  label += name;
}

AnsiString MakeTokenObjectLabel(const AnsiString& name) {
  AnsiString label;
  MakeTokenObjectLabel(name, label);
  return label;
}

TLabelKind ParseTokenObjectLabel(std::string_view label, AnsiString& name) {
  name.clear();
  int32_t crc = -1;
  if (label.size() >= 7 && label.substr(0, 3) == kTokenLabelPrefix) {
    crc = foundation::HexStrToInt(AnsiString(label.substr(3, 4)));
  }
  if (crc < 0) {
    name.assign(label);
    return TLabelKind::Foreign;
  }
  // Index 7 is skipped without being checked. A label of exactly 7 or 8 characters leaves an empty
  // name, which passes only with the digits 0000.
  const std::string_view rest = label.size() > 8 ? label.substr(8) : std::string_view();
  if (!CheckStringCrc16(rest, static_cast<uint16_t>(crc))) return TLabelKind::BadCrc;
  name.assign(rest);
  return TLabelKind::Prefixed;
}

}  // namespace tokens
