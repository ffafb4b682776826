// What the password dialog tests share: typing any text like a user, finding a
// dialog's components, a recording help service and a keyboard state of our choosing.
#pragma once

#include "foundation/Language.h"
#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "platform/HelpService.h"
#include "platform/KeyboardState.h"
#include "tests/support/LngFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pswtest {

// Types text into a widget one character at a time, as key presses that carry the
// character (any script, a surrogate pair as one key).
inline void TypeText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    QString key(text[i]);
    if (text[i].isHighSurrogate() && i + 1 < text.size()) key += text[++i];
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, key, Qt::NoModifier);
  }
}

// Runs call on a worker thread while the main thread processes events (and so runs
// what the worker hands it), until the call returns.
template <class Call>
void OnWorker(Call call) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
}

// The component of a dialog with this object name; fails the test when there is none.
template <class T = QWidget>
T* Find(QWidget* root, const char* name) {
  T* child = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << "no component " << name;
  return child;
}

// The help requests made while the object lives.
struct RecordingHelp final : platform::IHelpService {
  RecordingHelp() { platform::SetHelpFile("kelvane.chm"); }
  void Open(const platform::THelpRequest& request) override { contexts.push_back(request.context); }
  std::vector<int> contexts;
  platform::ScopedHelpService scope{*this};
};

// A keyboard of the test's choosing, installed while the object lives.
struct FakeKeyboard final : platform::IKeyboardState {
  FakeKeyboard(int layoutCount, std::string activeLanguage, bool capsOn)
      : layouts(layoutCount), language(std::move(activeLanguage)), caps(capsOn) {}
  int LayoutCount() override { return layouts; }
  std::string ActiveLayoutLanguage() override { return language; }
  bool CapsLockOn() override { return caps; }
  int layouts;
  std::string language;
  bool caps;
  platform::ScopedKeyboardState scope{*this};
};

// A language file loaded while the object lives (German: the forms' texts are
// Western 8-bit text): its form entries and its messages. Afterwards the built-in
// texts are back.
class ScopedGerman {
 public:
  ScopedGerman(const std::vector<std::string>& forms, const lngfile::Records& messages) {
    using namespace lngfile;
    testsupport::WriteFile(path_, File({Block(foundation::plGerman,
                                              Content(forms, Messages(messages)))}));
    EXPECT_TRUE(foundation::LoadLanguageFrom(path_, foundation::plGerman));
  }
  ~ScopedGerman() {
    foundation::LoadLanguageFrom("", foundation::plEnglish);
    foundation::SetDefaultMessages();
  }

 private:
  testsupport::TempDir tmp_;
  std::string path_ = tmp_ / "kelvane.LNG";
};

// The table of built-in texts, as the programs set it up at start-up.
class PasswordDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }
  // One layout and Caps Lock off, whatever the machine's keyboard.
  FakeKeyboard keyboard{1, "en", false};
};

// Password and PIN prompts (Enter Password, Set Password, Input Text) answered from a
// script: each answer is the text typed and OK, or a cancel (nullopt). The prompts are
// recorded, and for each Enter Password prompt the text its buffer held when it opened
// (what the dialog's edit would have shown before the user typed). Installed while the
// object lives.
struct ScriptedPrompts final : foundation::IEnterPasswordDlgRunner, foundation::ISetPasswordDlgRunner {
  std::deque<std::optional<std::string>> answers;
  std::vector<foundation::TEnterPasswordParams> entered;
  std::vector<std::string> enteredInitially;  // parallel to entered
  std::vector<foundation::TExecGetSetPDlgParams> chosen;

  std::optional<std::string> Next() {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected password prompt";
      return std::nullopt;
    }
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  int Run(foundation::TEnterPasswordParams& p) override {
    entered.push_back(p);
    enteredInitially.emplace_back(p.password != nullptr ? p.password->View() : std::string_view());
    auto a = Next();
    if (!a) return 2;
    p.password->Assign(*a);
    return 1;
  }
  bool Run(foundation::TExecGetSetPDlgParams& p) override {
    chosen.push_back(p);
    auto a = Next();
    if (!a) return false;
    p.result->Assign(*a);
    return true;
  }
  foundation::ScopedEnterPasswordDlgRunner enterScope{*this};
  foundation::ScopedSetPasswordDlgRunner setScope{*this};
};

inline std::string Bytes(const foundation::TShortString& s) { return std::string(s.View()); }

}  // namespace pswtest
