/*
 * Checks Tarnell's text helpers: ExtractToken splitting a string in place, the system texts for
 * errno codes, the message and code of the OS-error exception, and that the Crystal-1 message
 * numbers have texts. Only the last test needs the default message table, and it loads that
 * itself.
 */
#include "foundation/Messages.h"
#include "tarnell/TarnellUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using tarnell::ExtractToken;

// Each call moves the text before the first delimiter into the token and keeps the rest; in these
// cases true comes only when no delimiter was left and the token is not empty, so "abc" gives true
// but "" and the tail of "a&" give false.
TEST(ExtractToken, SplitsAtTheDelimiterAndSaysWhenTheLastTokenCame) {
  struct Case {
    const char* input;
    char delimiter;
    std::vector<std::pair<std::string, bool>> calls;  // token, last
    const char* restAfter;
  };
  const Case cases[] = {
      {"a&b", '&', {{"a", false}, {"b", true}, {"", false}}, ""},
      // A trailing delimiter: the second token is empty and not the last.
      {"a&", '&', {{"a", false}, {"", false}}, ""},
      {"", '&', {{"", false}}, ""},
      {"abc", '&', {{"abc", true}}, ""},
      {"&x", '&', {{"", false}, {"x", true}}, ""},
      {"hash=AB=C", '=', {{"hash", false}}, "AB=C"},
      // A blank delimiter trims the text at both ends first.
      {"  one two  ", ' ', {{"one", false}, {"two", true}}, ""},
      // Any other delimiter keeps the blanks.
      {" a &b", '&', {{" a ", false}}, "b"},
  };
  for (const Case& c : cases) {
    AnsiString s = c.input;
    for (const auto& [token, last] : c.calls) {
      // Preset so that an expected empty token proves the call cleared it.
      AnsiString got = "stale";
      EXPECT_EQ(ExtractToken(s, got, c.delimiter), last) << c.input;
      EXPECT_EQ(got, token) << c.input;
    }
    EXPECT_EQ(s, c.restAfter) << c.input;
  }
}

TEST(SystemErrorText, TheSystemsTextWithoutTrailingStopOrBreakAndEmptyForUnknownCodes) {
  WideString text;
  tarnell::SystemErrorTextW(ENOENT, text);
  EXPECT_EQ(text, u"No such file or directory");
  AnsiString ansi;
  tarnell::SystemErrorTextA(EACCES, ansi);
  EXPECT_EQ(ansi, "Permission denied");
  // text still holds the ENOENT text, so the empty result shows an unknown code clears it.
  for (uint32_t unknown : {9999u, 0x80000000u, 0xFFFFFFFFu}) {
    tarnell::SystemErrorTextW(unknown, text);
    EXPECT_EQ(text, u"") << unknown;
  }
}

TEST(RaiseOSErrorW, NamesTheCodeItsTextAndTheLocation) {
  try {
    tarnell::RaiseOSErrorW(ENOENT, u"EKeyCr1.dll");
    FAIL() << "no exception";
  } catch (const tarnell::EOSErrorW& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.WideMessage(),
              u"System Error. Code: 2. Message: No such file or directory. Location: EKeyCr1.dll");
    EXPECT_STREQ(e.what(),
                 "System Error. Code: 2. Message: No such file or directory. Location: EKeyCr1.dll");
  }
  // Code 0 gets a message of its own, without code or system text.
  try {
    tarnell::RaiseOSErrorW(0, u"C1DDeleteKeys");
    FAIL() << "no exception";
  } catch (const foundation::TUnicodeException& e) {  // EOSErrorW is one
    EXPECT_EQ(e.WideMessage(), u"A call to the OS function failed. Location: C1DDeleteKeys");
  }
  // A code without a system text leaves its part empty; the code reads as signed.
  try {
    tarnell::RaiseOSErrorW(0xFFFFFFFEu, u"x");
  } catch (const tarnell::EOSErrorW& e) {
    EXPECT_EQ(e.WideMessage(), u"System Error. Code: -2. Message: . Location: x");
    // Only the message shows -2; ErrorCode keeps the unsigned value.
    EXPECT_EQ(e.ErrorCode(), 0xFFFFFFFEu);
  }
}

TEST(TarnellMessages, TheCrystal1TextsAreThereAndTheNotFoundTextTakesTheSerial) {
  foundation::SetDefaultMessages();  // this test program is Tarnell
  for (int n = 202; n <= 218; ++n)
    EXPECT_FALSE(foundation::MsgText(static_cast<uint8_t>(n)).empty()) << n;
  const AnsiString format = foundation::MsgTextA(218);
  // find equals rfind when there is at most one %s; the next line rules out none.
  EXPECT_EQ(format.find("%s"), format.rfind("%s"));
  EXPECT_NE(foundation::FormatMsg(format, {"C1B-42"}).find("C1B-42"), std::string::npos);
}

}  // namespace
