/*
 * Tests reading .LNG language files built byte by byte with the lngfile helpers. ReadLanguageBlock
 * is exercised on bytes in memory and LoadLanguageFrom on real files, which installs a block's
 * messages and form entries. The cases cover where the signature may stand, which block of a
 * language counts, the message id range and list end, damaged or cut files, the block size limit,
 * special files, and the font charset of each language. The fixture restores the built-in messages
 * around each test, so every failed load can be checked against kBuiltIn35 and kBuiltIn53.
 */
#include "foundation/Language.h"

#include "foundation/Messages.h"
#include "platform/Paths.h"
#include "tests/support/LngFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <span>
#include <string>

namespace {

using foundation::TLanguageBlock;
using foundation::TLngReadResult;
using namespace lngfile;

// The built-in texts of messages 35 and 53 that SetDefaultMessages puts in place.
const std::string kBuiltIn35 = "Please enter current Token User PIN";
const std::string kBuiltIn53 = "Cannot open file \"%s\"";

// Views the string's bytes as a span, as ReadLanguageBlock takes them.
TLngReadResult Read(const std::string& file, uint32_t langId, TLanguageBlock& block) {
  return foundation::ReadLanguageBlock(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), langId, block);
}

TLngReadResult Read(const std::string& file, uint32_t langId = 0) {
  TLanguageBlock block;
  return Read(file, langId, block);
}

// An English block with one form entry and two messages, after a Russian block.
std::string ValidFile() {
  const std::string form =
      Form("PinDlg", "Enter PIN",
           {Component("bOK", 3, {"", "OK|fe020400"}), Component("lPrompt", 1, {"nograb", "PIN:"})});
  // The wanted block (id 0) follows a block of id 1, and bytes follow its Content inside the same
  // block, so the read has to skip one block and tolerate trailing bytes.
  return File({Block(1, Content({}, Messages({{35, "russian"}}))),
               Block(0, Content({form}, Messages({{35, "Your PIN, please"}, {53, "No file %s"}})) +
                            U32(0xFFFFFFFF) + U32(8) + "trailer")});
}

class LanguageFile : public ::testing::Test {
 protected:
  // Every test starts from the built-in messages whatever an earlier test loaded.
  LanguageFile() { foundation::SetDefaultMessages(); }
  ~LanguageFile() override {
    foundation::SetDefaultMessages();
    foundation::LoadLanguageFrom("", foundation::plEnglish);  // drops the form entries
  }

  std::string Write(const std::string& bytes) {
    testsupport::WriteFile(path_, bytes);
    return path_;
  }

  testsupport::TempDir tmp_;
  // tmp_ is declared before path_, so it is built first and path_ can be formed from it.
  std::string path_ = tmp_ / "kelvane.LNG";
};

TEST_F(LanguageFile, TheLanguagesBlockReplacesMessagesAndKeepsItsFormEntries) {
  // Messages 35 and 53 come from the file, while message 1, which the block does not carry, keeps
  // its built-in text.
  ASSERT_TRUE(foundation::LoadLanguageFrom(Write(ValidFile()), foundation::plEnglish));
  EXPECT_EQ(foundation::MsgTextA(35), "Your PIN, please");
  EXPECT_EQ(foundation::MsgTextA(53), "No file %s");
  EXPECT_EQ(foundation::MsgTextA(1), "Password is not confirmed");
  EXPECT_EQ(foundation::CurrentLanguageId(), 0);
  EXPECT_EQ(foundation::LanguageFileName(), path_);

  const auto& forms = foundation::FormEntries();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].prefix, "PinDlg");
  EXPECT_EQ(forms[0].caption, "Enter PIN");
  ASSERT_EQ(forms[0].entries.size(), 2u);
  EXPECT_EQ(forms[0].entries[1].name, "lPrompt");
  EXPECT_EQ(forms[0].entries[1].kind, 1);
  EXPECT_EQ(forms[0].entries[1].strings, (std::vector<std::string>{"nograb", "PIN:"}));

  // The next load drops the form entries first; a language that is not there leaves
  // the messages as they are.
  EXPECT_FALSE(foundation::LoadLanguageFrom(path_, foundation::plGerman));
  EXPECT_TRUE(foundation::FormEntries().empty());
  EXPECT_EQ(foundation::MsgTextA(35), "Your PIN, please");
  EXPECT_EQ(foundation::CurrentLanguageId(), 0);
}

