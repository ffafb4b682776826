// What the main window tests share: a data folder with an ID store made by OpenSSL,
// the window over it shown and activated offscreen, and the New ID dialog answered.
#pragma once

#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/QtText.h"
#include "kelvane/Config.h"
#include "kelvane/IdStore.h"
#include "kelvane/KelvaneMain.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/StoreFileBuilder.h"
#include "tests/support/TestSupport.h"
#include "tokens/TokenTypes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mainwindowtest {

// The Master Password of the stores the tests make.
inline const std::u16string kPassword = u"Kelvane test";

inline const std::string kKeyAnn = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
inline const std::string kKeyBob = "\xFE\xDC\xBA\x98\x76\x54\x32\x10";

// A store file of these keyBags (storefile::KeyBag), made by OpenSSL.
inline std::string StoreOf(const std::string& bags) {
  using namespace storefile;
  return StoreFile(EncryptedData(AuthenticatedSafe(Seq(bags)), kPassword, std::string(20, '\x11')));
}

// The DER of an ID's key data, made by hand: PrivateKeyInfo { 0, rc2CBC NULL, key }.
inline std::string KeyData(const std::string& key) {
  using namespace storefile;
  return Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(key));
}

// The texts of a list's items, column by column, "|" between the columns.
inline QStringList Rows(const QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
    rows << cells.join('|');
  }
  return rows;
}

// The Enter Password dialog answered with this text and OK while the object lives;
// the prompts are counted and their captions kept.
struct AnsweredPasswordPrompt final : foundation::IEnterPasswordDlgRunner {
  explicit AnsweredPasswordPrompt(std::string text) : answer(std::move(text)) {}
  int Run(foundation::TEnterPasswordParams& params) override {
    ++prompts;
    captions.push_back(foundation::ToQString(params.caption).toStdString());
    params.password->Assign(answer);
    return 1;
  }
  std::string answer;
  int prompts = 0;
  std::vector<std::string> captions;  // each prompt's caption, in order
  foundation::ScopedEnterPasswordDlgRunner scope{*this};
};

// Kelvane's data folder with a store, loaded as at start-up (the Master Password
// typed at its prompt), and the main window over it.
class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::SetDefaultMessages();
    ASSERT_TRUE(config_.PrepareDataFolder());
    ASSERT_TRUE(config_.InitRandomGenerator());
  }

  // Writes the store file, loads it and shows the window; returns once the first
  // activation's refresh has run. A store without encryption asks no password.
  void Start(const std::string& storeFile, int expectedPrompts = 1) {
    testsupport::WriteFile(config_.IdStoreFileName(), storeFile);
    {
      AnsweredPasswordPrompt prompt("Kelvane test");
      ASSERT_TRUE(store_.LoadIdStore());
      ASSERT_EQ(prompt.prompts, expectedPrompts);
    }
    form_ = std::make_unique<kelvane::TKelvaneForm>(store_, config_.RandomGenerator());
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    WaitForRefresh();
  }

  // Lets the event loop run until no refresh is pending and the timer has fired.
  void WaitForRefresh() {
    QTest::qWait(5);  // the queued requests reach the window
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [this] { return !form_->RefreshPending() && !Timer()->isActive(); }, 10000));
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    T* child = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no component " << name;
    return child;
  }
  QTreeWidget* TokenList() const { return Find<QTreeWidget>("lvIKEY"); }
  QTreeWidget* StoreList() const { return Find<QTreeWidget>("lvDisk"); }
  QTimer* Timer() const { return form_->findChild<QTimer*>("iKeyTimer"); }
  bool Enabled(const char* button) const { return Find(button)->isEnabled(); }
  bool Shown(const char* name) const { return !Find(name)->isHidden(); }

  // Selects the item of the list with this caption; fails the test without one. The
  // caption must be unique, unless nth picks one of the items of that caption in list
  // order (0 the first).
  void Select(QTreeWidget* list, const QString& caption, int nth = -1) {
    const auto items = list->findItems(caption, Qt::MatchExactly, 0);
    if (nth < 0) {
      ASSERT_EQ(items.size(), 1) << caption.toStdString();
      nth = 0;
    }
    ASSERT_GT(items.size(), nth) << caption.toStdString();
    list->setCurrentItem(items[nth]);
  }

  // Clicks New ID and types this name and description into the New ID dialog.
  void NewId(const QString& name, const QString& description) {
    testsupport::WhenModalAppears([&](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("eID")->setText(name);
      dialog->findChild<QLineEdit*>("eDescription")->setText(description);
      testsupport::ClickButton(dialog, "bOK");
    });
    Find<QPushButton>("bNewID")->click();
  }

  // The padded plaintext of the store file, decrypted by OpenSSL.
  std::string StorePlaintext() const {
    return storefile::DecryptStore(testsupport::ReadFile(config_.IdStoreFileName()), kPassword);
  }

  testsupport::TempDir tmp_;
  testsupport::ScopedEnv appData_{"APPDATA", tmp_.path().c_str()};
  kelvane::TConfig config_;
  kelvane::TIdStore store_{config_};
  std::unique_ptr<kelvane::TKelvaneForm> form_;
};

// The main window with the token layer: every test starts without a back-end, as a
// new Kelvane does, and leaves none behind.
class MainWindowTokenFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    tokens::CreateTokenAPI(tokens::kTokenTypeNone);
  }
  void TearDown() override {
    form_.reset();
    tokens::CreateTokenAPI(tokens::kTokenTypeNone);
  }
};

}  // namespace mainwindowtest
