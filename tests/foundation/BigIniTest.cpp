/*
 * Tests TBigIniFile against files written to temporary folders. Some cases check reading: section
 * headers, duplicate sections, odd lines, and how integers, strings and booleans parse. Others
 * check writing by comparing exact file bytes, inode, time stamp and mode. An unchanged file is
 * left untouched, while any change replaces the whole file through a new file renamed into place.
 * AfterEdit runs the write cases by scoping the object, so its destructor performs the save before
 * the file is read back.
 */
#include "foundation/BigIni.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

using namespace foundation;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// The object's current lines as GetStrings answers them; the read cases compare against this.
Lines StringsOf(TBigIniFile& ini) {
  Lines lines;
  ini.GetStrings(lines);
  return lines;
}

// Inode and modification time together show whether the file was replaced or rewritten in place.
struct TFileId {
  ino_t inode;
  timespec mtime;
};

TFileId IdOf(const std::string& path) {
  struct stat st {};
  // EXPECT instead of ASSERT because gtest's ASSERT macros only work in functions returning void;
  // a failed stat leaves st zeroed.
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return {st.st_ino, st.st_mtim};
}

// The file's bytes after opening it, acting on it and freeing the object.
std::string AfterEdit(const std::string& content, const std::function<void(TBigIniFile&)>& edit) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.INI";
  WriteFile(path, content);
  {
    // The inner scope ends before ReadFile, so the destructor's save is already in the file when
    // it is read.
    TBigIniFile ini(path);
    edit(ini);
  }
  return ReadFile(path);
}

// Each case pairs a file with the lines GetStrings answers, and each kept section ends with an
// empty line. In "brackets must close the line", "[S]x" is no header because text follows the
// bracket. It therefore falls before the first section and is dropped, while "[]" is a header with
// an empty name.
TEST(TBigIniFile, ReadsSectionsAsDesigned) {
  const struct {
    const char* what;
    std::string file;
    Lines strings;
  } kCases[] = {
      {"lines before the first section are dropped", "a=1\r\n[Main]\r\nx=1\r\n", {"[Main]", "x=1", ""}},
      {"header names are trimmed", "[ Main ]\nk=v\n[\x01Tab\t]\nt=1", {"[Main]", "k=v", "", "[Tab]", "t=1", ""}},
      {"a later duplicate is dropped with its lines", "[A]\nx=1\n[a]\ny=2\n[B]\nz=3\n",
       {"[A]", "x=1", "", "[B]", "z=3", ""}},
      {"empty and Ctrl-Z lines go, other lines stay as read", "[S]\r\n\r\n\x1a\r\n;note\r\n  k = v  \r\n",
       {"[S]", ";note", "  k = v  ", ""}},
      {"empty sections are not written", "[E]\n[F]\nf=1\n[G]\n", {"[F]", "f=1", ""}},
      {"brackets must close the line", "[S]x\n[]\nx=1\n", {"[]", "x=1", ""}},
      {"an empty file", "", {}},
  };
  // A fresh folder for each case, so no file from one case reaches the next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    WriteFile(tmp / "x.ini", c.file);
    TBigIniFile ini(tmp / "x.ini");
    EXPECT_EQ(StringsOf(ini), c.strings);
  }
}

