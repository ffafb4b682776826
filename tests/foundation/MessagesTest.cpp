/*
 * Checks the built-in message tables of the two programs: which numbers have a text, the exact
 * bytes of chosen texts, which table the running program gets, how SetMsgText changes one entry,
 * and how FormatMsg and FormatMsgW fill %s and %d. SetDefaultMessages refills one shared table, so
 * each fixture test first picks a program and the fixture puts the default back afterwards.
 */
#include "foundation/Messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using foundation::FormatMsg;
using foundation::FormatMsgW;
using foundation::MsgText;
using foundation::MsgTextA;
using foundation::SetDefaultMessages;
using foundation::TProgram;

// The numbers with a built-in text: 1 to 188, 190, 198 and 199 in both programs, then
// Kelvane 201 and 202, Tarnell 200 to 218 (its Crystal-1 texts from 202).
std::set<int> NumbersWithText(TProgram program) {
  // Kelvane gets 188 + 3 + 2 = 193 numbers and Tarnell 188 + 3 + 19 = 210; every other number from
  // 0 to 255 must read back empty.
  std::set<int> numbers;
  for (int n = 1; n <= 188; ++n) numbers.insert(n);
  numbers.insert({190, 198, 199});
  if (program == TProgram::Kelvane)
    numbers.insert({201, 202});
  else
    for (int n = 200; n <= 218; ++n) numbers.insert(n);
  return numbers;
}

class MessageTable : public ::testing::Test {
 protected:
  // Every test here replaces the shared table, so the destructor restores the running program's
  // default table for whichever test runs next.
  ~MessageTable() override { SetDefaultMessages(); }
};

TEST_F(MessageTable, ExactlyTheListedNumbersHaveTextsInEachProgram) {
  for (TProgram program : {TProgram::Kelvane, TProgram::Tarnell}) {
    SetDefaultMessages(program);
    const std::set<int> expected = NumbersWithText(program);
    // All 256 values of a uint8_t are tried, so 0, 189, 191 to 197 and everything past the last
    // number must come back empty.
    for (int n = 0; n <= 255; ++n) {
      EXPECT_EQ(!MsgTextA(static_cast<uint8_t>(n)).empty(), expected.count(n) == 1)
          << "program " << static_cast<int>(program) << " number " << n;
    }
  }
  // The count is one past the highest number, not the number of texts: Kelvane ends at 202 and
  // counts 203, Tarnell ends at 218 and counts 219.
  EXPECT_EQ(foundation::MessageCount(TProgram::Kelvane), 203u);
  EXPECT_EQ(foundation::MessageCount(TProgram::Tarnell), 219u);
}

TEST_F(MessageTable, TextsAreByteExact) {
  SetDefaultMessages(TProgram::Kelvane);
  EXPECT_EQ(MsgTextA(1), "Password is not confirmed");
  EXPECT_EQ(MsgTextA(53), "Cannot open file \"%s\"");
  EXPECT_EQ(MsgTextA(56),
            "Cannot decrypt the ID store file (%s) contents.\r\n\r\n(Password mismatch?)");
  EXPECT_EQ(MsgTextA(87),
            "Failed to verify the message. PKCS#7 object has been parsed but it did not contain "
            "any signatures. ");
  EXPECT_NE(MsgTextA(144).find("authentication.  Depending"), std::string::npos);
  EXPECT_EQ(MsgTextA(134),
            "The specified private or secret key can't be wrapped because it has \"Unextractable\" "
            "attribute set.");
  const std::string initialise = MsgTextA(184);
  EXPECT_NE(initialise.find("built into the token). \r\n\r\nAre you sure you wish to initilise"),
            std::string::npos);
  EXPECT_EQ(MsgTextA(190), "The specified token could not be found");
  EXPECT_EQ(MsgTextA(201), "Change Private Key PIN");
  EXPECT_EQ(MsgTextA(202), "(Caps)");
  EXPECT_EQ(MsgText(63), u"Copy ID to Token");

  SetDefaultMessages(TProgram::Tarnell);
  // From 200 on, Tarnell's texts sit one number lower than Kelvane's: its 200 and 201 are
  // Kelvane's 201 and 202.
  EXPECT_EQ(MsgText(200), u"Change Private Key PIN");
  EXPECT_EQ(MsgText(201), u"(Caps)");
  EXPECT_EQ(MsgText(199), u"The Private Key PIN is incorrect.");
  EXPECT_EQ(MsgText(205), u"The specified PIN is incorrect.");
}