// The signature is accepted where the test name says, at 512 and 1024, and refused at 100 and
// 1023.
TEST_F(LanguageFile, SignatureStandsOnlyAtMultiplesOf512) {
  const std::string block = Block(0, Content({}, Messages({{35, "x"}})));
  EXPECT_EQ(Read(File({block}, 1024)), TLngReadResult::Found);
  EXPECT_EQ(Read(File({block}, 512)), TLngReadResult::Found);
  EXPECT_EQ(Read(File({block}, 100)), TLngReadResult::NoSignature);
  EXPECT_EQ(Read(File({block}, 1023)), TLngReadResult::NoSignature);
  EXPECT_EQ(Read(""), TLngReadResult::NoSignature);
  // An eight-byte text that is not kSignature is refused like an empty file.
  EXPECT_EQ(Read("FBPRPBP\r"), TLngReadResult::NoSignature);
  // The signature alone: no blocks, so no language.
  EXPECT_EQ(Read(kSignature), TLngReadResult::NotFound);
}

// The block of id 7 holds junk but is never parsed because its id is not wanted; of the two id 0
// blocks, only the first is read.
TEST_F(LanguageFile, OtherLanguagesAreSkippedAndTheFirstBlockOfTheLanguageCounts) {
  const std::string file =
      File({Block(5, Content({}, Messages({{35, "five"}}))), Block(7, "not a block content at all"),
            Block(0, Content({}, Messages({{35, "first"}}))),
            Block(0, Content({}, Messages({{35, "second"}})))});
  TLanguageBlock block;
  ASSERT_EQ(Read(file, 0, block), TLngReadResult::Found);
  ASSERT_EQ(block.messages.size(), 1u);
  EXPECT_EQ(block.messages[0].second, "first");
  EXPECT_EQ(Read(file, 5, block), TLngReadResult::Found);
  EXPECT_EQ(block.messages[0].second, "five");
  // No block carries id 9, so the answer is NotFound.
  EXPECT_EQ(Read(file, 9), TLngReadResult::NotFound);
}

// Ids 0, 203 and 0xFFFE are dropped and the rest stay in file order, not sorted; message 0 then
// reads as an empty text.
TEST_F(LanguageFile, MessageRecordsOutsideOneTo202AreSkipped) {
  const std::string content = Content(
      {},
      Messages(
          {{0, "zero"}, {1, "one"}, {203, "beyond"}, {0xFFFE, "far"}, {202, "caps"}, {35, "pin"}}));
  const std::string file = File({Block(0, content)});
  TLanguageBlock block;
  ASSERT_EQ(Read(file, 0, block), TLngReadResult::Found);
  EXPECT_EQ(block.messages,
            (std::vector<std::pair<uint8_t, std::string>>{{1, "one"}, {202, "caps"}, {35, "pin"}}));

  ASSERT_TRUE(foundation::LoadLanguageFrom(Write(file), 0));
  EXPECT_EQ(foundation::MsgTextA(0), "");
  EXPECT_EQ(foundation::MsgTextA(1), "one");
  EXPECT_EQ(foundation::MsgTextA(202), "caps");
  EXPECT_EQ(foundation::MsgTextA(35), "pin");
}

