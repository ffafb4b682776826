// The iKey dialogs driven offscreen by objectName against the simulated library: the
// selection rules, the device properties texts, the editor's actions with their PIN
// limits, and the forms' behaviour when the fill fails or throws.
#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tokens/IKeyTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tokens/IKey1000TokenAPI.h"
#include "tokens/IKeyAPI.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/IKeySel.h"
#include "tokens/gui/IKeySpec.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tokens;
using ikeytest::Narrow;
using ikeytest::Serial;
using pswtest::Find;
using testsupport::ScopedIKeySimulator;
using testsupport::TraceCalls;

std::string Text(QWidget* root, const char* name) {
  return Find<QLineEdit>(root, name)->text().toStdString();
}
bool Enabled(QWidget* root, const char* name) { return Find<QPushButton>(root, name)->isEnabled(); }


// How often the device walk was started: ikey_OpenDevice with mode 1.
size_t Walks(const std::string& trace) {
  size_t n = 0;
  const std::string entry = "ikey_OpenDevice(";
  for (const auto& call : TraceCalls(trace)) {
    if (call.rfind(entry, 0) != 0) continue;
    const size_t comma = call.find(", ");
    if (comma != std::string::npos && call.compare(comma, 4, ", 1,") == 0) ++n;
    else if (comma != std::string::npos && call.compare(comma, 4, ", 1)") == 0) ++n;
  }
  return n;
}

// Waits until the selection dialog's first fill has ended (Cancel becomes enabled).
void WaitFilled(QWidget* dialog) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return Enabled(dialog, "bCancel"); }, 5000));
}

QTreeWidget* List(QWidget* dialog) { return Find<QTreeWidget>(dialog, "ListView"); }

std::vector<std::string> Row(QWidget* dialog, int row) {
  QTreeWidgetItem* item = List(dialog)->topLevelItem(row);
  if (!item) return {};
  return {item->text(0).toStdString(), item->text(1).toStdString(), item->text(2).toStdString()};
}

void SelectRow(QWidget* dialog, int row) {
  QTreeWidget* list = List(dialog);
  list->setCurrentItem(list->topLevelItem(row));
  list->topLevelItem(row)->setSelected(true);
}

class IKeyDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::SetDefaultMessages();
    ASSERT_TRUE(CreateTokenAPI(kTokenTypeIKey1000));
  }
  void TearDown() override { CreateTokenAPI(kTokenTypeNone); }

  // Runs the selection dialog with serial preselected, driven by action; answers the
  // dialog's result. The dialog is cancelled afterwards if the action left it open.
  bool RunSelection(TIKeySerial& serial, std::function<void(QWidget*)> action,
              const WideString& caption = u"", const WideString& prompt = u"") {
    testsupport::WhenModalAppears([action = std::move(action)](QWidget* dialog) {
      action(dialog);
      if (dialog->isVisible()) {
        WaitFilled(dialog);
        testsupport::ClickButton(dialog, "bCancel");
      }
    });
    return gui::ExecIKeySelDialog(serial, nullptr, caption, prompt);
  }

  // Opens the editor for the token through the back-end, driven by action.
  void Edit(const std::string& serial, std::function<void(QWidget*)> action) {
    testsupport::WhenModalAppears([action = std::move(action)](QWidget* editor) {
      action(editor);
      if (editor->isVisible()) testsupport::ClickButton(editor, "bClose");
    });
    std::unique_ptr<QObject> object;
    EXPECT_TRUE(CurrentTokenAPI()->OpenTokenEditor(nullptr, serial, object));
  }

  ScopedIKeySimulator sim;
};