TEST(TBigIniFile, ReadsValues) {
  TempDir tmp;
  // One section holding each integer form under test, plus lines with an empty value and with no
  // "=".
  WriteFile(tmp / "x.ini",
            "[Main]\nLngIndex=0X1F\nKey = 5\nneg=-12\nbad=12a\nbig=2147483648\nlow=-2147483648\n"
            "hex8=0xFFFFFFFF\nhex9=0x100000000\nsp= 7\nempty=\nnoeq\nyes=1\nno=0\n");
  TBigIniFile ini(tmp / "x.ini");
  const struct {
    const char* key;
    int value;
  } kIntegers[] = {{"LngIndex", 31}, {"Key", 99},  {"neg", -12}, {"bad", 99},  {"big", 99},  {"low", INT32_MIN},
                   {"hex8", -1},     {"hex9", 99}, {"sp", 7},    {"empty", 99}, {"noeq", 99}, {"missing", 99}};
  // "0X1F" reads as hex 31 and "0xFFFFFFFF" wraps to -1. "12a", "2147483648" and "0x100000000"
  // fail and give the default 99. " 7" still reads 7, but "Key = 5" gives 99 because the stored
  // name is "Key " with a blank.
  for (const auto& c : kIntegers) EXPECT_EQ(ini.ReadInteger("Main", c.key, 99), c.value) << c.key;
  // A missing section gives the default as well.
  EXPECT_EQ(ini.ReadInteger("Absent", "LngIndex", 4), 4);

  // Section and key compare ignoring letter case, the key and the section trimmed.
  EXPECT_EQ(ini.ReadString(" main ", " lngindex ", "d"), "0X1F");
  EXPECT_EQ(ini.ReadString("Main", "Key ", "d"), "d");  // the key is trimmed, the name "Key " is not
  EXPECT_EQ(ini.ReadString("Main", "empty", "d"), "");
  EXPECT_EQ(ini.ReadString("Main", "noeq", "d"), "d");
  EXPECT_TRUE(ini.ReadBool("Main", "yes", false));
  EXPECT_FALSE(ini.ReadBool("Main", "no", true));
  EXPECT_TRUE(ini.ReadBool("Main", "bad", true));

  // ReadSection lists the names of all 13 lines in file order, with an empty name for the line
  // lacking "="; ReadSectionValues lists the lines themselves.
  Lines names, values;
  ini.ReadSection("MAIN", names);
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names[1], "Key ");
  EXPECT_EQ(names[10], "");  // the line without "="
  ini.ReadSectionValues("main", values);
  ASSERT_EQ(values.size(), 13u);
  EXPECT_EQ(values[10], "noeq");
  // An absent section leaves the output list as it was, still 13 names, instead of clearing it.
  ini.ReadSection("Absent", names);
  EXPECT_EQ(names.size(), 13u);
}

TEST(TBigIniFile, SectionNamesCompareInTheAnsiCodePage) {
  // 0xC9 and 0xE9 are É and é in code page 1252.
  TempDir tmp;
  WriteFile(tmp / "x.ini", "[\xC9t\xE9]\nk=1\n");
  TBigIniFile ini(tmp / "x.ini");
  // The lookup matches with both accented letters and the ASCII ones in the other case, and the
  // key "K" finds "k".
  EXPECT_EQ(ini.ReadString("\xE9T\xC9", "K", "d"), "1");
}

// Writing values that are already stored marks nothing changed, including "1" under a section
// named "other" in other letters. The file therefore keeps its comment, blank lines and missing
// final newline, which a rewrite would drop.
TEST(TBigIniFile, AnUnchangedFileIsNotRewritten) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.INI";
  const std::string content = "; kept\n[Kelvane]\nLngIndex=3\n\n\n[Other]\nx=1";
  WriteFile(path, content);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // An old time stamp, so that any rewrite would show in it.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  const TFileId before = IdOf(path);
  {
    TBigIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Kelvane", "LngIndex", 0), 3);
    ini.WriteInteger("Kelvane", "LngIndex", 3);
    ini.WriteString("other", "x", "1");  // the same line in a section named in other letters
    ini.UpdateFile();
  }
  const TFileId after = IdOf(path);
  EXPECT_EQ(ReadFile(path), content);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
  EXPECT_EQ(testsupport::FileMode(path), 0644u);
}

// One changed value rewrites everything. The comment before the first section goes, line ends
// become CR LF, and the blank lines collapse to one after each section. The mode becomes 0600, the
// inode changes, and only one directory entry remains, so no temporary file is left.
TEST(TBigIniFile, AChangeRewritesTheWholeFileAtomically) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.INI";
  WriteFile(path, "; dropped\n[Kelvane]\nLngIndex=3\n\n\n[Other]\nx=1");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const TFileId before = IdOf(path);
  {
    TBigIniFile ini(path);
    ini.WriteInteger("Kelvane", "LngIndex", 2);
  }
  EXPECT_EQ(ReadFile(path), "[Kelvane]\r\nLngIndex=2\r\n\r\n[Other]\r\nx=1\r\n\r\n");
  EXPECT_EQ(testsupport::FileMode(path), 0600u);
  EXPECT_NE(IdOf(path).inode, before.inode);  // a new file renamed into place
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

