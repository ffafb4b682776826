#include "platform/AtomicFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

  // A folder that cannot be written; root may write every folder, so only others
  // see this case (the injected failures below run for everyone).
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0500), 0);
    EXPECT_EQ(ReplaceFileAtomically(path, "new", 3), EACCES);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(tmp.path()), 2);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0700), 0);
  }
}

// The file-system calls in the order they are made, with one of them failing on
// request; everything else goes to the system.
class RecordedCalls final : public platform::TAtomicFileCalls {
 public:
  std::vector<std::string> log;
  std::string failing;  // the name of the call that fails
  int failure = EIO;

  int MakeTemporary(std::string& pathTemplate) override {
    if (Fails("mkostemp")) return -1;
    const int fd = TAtomicFileCalls::MakeTemporary(pathTemplate);
    names_[fd] = "temp";
    temp = pathTemplate;
    return fd;
  }
  int Fchmod(int fd, mode_t mode) override {
    return Fails("fchmod " + names_[fd]) ? -1 : TAtomicFileCalls::Fchmod(fd, mode);
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    return Fails("write " + names_[fd]) ? -1 : TAtomicFileCalls::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    return Fails("fsync " + names_[fd]) ? -1 : TAtomicFileCalls::Fsync(fd);
  }
  int Close(int fd) override {
    log.push_back("close " + names_[fd]);
    return TAtomicFileCalls::Close(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails("rename") ? -1 : TAtomicFileCalls::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    log.push_back("unlink");
    return TAtomicFileCalls::Unlink(path);
  }
  int OpenFolder(const std::string& path) override {
    const int fd = TAtomicFileCalls::OpenFolder(path);
    log.push_back("open folder");
    names_[fd] = "folder";
    return fd;
  }

  std::string temp;

 private:
  bool Fails(const std::string& call) {
    log.push_back(call);
    if (call != failing) return false;
    errno = failure;
    return true;
  }

  std::map<int, std::string> names_;
  platform::ScopedAtomicFileCalls scope_{*this};
};

TEST(ReplaceFileAtomically, TheDataReachTheDiskBeforeTheRenameAndTheFolderAfterIt) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.PFX";
  RecordedCalls calls;
  ASSERT_EQ(ReplaceFileAtomically(path, "new", 3), 0);
  const std::vector<std::string> expected = {"mkostemp", "fchmod temp", "write temp", "fsync temp",
                                             "rename", "close temp", "open folder",
                                             "fsync folder", "close folder"};
  EXPECT_EQ(calls.log, expected);
  EXPECT_EQ(calls.temp.rfind(tmp / ".Kelvane.PFX.", 0), 0u) << calls.temp;
  EXPECT_EQ(ReadFile(path), "new");
}

// Every step that can fail before the rename (root cannot get around an injected
// failure): the error is the call's, the old file is unchanged, no temporary file stays.
TEST(ReplaceFileAtomically, AnInjectedFailureOfAnyStepLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* call;
    int error;
  };
  const Case cases[] = {{"mkostemp", EACCES}, {"fchmod temp", EPERM}, {"write temp", ENOSPC},
                        {"fsync temp", EIO},   {"rename", EACCES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TempDir tmp;
    const std::string path = tmp / "Kelvane.PFX";
    WriteFile(path, "old");
    RecordedCalls calls;
    calls.failing = c.call;
    calls.failure = c.error;
    EXPECT_EQ(ReplaceFileAtomically(path, "new", 3), c.error);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(tmp.path()), 1);
    // Nothing was renamed after a failed fsync.
    if (c.error == EIO) {
      EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), "rename"), 0);
    }
  }
}

