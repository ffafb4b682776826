/*
 * Checks the four coder kinds that TMimeCoder takes. For each kind it checks the 64-character
 * alphabet, the pad character and the line length. It also checks the 256-entry decode table,
 * which maps a byte to its alphabet position or to a pad, line-break or not-in-alphabet marker.
 */
#include "foundation/MimeCoder.h"

#include <gtest/gtest.h>

namespace {

using foundation::TMimeCoder;

TEST(TMimeCoder, AlphabetsAndParameters) {
  struct Case {
    uint8_t kind;
    const char* first;  // the alphabet's first and last characters
    char last;
    char pad;
    int lineLength;
  };
  const Case cases[] = {
      {0, "A", '/', '=', 54},
      {1, "`", '_', '`', 45},
      {2, "+", 'z', '+', 45},
      {3, "A", ',', '=', 54},
  };
  for (const Case& c : cases) {
    TMimeCoder coder(c.kind);
    ASSERT_EQ(coder.Alphabet().size(), 64u);
    EXPECT_EQ(coder.Alphabet().front(), c.first[0]);
    EXPECT_EQ(coder.Alphabet().back(), c.last);
    EXPECT_EQ(coder.PadChar(), c.pad);
    EXPECT_EQ(coder.LineLength(), c.lineLength);
  }
  // In kind 1's alphabet, positions 1 to 3 are consecutive characters.
  EXPECT_EQ(TMimeCoder(1).Alphabet().substr(1, 3), "!\"#");
}

TEST(TMimeCoder, DecodeTables) {
  TMimeCoder b64(0);
  const auto& t = b64.DecodeTable();
  EXPECT_EQ(t['A'], 0);
  EXPECT_EQ(t['z'], 51);
  EXPECT_EQ(t['/'], 63);
  // In kind 0 both the pad character and a zero byte decode as the pad marker, CR and LF are line
  // breaks, and other foreign bytes are rejected.
  EXPECT_EQ(t['='], TMimeCoder::kPadMarker);
  EXPECT_EQ(t[0], TMimeCoder::kPadMarker);
  EXPECT_EQ(t['\r'], TMimeCoder::kLineBreak);
  EXPECT_EQ(t['\n'], TMimeCoder::kLineBreak);
  EXPECT_EQ(t['*'], TMimeCoder::kNotInAlphabet);
  EXPECT_EQ(t[' '], TMimeCoder::kNotInAlphabet);
  // Kind 3 puts ',' at position 63, where kind 0 has '/', and '/' is then foreign.
  EXPECT_EQ(TMimeCoder(3).DecodeTable()[','], 63);
  EXPECT_EQ(TMimeCoder(3).DecodeTable()['/'], TMimeCoder::kNotInAlphabet);

  // uuencode: the pad is the alphabet's first character (0), and so is the blank.
  TMimeCoder uu(1);
  EXPECT_EQ(uu.DecodeTable()['`'], 0);
  EXPECT_EQ(uu.DecodeTable()[' '], 0);
  EXPECT_EQ(uu.DecodeTable()['!'], 1);
  EXPECT_EQ(uu.DecodeTable()['_'], 63);

  TMimeCoder xx(2);
  EXPECT_EQ(xx.DecodeTable()['+'], 0);
  EXPECT_EQ(xx.DecodeTable()['-'], 1);
  // Unlike kind 1, kind 2 gives the blank no value.
  EXPECT_EQ(xx.DecodeTable()[' '], TMimeCoder::kNotInAlphabet);
}

}  // namespace
