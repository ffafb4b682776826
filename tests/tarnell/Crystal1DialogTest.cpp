// The Crystal-1 selection dialog and token editor as real dialogs on the offscreen
// platform, found and driven by their components' names.
#include "tests/tarnell/Crystal1TestSupport.h"

#include <QApplication>
#include <QTest>

namespace {

using namespace crystal1test;
using tarnell::TTokenEditCrystalForm;
using tarnell::TTokenSelCrystalForm;
using testsupport::WhenModalAppears;

// Finds a button by object name. A missing button records a failure naming it, yet the null
// pointer is still returned to the caller.
QPushButton* Button(QWidget* root, const char* name) {
  auto* button = root->findChild<QPushButton*>(QLatin1String(name));
  EXPECT_NE(button, nullptr) << name;
  return button;
}

// With no rows, OK and Edit are disabled, Refresh stays enabled and focus is on the list. Refresh
// ends exec with kTokenSelCrystalRefresh, and checked proves the callback actually ran.
TEST(TokenSelCrystalForm, AnEmptyListLeavesOKAndEditDisabledWithTheListActive) {
  TTokenSelCrystalForm form(nullptr);
  bool checked = false;
  // Registered before exec, because exec blocks until the dialog closes and the callback drives it
  // from inside.
  WhenModalAppears([&](QWidget* w) {
    EXPECT_FALSE(Button(w, "bOK")->isEnabled());
    EXPECT_FALSE(Button(w, "bEdit")->isEnabled());
    EXPECT_TRUE(Button(w, "biKeyRefresh")->isEnabled());
    EXPECT_EQ(w->focusWidget(), w->findChild<QWidget*>(QStringLiteral("ListView")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Select a Token"));
    checked = true;
    testsupport::ClickButton(w, "biKeyRefresh");
  });
  EXPECT_EQ(form.exec(), tarnell::kTokenSelCrystalRefresh);
  EXPECT_TRUE(checked);
}

// With rows, the first becomes current and selected. A double-click on the second ends exec with
// OK and reports that row's serial.
TEST(TokenSelCrystalForm, TheFirstRowIsSelectedAndADoubleClickChoosesARow) {
  TTokenSelCrystalForm form(nullptr);
  form.AddRow(u"One", "S1");
  form.AddRow(u"Two", "S2");
  WhenModalAppears([&](QWidget* w) {
    EXPECT_TRUE(Button(w, "bOK")->isEnabled());
    EXPECT_TRUE(Button(w, "bEdit")->isEnabled());
    auto* list = w->findChild<QTreeWidget*>(QStringLiteral("ListView"));
    // No row was selected when the buttons were first set: the active control stays.
    EXPECT_EQ(w->focusWidget(), Button(w, "biKeyRefresh"));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Serial No"));
    EXPECT_EQ(list->columnWidth(0), 180);
    QTreeWidgetItem* second = list->topLevelItem(1);
    // Makes the second row current and selected, as a real click would, before the double-click
    // signal is emitted directly.
    list->setCurrentItem(second);
    second->setSelected(true);
    emit list->itemDoubleClicked(second, 0);
  });
  EXPECT_EQ(form.exec(), tarnell::kTokenSelCrystalOK);
  EXPECT_EQ(form.SelectedSerial(), "S2");
}

// Help records its context without closing the dialog, so Cancel is still needed. Exactly one
// context, 1004, must have been requested.
TEST(TokenSelCrystalForm, HelpOpensItsTopicAndLeavesTheDialogOpen) {
  pswtest::RecordingHelp help;
  TTokenSelCrystalForm form(nullptr);
  WhenModalAppears([&](QWidget* w) {
    testsupport::ClickButton(w, "bHelp");
    EXPECT_TRUE(w->isVisible());
    testsupport::ClickButton(w, "bCancel");
  });
  EXPECT_EQ(form.exec(), tarnell::kTokenSelCrystalCancel);
  EXPECT_EQ(help.contexts, std::vector<int>{1004});
}

TEST(TokenSelCrystalForm, EscapeAndTheCloseButtonCancel) {
  TTokenSelCrystalForm form(nullptr);
  form.AddRow(u"One", "S1");
  WhenModalAppears([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(form.exec(), tarnell::kTokenSelCrystalCancel);
  // A fresh form, because the first one has already finished its exec.
  TTokenSelCrystalForm again(nullptr);
  WhenModalAppears([](QWidget* w) { w->close(); });
  EXPECT_EQ(again.exec(), tarnell::kTokenSelCrystalCancel);
}

// Every action button ends exec with kTokenEditCrystalAction and leaves its own tag. Escape ends
// with kTokenEditCrystalClose and tag 0.
TEST(TokenEditCrystalForm, EachButtonClosesWithItsTagAndCloseAnswersCancel) {
  const std::pair<const char*, int> buttons[] = {
      {"bChangeUserPIN", 1},        {"bDeleteSoftPrivateKeys", 2}, {"bDeleteHardPrivateKeys", 3},
      {"bSelfTest", 4},             {"bFormat", 5},                {"bImportPvtKey", 7},
      {"bExportPvtKey", 8},         {"bFindPrivateKeys", 9},       {"bGenrateKeyPair", 10},
      {"bEditSboxes", 12},
  };
  for (const auto& [name, tag] : buttons) {
    // A fresh form per button, so that ClickedButton starts out null each time.
    TTokenEditCrystalForm form(nullptr);
    EXPECT_EQ(form.ClickedButton(), nullptr);
    // Copies the structured binding into the capture, because C++17 lambdas cannot capture
    // structured bindings directly.
    WhenModalAppears([name = name](QWidget* w) { testsupport::ClickButton(w, name); });
    EXPECT_EQ(form.exec(), tarnell::kTokenEditCrystalAction) << name;
    EXPECT_EQ(form.ClickedTag(), tag) << name;
  }
  TTokenEditCrystalForm form(nullptr);
  WhenModalAppears([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Token Editor"));
    EXPECT_EQ(Button(w, "bDeleteHardPrivateKeys")->text(), QStringLiteral("Delete Hardware  Private Keys"));
    EXPECT_EQ(w->focusWidget(), Button(w, "bClose"));
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(form.exec(), tarnell::kTokenEditCrystalClose);
  EXPECT_EQ(form.ClickedTag(), 0);
}

// The whole road through the real dialogs: the list, the editor opened from it, its
// self-test, back to the list, and a choice.
class Crystal1RealDialogs : public ::testing::Test {
 protected:
  // Members such as sim are constructed before this body runs, so the simulator exists when the
  // Crystal-1B back-end is created. The destructor selects no back-end so that the next test
  // starts clean.
  Crystal1RealDialogs() {
    foundation::SetDefaultMessages();
    EXPECT_TRUE(tokens::CreateTokenAPI(tokens::kTokenTypeCrystal1B, kCrystal1Kinds));
  }
  ~Crystal1RealDialogs() override { tokens::CreateTokenAPI(tokens::kTokenTypeNone, kCrystal1Kinds); }

  testsupport::ScopedCrystal1Simulator sim;
  testsupport::ScriptedMessageBoxes boxes;
};

// Each nested callback registers the next dialog's handler before clicking the button that opens
// that dialog, since the click itself enters the next modal loop.
TEST_F(Crystal1RealDialogs, SelectEditSelfTestAndChoose) {
  const std::string first = sim.Create({"--name", "First"});
  const std::string second = sim.Create({"--name-hex", "CAF0E8F1F2E0EBEB"});
  QString editorSN, editorName;
  // The list: select the second row and press Edit.
  WhenModalAppears([&](QWidget* w) {
    auto* list = w->findChild<QTreeWidget*>(QStringLiteral("ListView"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), QString::fromUtf8("Кристалл"));
    // Clears the selection so that only the second row is selected when Edit is pressed.
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    testsupport::ClickButton(w, "bEdit");
    // The editor: Self Test.
    WhenModalAppears([&](QWidget* e) {
      editorSN = e->findChild<QLabel*>(QStringLiteral("lSN"))->text();
      editorName = e->findChild<QLabel*>(QStringLiteral("lName"))->text();
      testsupport::ClickButton(e, "bSelfTest");
      // The editor again: Close.
      WhenModalAppears([&](QWidget* e2) {
        // Closing the editor brings the selection list back, which the innermost callback answers.
        testsupport::ClickButton(e2, "bClose");
        // The list again: choose the first row with OK.
        WhenModalAppears([&](QWidget* w2) {
          auto* list2 = w2->findChild<QTreeWidget*>(QStringLiteral("ListView"));
          // The reopened list selects its first row again, so OK chooses the first token.
          EXPECT_TRUE(list2->topLevelItem(0)->isSelected());
          testsupport::ClickButton(w2, "bOK");
        });
      });
    });
  });
  auto* api = tokens::CurrentTokenAPI();
  // All of the callbacks above run inside this call. It succeeds only because the final OK chose a
  // token.
  EXPECT_TRUE(api->SelectToken(nullptr, {}, {}));
  // The editor's labels belong to the second token, the row that was being edited.
  EXPECT_EQ(editorSN, QString::fromStdString("S/N: " + second));
  EXPECT_EQ(editorName, QString::fromUtf8("Кристалл"));
  // The self-test result is the only message box shown along the whole path.
  EXPECT_EQ(boxes.OnlyText(), QStringLiteral("Token self-test passed"));
  AnsiString serial;
  api->GetSerialNumber(serial);
  // The chosen serial is the first token's, not the one that was edited.
  EXPECT_EQ(serial, first);
}

}  // namespace