TEST_F(MessageTable, TheRunningProgramsTableIsKelvanes) {
  SetDefaultMessages(TProgram::Tarnell);
  SetDefaultMessages();  // this test program is linked as Kelvane
  // Kelvane has no text at 200, so the empty result shows that the Tarnell table set just before
  // was replaced.
  EXPECT_EQ(MsgText(200), u"");
  EXPECT_EQ(MsgText(202), u"(Caps)");
}

TEST_F(MessageTable, StoredTextsStayInsideTheTableAndDecodeFromTheAnsiCodePage) {
  SetDefaultMessages(TProgram::Kelvane);
  foundation::SetMsgText(35, "Entrez le PIN \xE9");  // 0xE9 is e acute in code page 1252
  EXPECT_EQ(MsgText(35), u"Entrez le PIN \u00E9");
  foundation::SetMsgText(210, "beyond");  // Kelvane's table ends at 202
  // A store outside the table is dropped and does not grow it, so 210 still reads empty.
  EXPECT_EQ(MsgTextA(210), "");
  SetDefaultMessages(TProgram::Kelvane);  // filled anew: the replaced text is gone
  EXPECT_EQ(MsgTextA(35), "Please enter current Token User PIN");
}

// Placeholders take the arguments in order whatever their letter, so in "%d of %d" the string
// lands in the first %d. Substituted text is not scanned again, so the %d inside the path stays
// literal, and %%, %x, %5d and a lone % are left as written.
TEST(FormatMsg, ReplacesOnlyPercentSAndPercentD) {
  struct Case {
    const char* format;
    std::string expected;
  };
  const Case cases[] = {
      {"Cannot open file \"%s\"", "Cannot open file \"/tmp/a %d.pfx\""},
      {"%d of %d", "/tmp/a %d.pfx of 42"},
      {"100%% %x %5d %", "100%% %x %5d %"},
      {"%s, %d and %s", "/tmp/a %d.pfx, 42 and %s"},  // no third argument: stays
      {"no placeholder", "no placeholder"},
      {"ends with %", "ends with %"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatMsg(c.format, {"/tmp/a %d.pfx", 42}), c.expected) << c.format;

  // Arguments may be signed, unsigned or 64-bit integers, and each prints in full decimal with its
  // sign.
  EXPECT_EQ(FormatMsg("%d/%d/%d", {-5, 4294967295u, int64_t{-9000000000}}),
            "-5/4294967295/-9000000000");
  EXPECT_EQ(FormatMsgW(u"%s (%d)", {u"\u0418\u043C\u044F", 7}), u"\u0418\u043C\u044F (7)");
}

// Formats taken from the table fill in the same way as literal ones, in both the narrow and the
// wide form.
TEST(FormatMsg, FillsTheTablesFormats) {
  SetDefaultMessages(TProgram::Kelvane);
  EXPECT_EQ(FormatMsg(MsgTextA(62), {"ann", "Ann's ID"}),
            "Are you sure to create an ID \"ann\" (Ann's ID)?\r\n\r\n(Once created, there is no "
            "way to delete an ID)");
  EXPECT_EQ(FormatMsg(MsgTextA(43), {31}),
            "Length of a Token Name should not exceed 31 characters");
  EXPECT_EQ(FormatMsgW(MsgText(52), {1024, 32768}), u"1024 of 32768");
}

}  // namespace
