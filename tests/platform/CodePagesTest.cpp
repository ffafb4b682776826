#include "platform/CodePages.h"

#include <gtest/gtest.h>

namespace {

using platform::MultiByteToWideChar;
using platform::WideCharToMultiByte;

std::string AllBytes() {
  std::string s;
  for (int b = 1; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

TEST(CodePages, EverySingleByteOfTheWesternAndCyrillicPagesRoundTrips) {
  for (int cp : {1252, 1251, 1250, 874, 437, 866}) {
    SCOPED_TRACE(cp);
    std::u16string wide;
    ASSERT_TRUE(MultiByteToWideChar(cp, AllBytes(), wide));
    ASSERT_EQ(wide.size(), 255u);
    std::string back;
    ASSERT_TRUE(WideCharToMultiByte(cp, wide, back));
    EXPECT_EQ(back, AllBytes());
  }
}

TEST(CodePages, KnownCharacters) {
  struct Case {
    int cp;
    unsigned char byte;
    char16_t ch;
  };
  const Case cases[] = {
      {1252, 0x80, u'\u20AC'}, {1252, 0xE9, u'\u00E9'}, {1252, 0x9F, u'\u0178'},
      {1252, 0x81, u'\u0081'},  // undefined in the page: the same-valued control
      {1251, 0xC0, u'\u0410'}, {1251, 0xFF, u'\u044F'}, {1251, 0xA8, u'\u0401'},
      {1251, 0x98, u'\u0098'}, {1250, 0x8A, u'\u0160'}, {866, 0x80, u'\u0410'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    std::u16string wide;
    ASSERT_TRUE(MultiByteToWideChar(c.cp, std::string(1, static_cast<char>(c.byte)), wide));
    EXPECT_EQ(wide, std::u16string(1, c.ch));
    std::string narrow;
    ASSERT_TRUE(WideCharToMultiByte(c.cp, std::u16string(1, c.ch), narrow));
    EXPECT_EQ(narrow, std::string(1, static_cast<char>(c.byte)));
  }
}

TEST(CodePages, CharactersOutsideThePageBecomeQuestionMarks) {
  struct Case {
    int cp;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {1252, u"a\u0416b", "a?b"},            // Cyrillic in the Western page
      {1251, u"\u00E9\u0416", "?\xC6"},      // e-acute in the Cyrillic page
      {1252, u"x\U0001F600y", "x?y"},        // a surrogate pair is one character
      {1252, std::u16string(1, char16_t(0xD800)), "?"},  // unpaired surrogate
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(WideCharToMultiByte(c.cp, c.text, out));
    EXPECT_EQ(out, c.expected) << c.cp;
  }
}

TEST(CodePages, Utf8BothWaysAndMalformedInput) {
  std::string utf8;
  ASSERT_TRUE(WideCharToMultiByte(65001, u"\u00E9\u0416\U0001F600", utf8));
  EXPECT_EQ(utf8, "\xC3\xA9\xD0\x96\xF0\x9F\x98\x80");
  std::u16string wide;
  ASSERT_TRUE(MultiByteToWideChar(65001, utf8, wide));
  EXPECT_EQ(wide, u"\u00E9\u0416\U0001F600");

  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const Case malformed[] = {
      {"a\xC3", u"a\uFFFD"},                       // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong encoding of "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : malformed) {
    ASSERT_TRUE(MultiByteToWideChar(65001, c.bytes, wide));
    EXPECT_EQ(wide, c.expected);
  }
}

TEST(CodePages, MultiBytePagesGoThroughTheCLibrary) {
  const std::u16string text = u"\u65E5\u672C";  // "Japan"
  std::string sjis;
  ASSERT_TRUE(WideCharToMultiByte(932, text, sjis));
  EXPECT_EQ(sjis, "\x93\xFA\x96\x7B");
  std::u16string back;
  ASSERT_TRUE(MultiByteToWideChar(932, sjis, back));
  EXPECT_EQ(back, text);
  // A lead byte without its trail byte is replaced, not read past.
  ASSERT_TRUE(MultiByteToWideChar(932, "A\x93", back));
  EXPECT_EQ(back, u"A\uFFFD");
}

// The conversion for secrets hands out what the ordinary one returns, in every kind of
// page: single-byte, UTF-8 (malformed input included) and iconv's multi-byte pages
// (an undecodable and a cut-off byte included, and more text than iconv's round).
TEST(CodePages, TheSinkConversionGivesWhatTheOrdinaryOneGives) {
  struct Case {
    int cp;
    std::string bytes;
  };
  const Case cases[] = {
      {1252, AllBytes()},
      {1251, "\xCF\xE0\xF0\xEE\xEB\xFC"},
      {65001, "P\xC3\xA4ss \xF0\x9F\x98\x80 \xC3 \xE2\x82"},
      {932, "A\x93\xFA\x96\x7B\x8C\xEA"},
      {932, "A\x93"},
      {932, "\xFF\xFFx"},
      {936, std::string(600, 'a') + "\xD6\xD0"},
      {0, "plain"},
      {65001, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    std::u16string expected;
    ASSERT_TRUE(MultiByteToWideChar(c.cp, c.bytes, expected));
    std::u16string got;
    ASSERT_TRUE(platform::MultiByteToWideCharSink(
        c.cp, c.bytes, [](void* out, char16_t ch) { static_cast<std::u16string*>(out)->push_back(ch); }, &got));
    EXPECT_EQ(got, expected);
  }
  std::u16string none;
  EXPECT_FALSE(platform::MultiByteToWideCharSink(
      12345, "x", [](void* out, char16_t ch) { static_cast<std::u16string*>(out)->push_back(ch); }, &none));
  EXPECT_TRUE(none.empty());
}

TEST(CodePages, UnknownPagesConvertNothing) {
  std::string out = "x";
  EXPECT_FALSE(WideCharToMultiByte(12345, u"abc", out));
  EXPECT_TRUE(out.empty());
  std::u16string wide = u"x";
  EXPECT_FALSE(MultiByteToWideChar(1200, "abc", wide));  // UTF-16 is not a byte page
  EXPECT_TRUE(wide.empty());
}

TEST(CodePages, LocaleLanguageDecidesTheAnsiPage) {
  struct Case {
    const char* locale;
    int cp;
  };
  const Case cases[] = {
      {"en_US.UTF-8", 1252}, {"de_DE", 1252}, {"C", 1252},     {"ru_RU.UTF-8", 1251},
      {"uk_UA", 1251},       {"pl_PL", 1250}, {"el_GR", 1253}, {"zh_CN.UTF-8", 936},
      {"zh_TW.UTF-8", 950},  {"ja_JP", 932},  {"tr_TR", 1254}, {"sr_RS@latin", 1251},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AnsiCodePageOfLocale(c.locale), c.cp) << c.locale;
}

// The test program runs under the ANSI code page 1251 (ANSI_CODEPAGE in its CMake
// file, put in place by its main).
TEST(CodePages, TheOverrideVariableFixesTheAnsiPage) {
  EXPECT_EQ(platform::GetACP(), 1251);
  std::string out;
  ASSERT_TRUE(WideCharToMultiByte(platform::CP_ACP, u"\u0416", out));
  EXPECT_EQ(out, "\xC6");
  EXPECT_EQ(platform::ResolveCodePage(platform::CP_OEMCP), 866);
}

}  // namespace