TEST(ReplaceFileAtomically, ALinkIsWrittenThroughInItsTargetsFolder) {
  TempDir tmp;
  ASSERT_EQ(::mkdir((tmp / "data").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp / "synced").c_str(), 0700), 0);
  const std::string link = tmp / "data/Kelvane.PFX";
  const std::string target = tmp / "synced/store.p12";

  struct Case {
    const char* name;
    std::string linkText;
    bool targetExists;
  };
  const Case cases[] = {
      {"absolute link to an empty file", target, true},
      {"relative link", "../synced/store.p12", true},
      {"dangling link", target, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(link.c_str());
    ::unlink(target.c_str());
    if (c.targetExists) WriteFile(target, "");
    ASSERT_EQ(::symlink(c.linkText.c_str(), link.c_str()), 0);

    RecordedCalls calls;
    ASSERT_EQ(ReplaceFileAtomically(link, "new", 3), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(testsupport::FileMode(target), 0600u);
    // The temporary file was made beside the target, not beside the link.
    const std::filesystem::path temp(calls.temp);
    EXPECT_TRUE(std::filesystem::equivalent(temp.parent_path(), tmp / "synced")) << calls.temp;
    EXPECT_EQ(temp.filename().string().rfind(".store.p12.", 0), 0u) << calls.temp;
    EXPECT_EQ(EntriesIn(tmp / "data"), 1);
    EXPECT_EQ(EntriesIn(tmp / "synced"), 1);
  }

  // A chain of links is followed to its end; a loop is refused and writes nothing.
  const std::string second = tmp / "data/second";
  ASSERT_EQ(::symlink(link.c_str(), second.c_str()), 0);
  ASSERT_EQ(ReplaceFileAtomically(second, "chain", 5), 0);
  EXPECT_EQ(ReadFile(target), "chain");
  const std::string loop = tmp / "data/loop";
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  EXPECT_EQ(ReplaceFileAtomically(loop, "x", 1), ELOOP);
  EXPECT_EQ(EntriesIn(tmp / "data"), 3);
}

TEST(ReplaceFileAtomically, TemporaryFilesOfKilledReplacementsAreRemovedBeforeTheNextOne) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.PFX";
  WriteFile(path, "store");
  // Left by replacements killed before their rename: complete or torn copies.
  const std::vector<std::string> stale = {".Kelvane.PFX.a1B2c3", ".Kelvane.PFX.ZZZZZZ",
                                          ".Kelvane.PFX.000000"};
  for (const std::string& name : stale) WriteFile(tmp / name, "old secret contents");
  // Not ours or not of that exact pattern: kept.
  const std::vector<std::string> others = {".Kelvane.PFX.abc", ".Kelvane.PFX.abcdefg",
                                           ".Kelvane.PFX.abc-ef", "Kelvane.PFX.abcdef",
                                           ".Kelvane.INI.abcdef", ".Kelvane.PFX.abcdef.bak"};
  for (const std::string& name : others) WriteFile(tmp / name, "keep");
  ASSERT_EQ(::mkdir((tmp / ".Kelvane.PFX.folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(path.c_str(), (tmp / ".Kelvane.PFX.linked").c_str()), 0);
  // A replacement that is still running holds its temporary file locked.
  WriteFile(tmp / ".Kelvane.PFX.InUse1", "in progress");
  const int busy = ::open((tmp / ".Kelvane.PFX.InUse1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  // Another user's file of the pattern (only root can make one).
  const bool root = ::geteuid() == 0;
  if (root) {
    WriteFile(tmp / ".Kelvane.PFX.Other1", "not ours");
    ASSERT_EQ(::chown((tmp / ".Kelvane.PFX.Other1").c_str(), 65534, 65534), 0);
  }

  ASSERT_EQ(ReplaceFileAtomically(path, "new store", 9), 0);
  EXPECT_EQ(ReadFile(path), "new store");
  for (const std::string& name : stale) EXPECT_FALSE(testsupport::FileExists(tmp / name)) << name;
  for (const std::string& name : others) EXPECT_EQ(ReadFile(tmp / name), "keep") << name;
  EXPECT_TRUE(testsupport::FileExists(tmp / ".Kelvane.PFX.folder"));
  EXPECT_TRUE(testsupport::FileExists(tmp / ".Kelvane.PFX.linked"));
  EXPECT_EQ(ReadFile(path), "new store");  // not through the link either
  EXPECT_TRUE(testsupport::FileExists(tmp / ".Kelvane.PFX.InUse1"));
  if (root) {
    EXPECT_TRUE(testsupport::FileExists(tmp / ".Kelvane.PFX.Other1"));
  }
  ::close(busy);

  // Once the running replacement is gone, its file goes with the next one.
  ASSERT_EQ(ReplaceFileAtomically(path, "third", 5), 0);
  EXPECT_FALSE(testsupport::FileExists(tmp / ".Kelvane.PFX.InUse1"));
  EXPECT_EQ(ReadFile(path), "third");
}

}  // namespace