TEST_F(IKeyDialogs, RowsInUseShowQuestionMarksAndCannotBeChosen) {
  const std::string alpha = sim.Create({"--slot", "1", "--name", "Alpha", "--memory", "65536"});
  sim.Create({"--slot", "2", "--in-use"});
  const std::string gamma = sim.Create({"--slot", "3", "--name", "Gamma"});
  sim.SimToken({"mkdir", gamma, "Used", "--reserve", "768"});

  TIKeySerial serial = Serial(gamma);
  const bool chosen = RunSelection(serial, [&](QWidget* dialog) {
    // Before the first fill: nothing to choose, and the form does not close.
    EXPECT_FALSE(Enabled(dialog, "bOK"));
    EXPECT_FALSE(Enabled(dialog, "bCancel"));
    WaitFilled(dialog);
    ASSERT_EQ(List(dialog)->topLevelItemCount(), 3);
    EXPECT_EQ(Row(dialog, 0), (std::vector<std::string>{"Alpha", "65536 of 65536", alpha}));
    EXPECT_EQ(Row(dialog, 1), (std::vector<std::string>{"<Token in use>", "???", "???"}));
    EXPECT_EQ(Row(dialog, 2), (std::vector<std::string>{"Gamma", "32000 of 32768", gamma}));
    // The given serial's row is selected and can be chosen.
    ASSERT_EQ(List(dialog)->selectedItems().size(), 1);
    EXPECT_EQ(List(dialog)->indexOfTopLevelItem(List(dialog)->selectedItems()[0]), 2);
    EXPECT_TRUE(Enabled(dialog, "bOK") && Enabled(dialog, "bView") && Enabled(dialog, "bEdit"));
    // The row in use: the buttons follow once the posted update has run.
    SelectRow(dialog, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Enabled(dialog, "bOK"); }));
    EXPECT_FALSE(Enabled(dialog, "bView") || Enabled(dialog, "bEdit"));
    // Back to Gamma, then the row in use and OK before the update has run: Cancel.
    SelectRow(dialog, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Enabled(dialog, "bOK"); }));
    SelectRow(dialog, 1);
    Find<QPushButton>(dialog, "bOK")->click();
    EXPECT_FALSE(dialog->isVisible());
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(serial, Serial(gamma));  // untouched

  TIKeySerial none{};
  EXPECT_TRUE(RunSelection(none, [&](QWidget* dialog) {
    WaitFilled(dialog);
    EXPECT_TRUE(List(dialog)->selectedItems().isEmpty());  // no serial given, no row chosen
    EXPECT_FALSE(Enabled(dialog, "bOK"));
    SelectRow(dialog, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Enabled(dialog, "bOK"); }));
    testsupport::ClickButton(dialog, "bOK");
  }));
  EXPECT_EQ(serial, Serial(gamma));
  EXPECT_EQ(IKeySerialToText(none), alpha);
}

TEST_F(IKeyDialogs, NoDeviceAnEmptyListAndTheCaptionAndPrompt) {
  TIKeySerial serial{};
  EXPECT_FALSE(RunSelection(
      serial,
      [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Choose");
        EXPECT_EQ(Find<QLabel>(dialog, "lDisplayString")->text().toStdString(), "Pick one");
        WaitFilled(dialog);
        EXPECT_EQ(Walks(sim.Trace()), 1u);  // one fill after the first activation
        EXPECT_EQ(List(dialog)->topLevelItemCount(), 0);
        EXPECT_FALSE(Enabled(dialog, "bOK") || Enabled(dialog, "bView") || Enabled(dialog, "bEdit"));
        // Refresh walks again.
        testsupport::ClickButton(dialog, "biKeyRefresh");
        EXPECT_EQ(Walks(sim.Trace()), 2u);
        pswtest::RecordingHelp help;
        testsupport::ClickButton(dialog, "bHelp");
        EXPECT_EQ(help.contexts, std::vector<int>{1004});
        // Esc is Cancel once the list is filled.
        QTest::keyClick(dialog, Qt::Key_Escape);
      },
      u"Choose", u"Pick one"));
}

