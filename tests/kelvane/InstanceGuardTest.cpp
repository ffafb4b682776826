/*
 * Checks how TInstanceGuard picks the folder for its lock file and how CheckSingleInstance behaves
 * there. LockFolder prefers XDG_RUNTIME_DIR when that folder exists, falls back to the given data
 * folder, and otherwise yields an empty string. CheckSingleInstance succeeds for the first guard
 * of a session and fails for a second. It also fails, showing one error box, when the lock path
 * cannot be used or no folder exists. ScopedEnv sets the environment variable for its own scope.
 */
#include "kelvane/Instance.h"

#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(TInstanceGuard, LockFolderIsTheRuntimeFolderElseTheDataFolder) {
  TempDir tmp;
  {
    ScopedEnv run("XDG_RUNTIME_DIR", tmp.path().c_str());
    // The existing runtime folder wins, even though the data folder does not exist.
    EXPECT_EQ(kelvane::TInstanceGuard::LockFolder(tmp / "data"), tmp.path());
  }
  // The runtime folder is missing, so an existing data folder is used; when neither exists the
  // result is empty.
  ScopedEnv run("XDG_RUNTIME_DIR", (tmp / "missing").c_str());
  EXPECT_EQ(kelvane::TInstanceGuard::LockFolder(tmp.path()), tmp.path());
  EXPECT_EQ(kelvane::TInstanceGuard::LockFolder(tmp / "missing"), "");
  EXPECT_EQ(kelvane::TInstanceGuard::LockFolder(""), "");
}

TEST(TInstanceGuard, SecondGuardInTheSessionIsNotTheFirst) {
  TempDir tmp;
  ScopedEnv run("XDG_RUNTIME_DIR", tmp.path().c_str());
  kelvane::TInstanceGuard first;
  ASSERT_TRUE(first.CheckSingleInstance(tmp.path()));
  kelvane::TInstanceGuard second;
  EXPECT_FALSE(second.CheckSingleInstance(tmp.path()));
  // The lock file is readable and writable by its owner only.
  EXPECT_EQ(testsupport::FileMode(tmp / "Orvisto Kelvane.lock"), 0600u);
}

TEST(TInstanceGuard, UnusableLockEndsTheStartUpWithAnErrorBox) {
  TempDir tmp;
  ScopedEnv run("XDG_RUNTIME_DIR", tmp.path().c_str());
  // A directory at the lock path makes the lock unusable.
  ASSERT_EQ(::mkdir((tmp / "Orvisto Kelvane.lock").c_str(), 0700), 0);
  testsupport::ScriptedMessageBoxes boxes;
  kelvane::TInstanceGuard guard;
  EXPECT_FALSE(guard.CheckSingleInstance(tmp.path()));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_TRUE(boxes.OnlyText().contains("Orvisto Kelvane.lock"));
  EXPECT_EQ(boxes.Shown()[0].caption, u"Kelvane");

  // No folder at all is reported too.
  testsupport::ScriptedMessageBoxes noFolder;
  // Passing nullptr removes the variable, and the data folder is missing too.
  ScopedEnv noRun("XDG_RUNTIME_DIR", nullptr);
  kelvane::TInstanceGuard homeless;
  EXPECT_FALSE(homeless.CheckSingleInstance(tmp / "missing"));
  EXPECT_EQ(noFolder.Count(), 1u);
}

// File names are UTF-8 bytes; the boxes show them as such, not through the ANSI code
// page (1252 here, which would show "Ð”Ð°Ð½Ñ–").
TEST(TInstanceGuard, ErrorBoxesShowNonAsciiFolderNames) {
  TempDir tmp;
  const std::string folder = tmp / "\xD0\x94\xD0\xB0\xD0\xBD\xD1\x96";  // "Дані"
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((folder + "/Orvisto Kelvane.lock").c_str(), 0700), 0);
  // The box must show the path read as UTF-8.
  const QString shown = QString::fromUtf8(folder);
  {
    ScopedEnv run("XDG_RUNTIME_DIR", folder.c_str());
    testsupport::ScriptedMessageBoxes boxes;
    kelvane::TInstanceGuard guard;
    EXPECT_FALSE(guard.CheckSingleInstance(folder));
    EXPECT_TRUE(boxes.OnlyText().contains(shown + "/Orvisto Kelvane.lock")) << boxes.OnlyText().toStdString();
  }
  ScopedEnv noRun("XDG_RUNTIME_DIR", nullptr);
  testsupport::ScriptedMessageBoxes boxes;
  kelvane::TInstanceGuard guard;
  // With no folder at all, the box names the missing path.
  EXPECT_FALSE(guard.CheckSingleInstance(folder + "/missing"));
  EXPECT_TRUE(boxes.OnlyText().contains(shown + "/missing")) << boxes.OnlyText().toStdString();
}

}  // namespace
