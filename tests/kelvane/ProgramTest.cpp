// Kelvane's program body in this process: the start-up against a fresh data folder,
// the main window's message loop, and what the run leaves on disk.
#include "kelvane/Program.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::FileExists;
using testsupport::FileMode;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Closes Kelvane's main window once it is shown, as the user would.
void CloseMainWindowWhenShown() {
  QTimer::singleShot(20, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "KelvaneForm" && w->isVisible()) {
        w->close();
        return;
      }
    }
    CloseMainWindowWhenShown();
  });
}

TEST(KelvaneProgram, FreshStartCreatesTheDataFolderAndEndsNormally) {
  TempDir tmp;
  ScopedEnv appData("APPDATA", (tmp / "data").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().c_str());
  ASSERT_EQ(::mkdir((tmp / "data").c_str(), 0700), 0);

  CloseMainWindowWhenShown();
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(FileMode(tmp / "data/Kelvane"), 0700u);
  EXPECT_FALSE(FileExists(tmp / "data/Kelvane/Kelvane.INI"));  // never created
  // Nothing drew random bytes during this run, so no seed file is written.
  EXPECT_FALSE(FileExists(tmp / "data/Kelvane/Kelvane.RND"));
}

}  // namespace
