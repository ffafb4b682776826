// Kelvane's program body in this process: the start-up against a fresh data folder,
// the Master Password typed into the real dialogs, the main window's message loop,
// and what the runs leave on disk.
#include "kelvane/Program.h"

#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/StoreFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::FileExists;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Closes Kelvane's main window once it is shown, as the user would; counts the windows.
void CloseMainWindowWhenShown(int* shown) {
  QTimer::singleShot(20, [shown] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "KelvaneForm" && w->isVisible()) {
        ++*shown;
        w->close();
        return;
      }
    }
    CloseMainWindowWhenShown(shown);
  });
}

// Types the password into the dialog's edits (both, in the Set Password dialog) and
// presses OK.
void AnswerPasswordDialog(const QString& password) {
  testsupport::WhenModalAppears([password](QWidget* dialog) {
    pswtest::TypeText(pswtest::Find(dialog, "ePsw"), password);
    if (auto* confirm = dialog->findChild<QWidget*>("eCfm")) pswtest::TypeText(confirm, password);
    testsupport::ClickButton(dialog, "bOK");
  });
}

class KelvaneProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir((tmp_ / "data").c_str(), 0700), 0); }

  TempDir tmp_;
  ScopedEnv appData_{"APPDATA", (tmp_ / "data").c_str()};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", tmp_.path().c_str()};
};

TEST_F(KelvaneProgram, FirstStartMakesTheStoreAndLaterStartsOpenItWithThatPasswordOnly) {
  const std::string store = tmp_ / "data/Kelvane/Kelvane.PFX";
  const std::string seed = tmp_ / "data/Kelvane/Kelvane.RND";

  // A fresh data folder: the Set Password dialog asks for the new Master Password.
  int windows = 0;
  AnswerPasswordDialog("Secret 1");
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(FileMode(tmp_ / "data/Kelvane"), 0700u);
  EXPECT_EQ(FileMode(store), 0600u);
  EXPECT_FALSE(FileExists(tmp_ / "data/Kelvane/Kelvane.INI"));  // never created
  // The store's salt drew random bytes, so the normal end wrote a new seed file.
  const std::string firstSeed = ReadFile(seed);
  EXPECT_EQ(firstSeed.size(), 1024u);
  EXPECT_EQ(FileMode(seed), 0600u);
  const std::string storeBytes = ReadFile(store);

  // Another password: the store is not opened, the start-up ends after its message,
  // and neither the store nor the seed file is written.
  {
    testsupport::ScriptedMessageBoxes boxes;
    AnswerPasswordDialog("Secret 2");
    EXPECT_EQ(kelvane::RunProgramBody(), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.OnlyText().startsWith("Cannot decrypt the ID store file")) << boxes.OnlyText().toStdString();
  }
  EXPECT_EQ(ReadFile(store), storeBytes);
  EXPECT_EQ(ReadFile(seed), firstSeed);

  // The right one opens it and the main window runs.
  AnswerPasswordDialog("Secret 1");
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(ReadFile(store), storeBytes);  // never written at exit
}

// The empty Master Password: OK in the empty Set Password dialog makes the store, and
// OK with an empty entry at the next start opens it (it used to end at "Cannot
// decrypt" for ever).
TEST_F(KelvaneProgram, AStoreMadeUnderAnEmptyPasswordOpensWithAnEmptyEntry) {
  const std::string store = tmp_ / "data/Kelvane/Kelvane.PFX";
  int windows = 0;
  AnswerPasswordDialog("");
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 1);
  const std::string storeBytes = ReadFile(store);
  // OpenSSL opens it with no password bytes at all: an empty AuthenticatedSafe.
  const std::string plain = storefile::AuthenticatedSafe(storefile::Seq(""));
  EXPECT_EQ(storefile::DecryptStore(storeBytes, u"").substr(0, plain.size()), plain);

  testsupport::ScriptedMessageBoxes boxes;
  AnswerPasswordDialog("");
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(ReadFile(store), storeBytes);
}

}  // namespace