// The leading U32 is a count N, and the read stops at the 0xFFFF mark or after N + 1 records. With
// N = 1 and no mark, r1 and r2 are read and r3 is left, while N = 0xFFFFFFFF still stops at the
// mark after r1.
TEST_F(LanguageFile, MessageListEndsAtTheEndMarkOrAfterNPlusOneRecords) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::pair<uint8_t, std::string>> expected;
  };
  const std::string r1 = U16(1) + Str16("a"), r2 = U16(2) + Str16("b"), r3 = U16(3) + Str16("c");
  const Case cases[] = {
      {"end mark first", U32(2) + U16(0xFFFF) + r1, {}},
      {"records after the end mark", U32(3) + r1 + U16(0xFFFF) + r2 + r3, {{1, "a"}}},
      {"N + 1 records without an end mark", U32(1) + r1 + r2 + r3, {{1, "a"}, {2, "b"}}},
      {"N of 4 billion, ended by the mark", U32(0xFFFFFFFF) + r1 + U16(0xFFFF), {{1, "a"}}},
      {"an empty text", U32(1) + U16(5) + Str16("") + U16(0xFFFF), {{5, ""}}},
  };
  for (const Case& c : cases) {
    TLanguageBlock block;
    ASSERT_EQ(Read(File({Block(0, Content({}, c.list))}), 0, block), TLngReadResult::Found)
        << c.what;
    EXPECT_EQ(block.messages, c.expected) << c.what;
  }
}

// Each file answers Damaged, and the load keeps the built-in text of message 35 with no form
// entries, even where good records came first. A damaged file changes nothing.
TEST_F(LanguageFile, DamagedFilesEndTheReadWithTheBuiltInTextsKept) {
  const std::string good = Content({}, Messages({{35, "changed"}}));
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"4 billion form entries", File({Block(0, U32(0xFFFFFFFF) + Messages({{35, "changed"}}))})},
      {"4 billion component entries",
       File({Block(0, U32(1) + Str16("F") + Str16("c") + U32(0xFFFFFFFF) + Messages({}))})},
      {"4 billion strings",
       File({Block(0, Content({Form("F", "c", {Str16("b") + U8(2) + U32(0xFFFFFFFF)})},
                              Messages({{35, "changed"}})))})},
      {"N of 4 billion without an end mark",
       File({Block(0, U32(0) + U32(0xFFFFFFFF) + U16(35) + Str16("changed"))})},
      {"a text longer than its block",
       File({Block(0, U32(0) + U32(1) + U16(35) + U16(500) + "ab")})},
      {"no message list", File({Block(0, U32(0))})},
      {"block length 0", File({U32(0) + U32(0) + good})},
      {"block length 3", File({U32(1) + U32(3) + Block(0, good)})},
      {"block length beyond the file", File({U32(1) + U32(0xFFFFFFFF) + Block(0, good)})},
      {"a header cut short after another block", File({Block(1, good), U32(0) + U16(4)})},
      {"a message list running into the next block",
       File({U32(0) + U32(4 + 4 + 4) + U32(0) + U32(1), U16(35) + Str16("changed") + U16(0xFFFF)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), TLngReadResult::Damaged) << c.what;
    EXPECT_FALSE(foundation::LoadLanguageFrom(Write(c.file), 0)) << c.what;
    EXPECT_EQ(foundation::MsgTextA(35), kBuiltIn35) << c.what;
    EXPECT_TRUE(foundation::FormEntries().empty()) << c.what;
  }
}

// No prefix of ValidFile, from 0 bytes to one byte short, is found or changes any text; the whole
// file then loads, so the prefixes failed only for being cut.
TEST_F(LanguageFile, AFileCutAtAnyByteIsNotUsed) {
  const std::string file = ValidFile();
  for (size_t size = 0; size < file.size(); ++size) {
    const std::string cut = file.substr(0, size);
    EXPECT_NE(Read(cut), TLngReadResult::Found) << size;
    EXPECT_FALSE(foundation::LoadLanguageFrom(Write(cut), 0)) << size;
    EXPECT_EQ(foundation::MsgTextA(35), kBuiltIn35) << size;
    EXPECT_EQ(foundation::MsgTextA(53), kBuiltIn53) << size;
    EXPECT_TRUE(foundation::FormEntries().empty()) << size;
  }
  EXPECT_TRUE(foundation::LoadLanguageFrom(Write(file), 0));
}

// The limit is inclusive: content of exactly kMaxLanguageBlockSize bytes reads, one byte more is
// Damaged.
TEST_F(LanguageFile, ABlockAboveTheLimitIsNotRead) {
  const std::string list = Messages({{35, "changed"}});
  std::string content = Content({}, list);
  content.resize(foundation::kMaxLanguageBlockSize + 1, '\0');  // trailer bytes
  EXPECT_EQ(Read(File({Block(0, content)})), TLngReadResult::Damaged);
  content.resize(foundation::kMaxLanguageBlockSize);
  EXPECT_EQ(Read(File({Block(0, content)})), TLngReadResult::Found);
}

