/*
 * Table-driven tests for the string, number, path and encoding helpers in foundation/Utils.h, for
 * TUnicodeException's narrow and wide messages, and for InterlockedFreeAndNil under contention.
 * Several cases depend on the test environment's ANSI code page being 1252. The directory tests
 * create real files and folders in a TempDir from the test support library. Each row pairs an
 * input with its expected output and streams the input into the failure message, so a failing row
 * names itself.
 */
#include "foundation/Utils.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace foundation;

TEST(Utils, HexStrToInt) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // HexStrToInt returns -1 for empty text, any non-hex character, a prefix or blank, or more than
  // eight significant digits. An eight-digit value with its top bit set comes back as a negative
  // int32, as 80000000 shows, and FFFFFFFF's bit pattern is -1 as well.
  const Case cases[] = {
      {"", -1},
      {"0", 0},
      {"A", 10},
      {"00000000000A", 10},  // leading zeros do not count against the 8 digits
      {"7fffffff", 0x7FFFFFFF},
      {"12345678", 0x12345678},
      {"123456789", -1},     // nine significant digits
      {"FFFFFFFF", -1},      // the 32-bit value
      {"80000000", INT32_MIN},
      {"1G", -1},
      {"0x10", -1},
      {" 1", -1},
      {"000", 0},
      {"aBcD", 0xABCD},
  };
  for (const Case& c : cases) EXPECT_EQ(HexStrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(Utils, HexPairToByteAndWordToHex4) {
  // HexPairToByte computes high * 16 + low, so 'F','e' gives 15 * 16 + 14 = 0xFE, and a non-hex
  // digit adds 0: 'G','1' gives 0 * 16 + 1.
  EXPECT_EQ(HexPairToByte('F', 'e'), 0xFE);
  EXPECT_EQ(HexPairToByte('0', '9'), 0x09);
  EXPECT_EQ(HexPairToByte('G', '1'), 0x01);  // a bad digit counts as 0
  EXPECT_EQ(HexPairToByte('1', '\xFF'), 0x10);
  // WordToHex4 always pads to four upper-case digits, so 0xABC becomes "0ABC".
  EXPECT_EQ(WordToHex4(0), "0000");
  EXPECT_EQ(WordToHex4(0x906E), "906E");
  EXPECT_EQ(WordToHex4(0xABC), "0ABC");
}

TEST(Utils, IntToStrThousands) {
  struct Case {
    int value;
    const char* text;
  };
  // Commas are placed every three digits from the right, and the INT32_MIN row checks that the
  // most negative value, whose magnitude does not fit in an int, is still formatted in full.
  const Case cases[] = {
      {0, "0"},           {999, "999"},          {1000, "1,000"},
      {12345, "12,345"},  {1000000, "1,000,000"}, {2147483647, "2,147,483,647"},
      {-1234, "-1,234"},  {INT32_MIN, "-2,147,483,648"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToStrThousands(c.value), c.text) << c.value;
  EXPECT_EQ(UIntToStrThousands(0), "0");
  EXPECT_EQ(UIntToStrThousands(4294967296ULL), "4,294,967,296");
  EXPECT_EQ(UIntToStrThousands(UINT64_MAX), "18,446,744,073,709,551,615");
}

TEST(Utils, JoinPath) {
  // A '/' is inserted only when the folder is non-empty and does not already end in one.
  EXPECT_EQ(JoinPath("", "name"), "name");
  EXPECT_EQ(JoinPath("/", "name"), "/name");
  EXPECT_EQ(JoinPath("/home/ann/", "name"), "/home/ann/name");
  EXPECT_EQ(JoinPath("/home/ann", "name"), "/home/ann/name");
}

TEST(Utils, StrReplaceAll) {
  struct Case {
    const char* find;
    const char* replacement;
    const char* input;
    const char* output;
    bool replaced;
  };
  // StrReplaceAll scans left to right and resumes after each replacement, so "a" to "aa" cannot
  // loop. It returns true only when at least one match was replaced, and an empty find string
  // replaces nothing.
  const Case cases[] = {
      {"a", "aa", "banana", "baanaanaa", true},  // inserted text is not searched again
      {"an", "AN", "banana", "bANANa", true},    // same length: in place
      {"ana", "", "banana", "bna", true},        // matches do not overlap
      {"x", "y", "banana", "banana", false},
      {"", "y", "banana", "banana", false},
      {"a", "b", "", "", false},
      {"na", "NA", "banana", "baNANA", true},
  };
  for (const Case& c : cases) {
    std::string s = c.input;
    EXPECT_EQ(StrReplaceAll(c.find, c.replacement, s), c.replaced) << c.input;
    EXPECT_EQ(s, c.output);
  }
}

TEST(Utils, CopyFromAndXorBuffer) {
  // Positions are 1-based, so 3 starts at 'c'. Position 0 acts like 1, and a position past the end
  // gives "".
  EXPECT_EQ(CopyFrom("abcdef", 1), "abcdef");
  EXPECT_EQ(CopyFrom("abcdef", 3), "cdef");
  EXPECT_EQ(CopyFrom("abcdef", 6), "f");
  EXPECT_EQ(CopyFrom("abcdef", 7), "");
  EXPECT_EQ(CopyFrom("abcdef", 0), "abcdef");

  unsigned char buf[4] = {0x00, 0x0F, 0xF0, 0xFF};
  // Only the first len bytes are XORed: 0x0F ^ 0xFF = 0xF0, and buf[3] is left alone.
  XorBuffer(buf, 0xFF, 3);
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_EQ(buf[1], 0xF0);
  EXPECT_EQ(buf[2], 0x0F);
  EXPECT_EQ(buf[3], 0xFF);  // beyond len
  // A key of 0 and a negative length must both leave the buffer as it was.
  XorBuffer(buf, 0, 4);
  XorBuffer(buf, 0x55, -1);
  EXPECT_EQ(buf[0], 0xFF);
}

TEST(Utils, WideAndByteStrings) {
  // Each UTF-16 unit is written low byte first, so U+0416 becomes 0x16 then 0x04.
  EXPECT_EQ(WideToBytes(u"A\u0416"), std::string("A\0\x16\x04", 4));
  EXPECT_EQ(BytesToWide(std::string("A\0\x16\x04", 4)), u"A\u0416");
  EXPECT_EQ(BytesToWide("abcde").size(), 2u);  // the odd last byte is dropped
  EXPECT_EQ(WideToBytes(u""), "");
}

// The test's environment sets the ANSI code page to 1252.
TEST(Utils, CodePageConversions) {
  EXPECT_EQ(WideToCodePage(u"\u00E9\u20AC", 1200), "\xE9\x80");  // 1200: the ANSI page
  EXPECT_EQ(WideToCodePage(u"\u00E9\u20AC", 0), "\xE9\x80");
  EXPECT_EQ(WideToCodePage(u"\u00E9", 65001), "\xC3\xA9");
  EXPECT_EQ(WideToCodePage(u"\u0416", 1251), "\xC6");
  // A character the target page cannot hold becomes '?'.
  EXPECT_EQ(WideToCodePage(u"\u0416", 1252), "?");
  EXPECT_EQ(CodePageToWide("\xC6", 1251), u"\u0416");
  EXPECT_EQ(CodePageToWide("\xC3\xA9", 65001), u"\u00E9");
  EXPECT_EQ(CodePageToWide("\xE9", 0), u"\u00E9");
  EXPECT_EQ(WideToCodePage(u"", 1252), "");
  EXPECT_EQ(CodePageToWide("abc", 4242), u"");  // a page that cannot be converted
  EXPECT_EQ(CharsetToCodePage(204), 1251);
  EXPECT_EQ(CharsetToCodePage(0), 1252);
  EXPECT_EQ(CharsetToCodePage(255), 1);
  EXPECT_EQ(CharsetToCodePage(1), 0);
}

TEST(Utils, TrimAndAnsiSameText) {
  // Only the ends are trimmed; the blank between a and b stays.
  EXPECT_EQ(Trim(" \t\x01 a b \r\n"), "a b");
  EXPECT_EQ(Trim("\x1f"), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // only bytes up to the blank count
  EXPECT_EQ(Trim(u" \t\x01 a b \r\n"), u"a b");
  EXPECT_EQ(Trim(u"\u00A0x\u3000"), u"\u00A0x\u3000");  // only characters up to the blank count
  // The comparison ignores case under the 1252 page, accented letters included, but the lengths
  // must match, as the trailing-blank row shows.
  EXPECT_TRUE(AnsiSameText("Kelvane", "kELVANE"));
  EXPECT_TRUE(AnsiSameText("\xC9t\xE9", "\xE9T\xC9"));  // \u00C9t\u00E9 in code page 1252
  EXPECT_TRUE(AnsiSameText("\x8A", "\x9A"));              // \u0160 and \u0161
  EXPECT_FALSE(AnsiSameText("Kelvane", "Kelvane "));
  EXPECT_FALSE(AnsiSameText("a", "b"));
  EXPECT_TRUE(AnsiSameText("", ""));
}

TEST(Utils, DirectoryState) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "file", "x");
  struct Case {
    std::string path;
    int state;
  };
  // DirectoryState gives 1 for an existing folder and 0 for a missing entry whose parent folder
  // exists. It gives -1 for a file or for anything under a missing folder or a file.
  const Case cases[] = {
      {"/", 1},
      {tmp.path(), 1},
      {tmp.path() + "/", 1},           // one trailing separator is dropped
      {tmp / "file", -1},              // a file
      {tmp / "missing", 0},            // missing, in an existing folder
      {tmp / "missing/deeper", -1},    // under a missing folder
      {tmp / "file/deeper", -1},       // under a file
      {tmp / "missing/../file", -1},   // resolved lexically, like a full-path expansion
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryState(c.path), c.state) << c.path;
}

TEST(Utils, DirectoryStateOfRelativePaths) {
  testsupport::TempDir tmp;
  ASSERT_EQ(::mkdir((tmp / "sub").c_str(), 0700), 0);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // Relative paths resolve against the current folder, so the test moves into tmp and then moves
  // back, leaving later tests in the original folder.
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  EXPECT_EQ(DirectoryState("sub"), 1);
  EXPECT_EQ(DirectoryState("nothing"), 0);
  EXPECT_EQ(DirectoryState(""), 1);  // the current folder
  ASSERT_EQ(::chdir(old), 0);
}

TEST(Utils, ProductNameIsTheBuildConstant) { EXPECT_EQ(GetProductName(), u"Kelvane"); }

TEST(Utils, UnicodeException) {
  // A narrow message fills what() and leaves WideMessage empty. A wide message is kept as given,
  // and what() holds its ANSI rendering with '?' for characters the page lacks.
  TUnicodeException narrow(std::string("Please install the token drivers."));
  EXPECT_STREQ(narrow.what(), "Please install the token drivers.");
  EXPECT_TRUE(narrow.WideMessage().empty());
  TUnicodeException wide(std::u16string(u"caf\u00E9 \u0416"));
  EXPECT_EQ(wide.WideMessage(), u"caf\u00E9 \u0416");
  EXPECT_STREQ(wide.what(), "caf\xE9 ?");  // the 8-bit message is in the ANSI page
}

TEST(Utils, InterlockedFreeAndNilFreesOnceAcrossThreads) {
  struct Counted {
    explicit Counted(std::atomic<int>* f) : frees(f) {}
    ~Counted() { ++*frees; }
    std::atomic<int>* frees;
  };
  // In each of fifty rounds, four threads race to free one owner. Exactly one destructor call per
  // round and a null owner afterwards show that only one thread took the pointer.
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> frees{0};
    TAtomicOwner<Counted> ref(std::make_unique<Counted>(&frees));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { InterlockedFreeAndNil(ref); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(frees.load(), 1);
  }
}

}  // namespace