TEST_F(IKeyDialogs, AFailingWalkIsShownOnceAndKeepsTheRowsFound) {
  const std::string first = sim.Create({"--slot", "1", "--name", "First"});
  sim.Create({"--slot", "2"});
  sim.SetFaults("fail ikey_OpenDevice 7 2");  // the second device is pulled out
  testsupport::ScriptedMessageBoxes boxes;
  TIKeySerial serial{};
  RunSelection(serial, [&](QWidget* dialog) {
    WaitFilled(dialog);
    EXPECT_EQ(List(dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(Row(dialog, 0)[0], "First");
  });
  EXPECT_EQ(boxes.OnlyText().toStdString(),
            "The token has been disconnected. The token is undetectable through the USB port.");
}

// The list widens until the Serial No column holds every serial number whole, beside
// the vertical scroll bar when the rows need one, but never beyond the screen's room;
// a dialog that grew past the screen's edge is moved back onto it. Each case is made
// so that its limit decides: a font at which the rows fit the screen but not the
// list's height, and one at which the texts need more than the screen has.
TEST_F(IKeyDialogs, TheListWidensWithinTheScreenAndTheDialogStaysOnIt) {
  struct Case {
    const char* what;
    double fontScale;
    int devices;  // on the simulator, made as the cases come
    bool textsWiderThanScreen;  // the texts need more than the screen's room
  };
  const Case cases[] = {
      {"texts wider than the screen", 3.0, 2, true},
      {"more rows than the list shows", 1.5, 8, false},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (; made < c.devices; ++made)
      sim.Create({"--slot", std::to_string(made + 1), "--name", "Desk " + std::to_string(made), "--memory", "32768"});
    const testsupport::ScopedFontScale font(c.fontScale);
    TIKeySerial serial{};
    RunSelection(serial, [&](QWidget* dialog) {
      WaitFilled(dialog);
      QTest::qWait(50);  // the layout has settled once the events of the fill have run
      QTreeWidget* list = List(dialog);
      ASSERT_EQ(list->topLevelItemCount(), c.devices);
      const QRect room = dialog->screen()->availableGeometry();
      const QRect frame = dialog->frameGeometry();
      // How wide the rows would make the form without the screen's limit.
      const int rest = frame.width() - list->width();
      const int needed = list->header()->sectionSize(0) + list->header()->sectionSize(1) +
                         static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(2) + 2 * list->frameWidth() +
                         list->verticalScrollBar()->sizeHint().width() + rest;
      ASSERT_EQ(needed > room.width(), c.textsWiderThanScreen) << needed << " of " << room.width();
      EXPECT_GE(frame.left(), room.left());
      EXPECT_LE(frame.right(), room.right());
      if (c.textsWiderThanScreen) {
        // As wide as the screen leaves room for, and no wider.
        EXPECT_EQ(frame.width(), room.width());
      } else {
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_EQ(testsupport::CutCells(list).join("\n").toStdString(), "");
      }
    });
  }
}

// A presenter whose first box throws: the fill ends with an exception.
struct ThrowingOnce final : foundation::IMessageBoxPresenter {
  int Show(const foundation::TMsgBoxRequest& request) override {
    texts.push_back(Narrow(request.text));
    if (texts.size() == 1) throw std::runtime_error("the box failed");
    return foundation::IDOK;
  }
  std::vector<std::string> texts;
  foundation::ScopedMessageBoxPresenter scope{*this};
};

TEST_F(IKeyDialogs, AFillThatThrowsLeavesTheDialogClosable) {
  sim.Create();
  sim.SetFaults("fail ikey_OpenDevice 8");
  ThrowingOnce boxes;
  TIKeySerial serial{};
  EXPECT_FALSE(RunSelection(serial, [&](QWidget* dialog) {
    WaitFilled(dialog);  // Cancel is enabled although the fill threw
    testsupport::ClickButton(dialog, "bCancel");
    EXPECT_FALSE(dialog->isVisible());
  }));
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "the box failed");  // the exception's own box
}

TEST_F(IKeyDialogs, TheSpecificationTexts) {
  const std::string serial = sim.Create({"--name", "Spec", "--capabilities", "15"});
  sim.SimToken({"mkdir", serial, "Some", "--reserve", "1000"});
  TIKeySerial chosen = Serial(serial);
  RunSelection(chosen, [&](QWidget* dialog) {
    WaitFilled(dialog);
    testsupport::WhenModalAppears([&](QWidget* spec) {
      EXPECT_EQ(spec->windowTitle().toStdString(), "iKey Specification");
      EXPECT_EQ(Text(spec, "eCapabilites"), "MD5XOR MD5CHAP MD5HMAC DES");
      EXPECT_EQ(Text(spec, "eMemorySize"), "32,768 (bytes)");
      EXPECT_EQ(Text(spec, "eFreeSpace"), "31,768 (bytes)");
      EXPECT_EQ(Text(spec, "eFirmware"), "4.1");
      EXPECT_EQ(Text(spec, "eProductCode"), "10");
      EXPECT_EQ(Text(spec, "eLibraryVersion"), "4.1.10");
      EXPECT_EQ(Text(spec, "eDriverVersion"), "4.0.1.25");
      EXPECT_EQ(Text(spec, "eFileSystem"), "1");
      EXPECT_EQ(Text(spec, "eMaxDirLevel"), "4");
      EXPECT_EQ(Text(spec, "eSerialNo"), serial);
      EXPECT_EQ(Text(spec, "eTokenName"), "Spec");
      testsupport::ClickButton(spec, "bOK");
    });
    const size_t before = Walks(sim.Trace());
    testsupport::ClickButton(dialog, "bView");
    // The list was filled again and the same row is selected.
    EXPECT_EQ(Walks(sim.Trace()), before + 1);
    ASSERT_EQ(List(dialog)->selectedItems().size(), 1);
    EXPECT_EQ(List(dialog)->selectedItems()[0]->text(2).toStdString(), serial);
  });
  struct Case {
    uint32_t bits;
    const char* text;
  };
  for (const Case c : {Case{0x0F, "MD5XOR MD5CHAP MD5HMAC DES"}, Case{0, ""}, Case{0x01, "MD5HMAC"},
                       Case{0x0A, "MD5XOR DES"}, Case{0xF0, ""}})
    EXPECT_EQ(gui::IKeyCapabilitiesText(c.bits).toStdString(), c.text) << c.bits;
}

// ---- The editor -------------------------------------------------------------------------

// Waits until the editor shows a token name.
void WaitName(QWidget* editor) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Text(editor, "eTokenName").empty(); }, 5000));
}

