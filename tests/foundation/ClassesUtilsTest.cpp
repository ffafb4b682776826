/*
 * Tests CreateDirTree, which makes a folder together with its missing parents and gives new
 * folders mode 0700. It also tests FailedDirectories, where each path that could not be made is
 * recorded. A path stays listed once however often it fails, and DoneClassesUtils empties the
 * list.
 */
#include "foundation/ClassesUtils.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace foundation;
using testsupport::TempDir;

// True only for an existing directory; stat follows symbolic links.
bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How many times path appears in the failure list, used to show a path is listed once or not at
// all.
size_t TimesFailed(const std::string& path) {
  const auto failed = FailedDirectories();
  return static_cast<size_t>(std::count(failed.begin(), failed.end(), path));
}

TEST(CreateDirTree, CreatesMissingParentsPrivately) {
  TempDir tmp;
  const std::string deep = tmp / "Roaming/Kelvane/x";
  // A trailing slash is accepted, and both the new parent and the leaf get mode 0700.
  EXPECT_TRUE(CreateDirTree(deep + "/"));
  EXPECT_TRUE(IsDir(deep));
  EXPECT_EQ(testsupport::FileMode(tmp / "Roaming"), 0700u);
  EXPECT_EQ(testsupport::FileMode(deep), 0700u);
  // Existing folders, relative paths with "." and "..", and the root.
  EXPECT_TRUE(CreateDirTree(tmp / "Roaming/./Kelvane/../Kelvane"));
  const std::string cwd = std::filesystem::current_path().string();
  // The relative path resolves against the current folder, so the test moves into tmp and back.
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  EXPECT_TRUE(CreateDirTree("rel/sub"));
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_TRUE(IsDir(tmp / "rel/sub"));
  // The root already exists, so this succeeds without making anything.
  EXPECT_TRUE(CreateDirTree("/"));
}

TEST(CreateDirTree, AFileInTheWayFailsAndIsListedOnce) {
  TempDir tmp;
  ASSERT_TRUE(CreateDirTree(tmp / "Roaming"));
  const std::string blocked = tmp / "Roaming/Kelvane";
  testsupport::WriteFile(blocked, "not a folder");
  // Three failing calls still leave blocked listed only once, and the file in the way is not
  // touched.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(CreateDirTree(blocked + "/"));
  EXPECT_EQ(TimesFailed(blocked), 1u);
  EXPECT_EQ(testsupport::ReadFile(blocked), "not a folder");

  // Below the file, the file and every folder that could not be made are listed.
  EXPECT_FALSE(CreateDirTree(blocked + "/a/b"));
  EXPECT_EQ(TimesFailed(blocked), 1u);
  EXPECT_EQ(TimesFailed(blocked + "/a"), 1u);
  EXPECT_EQ(TimesFailed(blocked + "/a/b"), 1u);

  // Empties the failure list.
  DoneClassesUtils();
  EXPECT_EQ(TimesFailed(blocked), 0u);
}

TEST(CreateDirTree, AFolderThatCannotBeWrittenFails) {
  // The process file system takes no new folders from anyone, root included.
  EXPECT_FALSE(CreateDirTree("/proc/self/a/b"));
  EXPECT_EQ(TimesFailed("/proc/self/a"), 1u);
  EXPECT_EQ(TimesFailed("/proc/self/a/b"), 1u);
  // /proc/self exists, so only the two folders that could not be made are listed.
  EXPECT_EQ(TimesFailed("/proc/self"), 0u);

  // A folder without write permission (root may write every folder).
  if (::geteuid() != 0) {
    TempDir tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0500), 0);
    EXPECT_FALSE(CreateDirTree(tmp / "a/b"));
    EXPECT_EQ(TimesFailed(tmp / "a"), 1u);
    EXPECT_EQ(TimesFailed(tmp / "a/b"), 1u);
    EXPECT_EQ(TimesFailed(tmp.path()), 0u);
  }
}

}  // namespace