// "0x2" is rewritten as "2" because the text differs even though the value matches. "lngindex"
// takes the name as written, "LngIndex". Because ReadInteger answered its default 7 for "Key",
// "Key = 5" stays and "Key=7" is appended. An empty key and value erase the named section. An
// erase of a missing section leaves even the LF line end.
TEST(TBigIniFile, WritesAsDesigned) {
  const struct {
    const char* what;
    std::string file;
    std::function<void(TBigIniFile&)> edit;
    std::string result;
  } kCases[] = {
      {"a missing section is added at the end", "[A]\nx=1\n",
       [](TBigIniFile& ini) { ini.WriteInteger("Kelvane", "LngIndex", 0); },
       "[A]\r\nx=1\r\n\r\n[Kelvane]\r\nLngIndex=0\r\n\r\n"},
      {"another written form of the same number", "[Kelvane]\nLngIndex=0x2\n",
       [](TBigIniFile& ini) { ini.WriteInteger("Kelvane", "LngIndex", ini.ReadInteger("Kelvane", "LngIndex", 0)); },
       "[Kelvane]\r\nLngIndex=2\r\n\r\n"},
      {"another letter case of the key", "[Kelvane]\nlngindex=2\n",
       [](TBigIniFile& ini) { ini.WriteInteger("Kelvane", "LngIndex", 2); }, "[Kelvane]\r\nLngIndex=2\r\n\r\n"},
      {"blanks around = make another key", "[S]\nKey = 5\n",
       [](TBigIniFile& ini) { ini.WriteInteger("S", "Key", ini.ReadInteger("S", "Key", 7)); },
       "[S]\r\nKey = 5\r\nKey=7\r\n\r\n"},
      {"a duplicate section goes", "[A]\nx=1\n[a]\ny=2\n", [](TBigIniFile& ini) { ini.WriteBool("A", "b", true); },
       "[A]\r\nx=1\r\nb=1\r\n\r\n"},
      {"an erased last section goes", "[A]\nx=1\n[B]\ny=2\n", [](TBigIniFile& ini) { ini.EraseSection("B"); },
       "[A]\r\nx=1\r\n\r\n"},
      {"no key but a section erases it", "[A]\nx=1\n[B]\ny=2\n", [](TBigIniFile& ini) { ini.WriteString("a", "", ""); },
       "[B]\r\ny=2\r\n\r\n"},
      {"a section name with blanks is found again", "",
       [](TBigIniFile& ini) {
         // " B " is trimmed to "B" on write, and the second write finds that section again instead
         // of adding another.
         ini.WriteString(" B ", "k", "1");
         ini.WriteString(" B ", "k", "2");
         EXPECT_EQ(ini.ReadString(" B ", "k", "d"), "2");
       },
       "[B]\r\nk=2\r\n\r\n"},
      {"erasing a missing section changes nothing", "[A]\nx=1", [](TBigIniFile& ini) { ini.EraseSection("Z"); },
       "[A]\nx=1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AfterEdit(c.file, c.edit), c.result);
  }
}

// The write stays in memory until an empty section, key and value are written, which saves at once
// and creates the file with mode 0600.
TEST(TBigIniFile, NothingGivenWritesAtOnce) {
  TempDir tmp;
  const std::string path = tmp / "x.ini";
  TBigIniFile ini(path);  // a missing file reads as empty
  EXPECT_EQ(StringsOf(ini), Lines{});
  ini.WriteString("S", "k", "v");
  EXPECT_FALSE(testsupport::FileExists(path));
  ini.WriteString("", "", "");
  EXPECT_EQ(ReadFile(path), "[S]\r\nk=v\r\n\r\n");
  EXPECT_EQ(testsupport::FileMode(path), 0600u);
}

// A fifo and a directory both read as no lines instead of failing or hanging.
TEST(TBigIniFile, AFileThatIsNoRegularFileReadsAsEmpty) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo.ini").c_str(), 0600), 0);  // opening it must not block
  ASSERT_TRUE(std::filesystem::create_directory(tmp / "dir.ini"));
  for (const char* name : {"fifo.ini", "dir.ini"}) {
    TBigIniFile ini(tmp / name);
    EXPECT_EQ(StringsOf(ini), Lines{}) << name;
  }
}

// With an empty name, reads and writes work in memory, and the destructor creates nothing in the
// current folder.
TEST(TBigIniFile, WithoutAFileNameNothingIsWritten) {
  TempDir tmp;
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  {
    TBigIniFile ini("");
    ini.WriteString("S", "k", "v");
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "v");
  }
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 0);
}

// ScopedFileSizeLimit(8) makes the rewrite fail part-way; the old bytes stay and only one
// directory entry remains, so the partial new file is gone.
TEST(TBigIniFile, AFailedWriteLeavesTheOldFile) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.INI";
  WriteFile(path, "[Kelvane]\nLngIndex=1\n");
  {
    TBigIniFile ini(path);
    ini.WriteInteger("Kelvane", "LngIndex", 2);
    testsupport::ScopedFileSizeLimit limit(8);  // the rewrite cannot be written whole
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadFile(path), "[Kelvane]\nLngIndex=1\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

}  // namespace