TEST_F(IKeyDialogs, TheEditorReadsTheNameOnceThoughThePromptActivatesItAgain) {
  const std::string serial = sim.Create({"--name", "Once"});
  // A PIN prompt that is a real window: it takes the activation and gives it back to
  // the editor when it closes.
  struct WindowedPrompt final : foundation::IEnterPasswordDlgRunner {
    int Run(foundation::TEnterPasswordParams& params) override {
      ++asked;
      if (asked > 3) return foundation::kPswResultCancel;  // no endless test
      QDialog prompt(params.owner);
      prompt.show();
      prompt.activateWindow();
      QTest::qWait(30);
      prompt.close();
      if (params.owner) params.owner->activateWindow();
      QTest::qWait(30);
      params.password->Assign("1234");
      return foundation::kPswResultOK;
    }
    int asked = 0;
    foundation::ScopedEnterPasswordDlgRunner scope{*this};
  } prompt;
  Edit(serial, [&](QWidget* editor) {
    WaitName(editor);
    QTest::qWait(200);
    EXPECT_EQ(Text(editor, "eTokenName"), "Once");
    EXPECT_EQ(Text(editor, "eSerialNo"), serial);
    EXPECT_EQ(editor->windowTitle().toStdString(), "iKey Editor");
    pswtest::RecordingHelp help;
    testsupport::ClickButton(editor, "bHelp");
    EXPECT_EQ(help.contexts, std::vector<int>{1002});
    // Esc closes the editor as Close does.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
  });
  EXPECT_EQ(prompt.asked, 1);
}

