// What the Crystal-1 back-end tests share: the back-ends made by the factory from a
// Tarnell kinds table (so that the PIN change reaches them as the current back-end),
// scripted selection and editor dialogs, and the texts the back-end shows.
#pragma once

#include "foundation/Messages.h"
#include "foundation/gui/QtText.h"
#include "tarnell/TokenCrystal1.h"
#include "tarnell/gui/TokenEditCrystal.h"
#include "tarnell/gui/TokenSelCrystal.h"
#include "tests/support/Crystal1Simulator.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tokens/TokenTypes.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace crystal1test {

constexpr tokens::TTokenAPIFactoryEntry kCrystal1Kinds[] = {
    {tokens::kTokenTypeCrystal1B, tarnell::NewCrystal1BTokenAPI},
    {tokens::kTokenTypeCrystal1D, tarnell::NewCrystal1DTokenAPI},
};

inline QString Q(const char16_t* text) { return QString::fromUtf16(text); }

// One shown selection dialog as the back-end filled it.
struct TShownSelection {
  QString caption;
  QString prompt;
  std::vector<std::pair<QString, QString>> rows;  // name, serial
};

// Answers the selection dialogs from a script: each step sees the filled form and
// answers its modal result (it may select a row first).
struct ScriptedSelection final : tarnell::ITokenSelCrystalFormRunner {
  std::deque<std::function<int(tarnell::TTokenSelCrystalForm&)>> steps;
  std::vector<TShownSelection> shown;

  int Run(tarnell::TTokenSelCrystalForm& form) override {
    TShownSelection s;
    s.caption = form.windowTitle();
    s.prompt = form.findChild<QLabel*>(QStringLiteral("lDisplayString"))->text();
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      s.rows.push_back({list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)});
    shown.push_back(s);
    if (steps.empty()) {
      ADD_FAILURE() << "unexpected selection dialog";
      return tarnell::kTokenSelCrystalCancel;
    }
    auto step = std::move(steps.front());
    steps.pop_front();
    return step(form);
  }
  tarnell::ScopedTokenSelCrystalFormRunner scope{*this};
};

// Selects a row of the list and answers result.
inline std::function<int(tarnell::TTokenSelCrystalForm&)> Choose(int row, int result) {
  return [row, result](tarnell::TTokenSelCrystalForm& form) {
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    list->topLevelItem(row)->setSelected(true);
    return result;
  };
}
inline std::function<int(tarnell::TTokenSelCrystalForm&)> Answer(int result) {
  return [result](tarnell::TTokenSelCrystalForm&) { return result; };
}

// One shown editor.
struct TShownEditor {
  QString sn;
  QString name;
  std::vector<std::string> hidden;  // buttons not visible
};

// Answers the editors from a script: each entry is the object name of the button to
// click ("bClose" closes).
struct ScriptedEditor final : tarnell::ITokenEditCrystalFormRunner {
  std::deque<std::string> clicks;
  std::vector<TShownEditor> shown;

  int Run(tarnell::TTokenEditCrystalForm& form) override {
    TShownEditor e;
    e.sn = form.findChild<QLabel*>(QStringLiteral("lSN"))->text();
    e.name = form.findChild<QLabel*>(QStringLiteral("lName"))->text();
    for (QPushButton* b : form.findChildren<QPushButton*>())
      if (b->isHidden()) e.hidden.push_back(b->objectName().toStdString());
    shown.push_back(e);
    if (clicks.empty()) {
      ADD_FAILURE() << "unexpected editor";
      return tarnell::kTokenEditCrystalClose;
    }
    const std::string click = clicks.front();
    clicks.pop_front();
    testsupport::ClickButton(&form, click.c_str());
    return form.result();
  }
  tarnell::ScopedTokenEditCrystalFormRunner scope{*this};
};

// The Tarnell table, a simulator of one kind and its back-end as the current one.
class Crystal1Test : public ::testing::Test {
 protected:
  explicit Crystal1Test(std::string kind = "crystal1b") : sim(kind) {
    foundation::SetDefaultMessages();
    EXPECT_TRUE(tokens::CreateTokenAPI(kind == "crystal1b" ? 7 : 8, kCrystal1Kinds));
  }
  ~Crystal1Test() override { tokens::CreateTokenAPI(tokens::kTokenTypeNone, kCrystal1Kinds); }

  tarnell::TCrystal1AbstractTokenAPI& Api() {
    return *dynamic_cast<tarnell::TCrystal1AbstractTokenAPI*>(tokens::CurrentTokenAPI());
  }
  // Opens the editor for a serial with the scripted clicks; true as it answers.
  bool Edit(const std::string& serial, std::vector<std::string> clicks) {
    clicks.push_back("bClose");
    editor.clicks.assign(clicks.begin(), clicks.end());
    std::unique_ptr<QObject> object;
    return Api().OpenTokenEditor(nullptr, serial, object);
  }
  std::vector<QString> BoxTexts() const {
    std::vector<QString> texts;
    for (const auto& box : boxes.Shown()) texts.push_back(foundation::ToQString(box.text));
    return texts;
  }
  static QString Message(int number) { return foundation::ToQString(foundation::MsgText(static_cast<uint8_t>(number))); }

  testsupport::ScopedCrystal1Simulator sim;
  testsupport::ScriptedMessageBoxes boxes;
  pswtest::ScriptedPrompts prompts;
  ScriptedSelection selection;
  ScriptedEditor editor;
};

}  // namespace crystal1test