TEST_F(LanguageFile, ManyTinyBlocksAreWalkedQuickly) {
  // 8 MiB of empty foreign blocks before the wanted one, read from a real file.
  std::string blocks;
  // 1 << 20 empty blocks of 8 bytes each make the 8 MiB.
  for (int i = 0; i < (1 << 20); ++i) blocks += Block(3, "");
  const std::string file = File({blocks, Block(0, Content({}, Messages({{35, "changed"}})))});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(foundation::LoadLanguageFrom(Write(file), 0));
  // A generous time bound, so a walk over the blocks that is far slower than one pass fails the
  // test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(foundation::MsgTextA(35), "changed");
}

// A missing file, an empty name, a directory and a fifo all fail the load, and the built-in text
// stays.
TEST_F(LanguageFile, MissingUnreadableOrSpecialFilesAreNoLanguage) {
  EXPECT_FALSE(foundation::LoadLanguageFrom(tmp_ / "missing.LNG", 0));
  EXPECT_FALSE(foundation::LoadLanguageFrom("", 0));
  EXPECT_FALSE(foundation::LoadLanguageFrom(tmp_.path(), 0));  // a directory
  ASSERT_EQ(::mkfifo((tmp_ / "fifo.LNG").c_str(), 0600), 0);
  EXPECT_FALSE(foundation::LoadLanguageFrom(tmp_ / "fifo.LNG", 0));  // must not wait for a writer
  EXPECT_EQ(foundation::MsgTextA(35), kBuiltIn35);
}

TEST_F(LanguageFile, FormFontCharsetFollowsTheCurrentLanguage) {
  const std::string file =
      File({Block(1, Content({}, Messages({}))), Block(7, Content({}, Messages({})))});
  ASSERT_TRUE(foundation::LoadLanguageFrom(Write(file), foundation::plRussian));
  // After the Russian load the charset is 204, and the failed loads below keep it; the Polish load
  // changes it to 238.
  EXPECT_EQ(foundation::FormFontCharset(), 204);
  // Without a signature nothing changes; a missing language keeps the current one.
  EXPECT_FALSE(foundation::LoadLanguageFrom(Write("no signature here"), foundation::plPolish));
  EXPECT_EQ(foundation::FormFontCharset(), 204);
  EXPECT_FALSE(foundation::LoadLanguageFrom(Write(file), foundation::plGerman));
  EXPECT_EQ(foundation::CurrentLanguageId(), foundation::plRussian);
  EXPECT_EQ(foundation::FormFontCharset(), 204);
  ASSERT_TRUE(foundation::LoadLanguageFrom(path_, foundation::plPolish));
  EXPECT_EQ(foundation::FormFontCharset(), 238);

  // Pairs of language id and charset from LanguageCharset; e.g. ids -1 and 0 both give 1, ids 1
  // and 22 give 204, id 17 gives 186.
  const std::pair<int, int> charsets[] = {
      {-1, 1},   {0, 1},    {1, 204}, {5, 204}, {6, 204}, {22, 204}, {3, 238},
      {14, 238}, {15, 238}, {8, 0},   {13, 0},  {16, 0},  {19, 0},   {20, 0},
      {23, 0},   {17, 186}, {18, 1},  {21, 1},  {25, 1},  {39, 1},   {40, 1}};
  for (const auto& [id, charset] : charsets)
    EXPECT_EQ(foundation::LanguageCharset(id), charset) << id;
}

TEST_F(LanguageFile, LanguageFileNameIsTheProgramsPathWithLng) {
  const std::string exe = platform::ProgramFilePath();
  ASSERT_FALSE(exe.empty());
  // The base name is the program path plus ".", and the language file name adds "LNG" after it.
  EXPECT_EQ(foundation::GetExeBaseName(), exe + ".");  // the test program has no extension
  EXPECT_EQ(foundation::GetLanguageFileName(), exe + ".LNG");
}

}  // namespace