TEST_F(IKeyDialogs, SetTokenNameWithItsWarningAndItsCancel) {
  const std::string serial = sim.Create({"--name", "Before"});
  pswtest::ScriptedPrompts prompts;
  testsupport::ScriptedMessageBoxes boxes;
  const std::string name32(32, 'N');
  prompts.answers = {"1234",                        // the name as the editor opens
                     std::nullopt,                  // Set Token Name: the input cancelled
                     "  \tNew Name  ", "12345678", "1234",  // a name, the SO PIN, the name read
                     name32, "12345678", "1234",    // 32 characters: warned, written whole
                     std::string(31, 'M'), "wrong", "1234"};  // wrong SO PIN
  Edit(serial, [&](QWidget* editor) {
    WaitName(editor);
    EXPECT_EQ(Text(editor, "eTokenName"), "Before");
    testsupport::ClickButton(editor, "bSetName");  // cancelled: nothing more is asked
    EXPECT_EQ(prompts.entered.size(), 2u);
    testsupport::ClickButton(editor, "bSetName");
    EXPECT_EQ(Text(editor, "eTokenName"), "New Name");
    EXPECT_EQ(boxes.Count(), 0u);
    testsupport::ClickButton(editor, "bSetName");
    EXPECT_EQ(Text(editor, "eTokenName"), name32);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(Narrow(boxes.Shown()[0].text),
              "Length of a Token Name should not exceed 31 characters");
    testsupport::ClickButton(editor, "bSetName");
    ASSERT_EQ(boxes.Count(), 2u);  // 31 characters: no warning; the wrong SO PIN's box
    EXPECT_EQ(Narrow(boxes.Shown()[1].text), "Access denied.");
  });
  EXPECT_TRUE(prompts.answers.empty());
  const auto& e = prompts.entered;
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(Narrow(e[1].caption), "Set Token Name");
  EXPECT_EQ(Narrow(e[1].title), "Please enter a new Token Name");
  EXPECT_EQ(Narrow(e[3].caption), "Set Token Name");
  EXPECT_EQ(Narrow(e[3].title), "Please enter current Token Security Officer PIN");
  EXPECT_EQ(e[3].helpContext, 1012);
  EXPECT_EQ(Narrow(e[4].caption), "Vesperon Startup");
  EXPECT_NE(sim.Show(serial).find("name          \"" + name32 + "\""), std::string::npos);
}

