// TMimeCoder: the alphabets and decode tables of the four 6-bit text encodings
// (base64, uuencode, xxencode and base64 with "," in place of "/").
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace foundation {

class TMimeCoder {
 public:
  enum TKind : uint8_t { kBase64 = 0, kUuencode = 1, kXxencode = 2, kBase64Comma = 3 };

  // Decode-table values that are not alphabet positions.
  static constexpr uint8_t kNotInAlphabet = 65;
  static constexpr uint8_t kPadMarker = 255;
  static constexpr uint8_t kLineBreak = 254;

  explicit TMimeCoder(uint8_t kind);  // a kind above 3 is taken as base64

  uint8_t Kind() const { return kind_; }
  const std::string& Alphabet() const { return alphabet_; }
  int LineLength() const { return lineLength_; }
  char PadChar() const { return padChar_; }
  const std::array<uint8_t, 256>& DecodeTable() const { return decodeTable_; }

 private:
  uint8_t kind_;
  std::string alphabet_;  // 64 characters, value 0 first
  int lineLength_;
  char padChar_;
  std::array<uint8_t, 256> decodeTable_{};
};

}  // namespace foundation
