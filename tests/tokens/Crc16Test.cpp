#include "tokens/Crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using tokens::CheckStringCrc16;
using tokens::MakeTokenObjectLabel;
using tokens::ParseTokenObjectLabel;
using tokens::StringCrc16;
using tokens::TLabelKind;

// CRC-16/X.25 bit by bit, written from its parameters (polynomial 0x1021 reflected,
// initial 0xFFFF, reflected in and out, final XOR 0xFFFF), independent of the table.
uint16_t BitwiseX25(const std::string& data) {
  uint16_t crc = 0xFFFF;
  for (unsigned char byte : data) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool mix = ((crc ^ (byte >> bit)) & 1) != 0;
      crc >>= 1;
      if (mix) crc ^= 0x8408;
    }
  }
  return crc ^ 0xFFFF;
}

TEST(Crc16, StandardVectors) {
  EXPECT_EQ(StringCrc16("123456789"), 0x906E);
  EXPECT_EQ(StringCrc16(""), 0x0000);
  EXPECT_EQ(StringCrc16("abc"), 0x9E25);
}

TEST(Crc16, AgreesWithBitwiseDefinitionOnEveryByteValue) {
  std::mt19937 random(7);
  for (int length = 0; length < 300; ++length) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    const uint16_t crc = StringCrc16(data);
    ASSERT_EQ(crc, BitwiseX25(data)) << length;
    // Exactly the CRC passes the check; its neighbours and swapped bytes do not.
    EXPECT_TRUE(CheckStringCrc16(data, crc));
    EXPECT_FALSE(CheckStringCrc16(data, crc ^ 0x0001));
    EXPECT_FALSE(CheckStringCrc16(data, crc ^ 0x8000));
    if ((crc >> 8) != (crc & 0xFF)) {
      EXPECT_FALSE(CheckStringCrc16(data, static_cast<uint16_t>((crc << 8) | (crc >> 8))));
    }
  }
}

TEST(TokenObjectLabel, Vectors) {
  EXPECT_EQ(MakeTokenObjectLabel("abc"), "ZQH9E25 abc");
  EXPECT_EQ(MakeTokenObjectLabel(""), std::string("ZQH0000 "));
  EXPECT_EQ(MakeTokenObjectLabel("123456789"), "ZQH906E 123456789");
  // Bytes above 0x7F are hashed as they are (the ANSI bytes of the name).
  const std::string name = "J\xFCrgen";
  EXPECT_EQ(MakeTokenObjectLabel(name).substr(3, 4), std::string("") + [&] {
    char digits[5];
    snprintf(digits, sizeof digits, "%04X", BitwiseX25(name));
    return std::string(digits);
  }());
  EXPECT_EQ(MakeTokenObjectLabel(name).size(), name.size() + 8);
}

TEST(TokenObjectLabel, ParsingAsTheListingDoes) {
  struct Case {
    std::string label;
    TLabelKind kind;
    std::string name;
  };
  const Case cases[] = {
      {"ZQH9E25 abc", TLabelKind::Prefixed, "abc"},
      {"ZQH9e25 abc", TLabelKind::Prefixed, "abc"},    // lower-case digits are read too
      {"ZQH9E25_abc", TLabelKind::Prefixed, "abc"},    // the eighth character is not looked at
      {"ZQH0000 ", TLabelKind::Prefixed, ""},          // the empty name
      {"ZQH1234 abc", TLabelKind::BadCrc, ""},         // damaged or foreign: not listed
      {"ZQHXYZW abc", TLabelKind::Foreign, "ZQHXYZW abc"},
      {"zqh9E25 abc", TLabelKind::Foreign, "zqh9E25 abc"},  // the prefix is case-sensitive
      {"abc", TLabelKind::Foreign, "abc"},
      {"ZQH9E2", TLabelKind::Foreign, "ZQH9E2"},       // too short for four digits
      {"", TLabelKind::Foreign, ""},
  };
  for (const Case& c : cases) {
    std::string name = "stale";
    EXPECT_EQ(ParseTokenObjectLabel(c.label, name), c.kind) << c.label;
    EXPECT_EQ(name, c.name) << c.label;
  }
  // Every label the rule makes parses back to its name.
  for (const std::string& n : {std::string("a"), std::string("Alice Smith"), std::string("\x00\xFF", 2)}) {
    std::string name;
    EXPECT_EQ(ParseTokenObjectLabel(MakeTokenObjectLabel(n), name), TLabelKind::Prefixed);
    EXPECT_EQ(name, n);
  }
}

}  // namespace