TEST_F(IKeyDialogs, ThePinActionsWithTheirLimitsAndHelp) {
  const std::string serial = sim.Create({"--name", "Pins"});
  pswtest::ScriptedPrompts prompts;
  testsupport::ScriptedMessageBoxes boxes;
  prompts.answers = {"1234",                              // the name as the editor opens
                     "1234", "5678", "5678",              // change user PIN, then the name
                     "12345678", "2468", "2468",          // unblock (SO PIN, new PIN), the name
                     "12345678", "new so pin", "2468",    // change SO PIN, the name
                     "2468", std::nullopt};               // change user PIN: the new one cancelled
  Edit(serial, [&](QWidget* editor) {
    WaitName(editor);
    testsupport::ClickButton(editor, "bChangeUserPIN");
    testsupport::ClickButton(editor, "bUnblockUserPIN");
    testsupport::ClickButton(editor, "bChangeSOPIN");
    testsupport::ClickButton(editor, "bChangeUserPIN");
  });
  EXPECT_TRUE(prompts.answers.empty());
  EXPECT_EQ(boxes.Count(), 0u);
  const auto& e = prompts.entered;
  const auto& c = prompts.chosen;
  ASSERT_EQ(e.size(), 8u);
  ASSERT_EQ(c.size(), 4u);
  struct Step {
    size_t entered, chosen;
    const char* caption;
    const char* currentTitle;
    int help;
    int newLimit;
    const char* newTitle;
  };
  const Step steps[] = {
      {1, 0, "Change User PIN", "Please enter current Token User PIN", 1007, 12,
       "Please enter new User PIN"},
      {3, 1, "Unblock User PIN", "Please enter current Token Security Officer PIN", 1008, 12,
       "Please enter new User PIN"},
      {5, 2, "Change Security Officer PIN", "Please enter current Token Security Officer PIN",
       1009, 31, "Please enter new Security Officer PIN"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Narrow(e[s.entered].caption), s.caption);
    EXPECT_EQ(Narrow(e[s.entered].title), s.currentTitle);
    EXPECT_EQ(e[s.entered].helpContext, s.help);
    EXPECT_EQ(Narrow(c[s.chosen].caption), s.caption);
    EXPECT_EQ(Narrow(c[s.chosen].label1), "PIN");
    EXPECT_EQ(Narrow(c[s.chosen].label2), "Confirm PIN");
    EXPECT_EQ(c[s.chosen].maxLength, s.newLimit);
    EXPECT_EQ(Narrow(c[s.chosen].title), s.newTitle);
    EXPECT_EQ(c[s.chosen].helpContext, s.help);
  }
  // The token took the PINs: user PIN 2468, SO PIN "new so pin".
  uint32_t context = 0;
  ASSERT_EQ(ikey_CreateContext(&context, 0, 512), 0);
  ASSERT_EQ(ikey_OpenDevice(context, kIKeyOpenBySerial, Serial(serial).data()), 0);
  int32_t status = -5;
  VerifyUserPin("2468", context, status);
  EXPECT_EQ(status, 0);
  VerifySoPin("new so pin", context, status);
  EXPECT_EQ(status, 0);
  ikey_ResetSecurityState(context, 0);
  ikey_CloseDevice(context);
  ikey_DeleteContext(context);
}

// A failed PIN change shows its code; the current PIN is verified before the new one
// is held to its rules, so a wrong current PIN is reported whatever the new one is.
TEST_F(IKeyDialogs, AFailedPinChangeShowsItsCode) {
  struct Case {
    const char* button;
    const char* current;
    const char* fresh;
    const char* text;
  };
  const Case cases[] = {
      {"bChangeUserPIN", "1234", "12a4", "A PIN should only contain digits"},
      {"bChangeUserPIN", "9999", "12a4", "Access denied."},
      {"bUnblockUserPIN", "12345678", "", "A PIN should contain from one to eight (1-8) digits"},
      {"bUnblockUserPIN", "wrong", "", "Access denied."},
      {"bChangeSOPIN", "12345678", "new ",
       "A Security Officer PIN should not contain trailing and leading spaces"},
      {"bChangeSOPIN", "wrong", "new ", "Access denied."},
  };
  const std::string serial = sim.Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.current);
    pswtest::ScriptedPrompts prompts;
    testsupport::ScriptedMessageBoxes boxes;
    prompts.answers = {"1234", c.current, c.fresh, "1234"};  // the name read before and after
    Edit(serial, [&](QWidget* editor) {
      WaitName(editor);
      testsupport::ClickButton(editor, c.button);
    });
    EXPECT_EQ(boxes.OnlyText().toStdString(), c.text);
  }
}

TEST_F(IKeyDialogs, OpenTokenEditorWithASerialThatDoesNotParse) {
  std::unique_ptr<QObject> object;
  EXPECT_FALSE(CurrentTokenAPI()->OpenTokenEditor(nullptr, "not a serial", object));
  EXPECT_EQ(CurrentTokenAPI()->LastErrorCode(), kIKeyNoDevice);
}

}  // namespace
