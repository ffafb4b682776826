// Whether a name shows anything: characters that show nothing on their own and
// together, the same with one visible character among them, and the bytes of the ANSI
// code pages that turn into such characters.
#include "kelvane/VisibleText.h"

#include "platform/CodePages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvane::HasVisibleCharacter;

// The UTF-16 units of a text in hexadecimal, for the traces.
std::string Units(const WideString& text) {
  std::string hex;
  for (const char16_t c : text)
    hex += testsupport::ToHex(std::string{static_cast<char>(c >> 8), static_cast<char>(c)}) + " ";
  return hex;
}

// Characters that show nothing: spaces, separators, format and control characters,
// fillers and selectors; one beyond the BMP (a tag character).
std::vector<WideString> InvisibleCharacters() {
  std::vector<WideString> chars = {
      // spaces, line and paragraph separators
      u" ", u"\u00A0", u"\u1680", u"\u202F", u"\u205F", u"\u3000", u"\u2028", u"\u2029",
      // format characters
      u"\u200B", u"\u200C", u"\u200D", u"\u200E", u"\u200F", u"\uFEFF", u"\u00AD", u"\u2060", u"\u202E",
      u"\u061C",
      // control characters
      u"\u0085", u"\u0081", u"\u009F", u"\t", u"\r", u"\n", u"\u001F", u"\u007F", WideString(1, u'\0'),
      // fillers and selectors, and a tag beyond the BMP
      u"\u3164", u"\uFFA0", u"\u115F", u"\uFE0F", u"\u034F", u"\U000E0001",
  };
  for (char16_t c = 0x2000; c <= 0x200A; ++c) chars.emplace_back(1, c);
  return chars;
}

TEST(VisibleText, NamesOfCharactersThatShowNothingAreInvisible) {
  EXPECT_FALSE(HasVisibleCharacter(u""));
  WideString all;
  for (const WideString& c : InvisibleCharacters()) {
    SCOPED_TRACE(Units(c));
    EXPECT_FALSE(HasVisibleCharacter(c));
    EXPECT_FALSE(HasVisibleCharacter(c + c + c));
    all += c;
  }
  EXPECT_FALSE(HasVisibleCharacter(all));
  // One visible character among them, anywhere, makes the name visible.
  for (const WideString& visible :
       {WideString(u"x"), WideString(u"_"), WideString(u"."), WideString(u"\uFFFD"), WideString(u"\u65E5"),
        WideString(u"\U0001F511"), WideString(1, u'\xD800')}) {
    SCOPED_TRACE(Units(visible));
    EXPECT_TRUE(HasVisibleCharacter(visible));
    EXPECT_TRUE(HasVisibleCharacter(visible + all));
    EXPECT_TRUE(HasVisibleCharacter(all + visible));
    EXPECT_TRUE(HasVisibleCharacter(all.substr(0, 9) + visible + all.substr(9)));
  }
}

// Token names are bytes of the ANSI code page: the characters that show nothing are
// reached through its conversion, as the main window converts a name.
TEST(VisibleText, CodePageBytesThatShowNothing) {
  const struct {
    int codePage;
    std::string bytes;
    bool visible;
  } cases[] = {
      {1252, "\xA0", false},                // no-break space
      {1252, "\xAD\x81\x8D\x9D", false},    // soft hyphen, bytes without a character
      {1252, " \xA0\t", false},
      {1252, "\xA0z\xA0", true},
      {1252, "\xFF", true},
      {874, "\xA0", false},                 // no-break space
      {1255, "\xFD\xFE", false},            // left-to-right and right-to-left marks
      {1256, "\x9D\x9E", false},            // zero-width non-joiner and joiner
      {932, "\x81\x40", false},             // ideographic space
      {932, "\x81\x40\x93\xFA", true},
      {936, "\xA1\xA1", false},             // ideographic space
      {949, "\xA1\xA1\xA4\xD4", false},     // ideographic space, Hangul filler
      {950, "\xA1\x40", false},             // ideographic space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << ": " << testsupport::ToHex(c.bytes));
    std::u16string text;
    ASSERT_TRUE(platform::MultiByteToWideChar(c.codePage, c.bytes, text));
    EXPECT_EQ(HasVisibleCharacter(text), c.visible);
  }
}

}  // namespace
