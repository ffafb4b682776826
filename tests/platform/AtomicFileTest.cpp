#include "platform/AtomicFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

using platform::ReplaceFileAtomically;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

long EntriesIn(const std::string& dir) {
  return std::distance(std::filesystem::directory_iterator(dir), {});
}

TEST(ReplaceFileAtomically, CreatesAndReplacesPrivateFiles) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.PFX";
  ASSERT_EQ(ReplaceFileAtomically(path, "first", 5), 0);
  EXPECT_EQ(ReadFile(path), "first");
  EXPECT_EQ(testsupport::FileMode(path), 0600u);

  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const ino_t before = InodeOf(path);
  const std::string big(200000, '\xA5');
  ASSERT_EQ(ReplaceFileAtomically(path, big.data(), big.size()), 0);
  EXPECT_EQ(ReadFile(path), big);
  EXPECT_EQ(testsupport::FileMode(path), 0600u);
  EXPECT_NE(InodeOf(path), before);

  ASSERT_EQ(ReplaceFileAtomically(path, nullptr, 0), 0);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(EntriesIn(tmp.path()), 1);
}

TEST(ReplaceFileAtomically, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.INI";
  WriteFile(path, "old");

  // A folder in place of the file: the rename fails after the temporary file exists.
  ASSERT_TRUE(std::filesystem::create_directory(tmp / "dir"));
  EXPECT_EQ(ReplaceFileAtomically(tmp / "dir", "new", 3), EISDIR);
  EXPECT_EQ(ReplaceFileAtomically(tmp / "missing/x", "new", 3), ENOENT);
  EXPECT_EQ(ReplaceFileAtomically(tmp / "dir/", "new", 3), EISDIR);
  EXPECT_EQ(EntriesIn(tmp.path()), 2);

  {
    testsupport::ScopedFileSizeLimit limit(2);  // the write itself fails
    EXPECT_EQ(ReplaceFileAtomically(path, "new", 3), EFBIG);
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(EntriesIn(tmp.path()), 2);

  if (::geteuid() == 0) GTEST_SKIP() << "root may write every folder";
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0500), 0);
  EXPECT_EQ(ReplaceFileAtomically(path, "new", 3), EACCES);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(EntriesIn(tmp.path()), 2);
}

}  // namespace
