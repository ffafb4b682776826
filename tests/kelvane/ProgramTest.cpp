// Kelvane's program body in this process: the start-up against a fresh data folder,
// the Master Password typed into the real dialogs, the main window's message loop,
// and what the runs leave on disk.
#include "kelvane/Program.h"

#include "platform/CodePages.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/StoreFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::FileExists;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Runs action on Kelvane's main window once it is shown.
void WhenMainWindowShown(std::function<void(QWidget*)> action) {
  QTimer::singleShot(20, [action = std::move(action)] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "KelvaneForm" && w->isVisible()) {
        action(w);
        return;
      }
    }
    WhenMainWindowShown(action);
  });
}

// Closes Kelvane's main window once it is shown, as the user would; counts the windows.
void CloseMainWindowWhenShown(int* shown) {
  WhenMainWindowShown([shown](QWidget* w) {
    ++*shown;
    w->close();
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

// The Master Password is kept as text of the ANSI code page. Under a Western page
// (1252) a Cyrillic one would become question marks, which any six characters outside
// the page would match: Set Password refuses it and stays open, and the password
// chosen next keys the store. Under a Cyrillic page (1251, the run with
// --ansi-codepage=1251) it is accepted, keys the store as typed and opens it again.
class KelvaneProgramCodePage : public KelvaneProgram {};

TEST_F(KelvaneProgramCodePage, AMasterPasswordThePageCannotHoldIsRefused) {
  const int page = platform::GetACP();
  if (page != 1252 && page != 1251) GTEST_SKIP() << "no expectation for code page " << page;
  const bool pageHoldsIt = page == 1251;
  const QString russian = QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C");
  const std::string store = tmp_ / "data/Kelvane/Kelvane.PFX";

  testsupport::ScriptedMessageBoxes boxes;
  bool stayedOpen = false;
  testsupport::WhenModalAppears([&](QWidget* dialog) {
    auto* password = pswtest::Find<QLineEdit>(dialog, "ePsw");
    auto* confirmation = pswtest::Find<QLineEdit>(dialog, "eCfm");
    pswtest::TypeText(password, russian);
    pswtest::TypeText(confirmation, russian);
    testsupport::ClickButton(dialog, "bOK");
    stayedOpen = dialog->isVisible();
    if (!stayedOpen) return;
    password->clear();
    confirmation->clear();
    pswtest::TypeText(password, "Secret 1");
    pswtest::TypeText(confirmation, "Secret 1");
    testsupport::ClickButton(dialog, "bOK");
  });
  int windows = 0;
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(stayedOpen, !pageHoldsIt);
  if (pageHoldsIt) {
    EXPECT_EQ(boxes.Count(), 0u);
  } else {
    EXPECT_EQ(boxes.OnlyText(),
              "The password contains characters that cannot be represented in the current code page (1252).");
  }

  // OpenSSL opens the store with the password that was accepted, as typed.
  const std::u16string accepted = pageHoldsIt ? u"\u043F\u0430\u0440\u043E\u043B\u044C" : u"Secret 1";
  const std::string plain = storefile::AuthenticatedSafe(storefile::Seq(""));
  EXPECT_EQ(storefile::DecryptStore(ReadFile(store), accepted).substr(0, plain.size()), plain);

  if (pageHoldsIt) {
    AnswerPasswordDialog(russian);
    CloseMainWindowWhenShown(&windows);
    EXPECT_EQ(kelvane::RunProgramBody(), 0);
    EXPECT_EQ(windows, 2);
  }
}

// An error that escapes an event handler while the main window runs is shown, and
// Kelvane carries on: the window stays until the user closes it, and the run ends
// normally (the seed file is saved).
TEST_F(KelvaneProgram, AnErrorEscapingAnEventHandlerLeavesTheProgramRunning) {
  testsupport::ScriptedMessageBoxes boxes;
  AnswerPasswordDialog("Secret 1");
  bool stillShown = false;
  WhenMainWindowShown([&stillShown](QWidget* window) {
    QTimer::singleShot(0, [] { throw std::runtime_error("the token was removed"); });
    QTimer::singleShot(50, [&stillShown, window = QPointer<QWidget>(window)] {
      stillShown = window && window->isVisible();
      if (window) window->close();
    });
  });
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_TRUE(stillShown);
  EXPECT_EQ(boxes.OnlyText(), "the token was removed");
  EXPECT_EQ(ReadFile(tmp_ / "data/Kelvane/Kelvane.RND").size(), 1024u);
}

// Temporary files left by saves that were killed before their rename (copies of old
// stores among them) are gone after the next save, and the store it wrote opens.
TEST_F(KelvaneProgram, ASaveRemovesTheTemporaryFilesOfKilledSaves) {
  ASSERT_EQ(::mkdir((tmp_ / "data/Kelvane").c_str(), 0700), 0);
  const std::vector<std::string> stale = {".Kelvane.PFX.x7Q2mZ", ".Kelvane.PFX.000001"};
  for (const std::string& name : stale) testsupport::WriteFile(tmp_ / ("data/Kelvane/" + name), "an old store");
  testsupport::WriteFile(tmp_ / "data/Kelvane/.Kelvane.PFX.keep", "not of the pattern");

  int windows = 0;
  AnswerPasswordDialog("Secret 1");
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 1);
  for (const std::string& name : stale) EXPECT_FALSE(FileExists(tmp_ / ("data/Kelvane/" + name))) << name;
  EXPECT_TRUE(FileExists(tmp_ / "data/Kelvane/.Kelvane.PFX.keep"));

  AnswerPasswordDialog("Secret 1");
  CloseMainWindowWhenShown(&windows);
  EXPECT_EQ(kelvane::RunProgramBody(), 0);
  EXPECT_EQ(windows, 2);
}

// A store kept as a link into another folder (a synchronised one), to an empty file
// or to none yet, is written through the link: the link stays, its target gets the
// store, and the next start opens it.
TEST_F(KelvaneProgram, ALinkedStoreIsWrittenThroughItsLink) {
  ASSERT_EQ(::mkdir((tmp_ / "data/Kelvane").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp_ / "synced").c_str(), 0700), 0);
  const std::string link = tmp_ / "data/Kelvane/Kelvane.PFX";
  const std::string target = tmp_ / "synced/Kelvane.PFX";
  for (bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "a link to an empty file" : "a dangling link");
    ::unlink(link.c_str());
    ::unlink(target.c_str());
    if (targetExists) testsupport::WriteFile(target, "");
    ASSERT_EQ(::symlink("../../synced/Kelvane.PFX", link.c_str()), 0);

    int windows = 0;
    AnswerPasswordDialog("Secret 1");
    CloseMainWindowWhenShown(&windows);
    EXPECT_EQ(kelvane::RunProgramBody(), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_GT(ReadFile(target).size(), 0u);
    EXPECT_EQ(FileMode(target), 0600u);

    AnswerPasswordDialog("Secret 1");
    CloseMainWindowWhenShown(&windows);
    EXPECT_EQ(kelvane::RunProgramBody(), 0);
    EXPECT_EQ(windows, 2);
  }
}

}  // namespace
