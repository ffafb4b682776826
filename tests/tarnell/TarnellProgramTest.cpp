// The Tarnell program's main window driven offscreen through the token layer's
// calling sequence (choose the kind, select a token, show its serial and label,
// change its PIN, open its editor) with each kind: SoftHSM2 as eToken and as Avtor at
// once, the simulated iKey and Crystal-1 libraries.
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "tarnell/TarnellForm.h"
#include "tarnell/TarnellTokenTypes.h"
#include "tarnell/TokenCrystal1.h"
#include "tests/support/Crystal1Simulator.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tarnell/AvtorTestSupport.h"
#include "tests/tokens/IKeyTestSupport.h"
#include "tests/tokens/TestBackends.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyUtil.h"
#include "tokens/TokenTypes.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ScriptedMessageBoxes;
using testsupport::WhenModalAppears;
using namespace tokens;

// Picks the kind the test wants among those offered.
struct TPickKind final : ITokenTypeChooser {
  int wanted = kTokenTypeNone;
  std::vector<int> offered;
  bool Choose(QWidget*, const TInstalledTokenTypes& types, int& typeId) override {
    offered.clear();
    for (const auto& t : types) offered.push_back(t.typeId);
    for (const auto& t : types)
      if (t.typeId == wanted) {
        typeId = wanted;
        return true;
      }
    return false;
  }
  ScopedTokenTypeChooser scope{*this};
};

// Points the overrides of these library variables at a missing file.
struct TNotInstalled {
  TNotInstalled(const testsupport::TempDir& dir, std::vector<const char*> variables) {
    for (const char* v : variables) env.push_back(std::make_unique<testsupport::ScopedEnv>(v, (dir / "none.so").c_str()));
  }
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
};

class TarnellProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::SetDefaultMessages();
    form = std::make_unique<tarnell::TTarnellForm>();
    form->show();
  }
  void TearDown() override {
    form.reset();
    tarnell::CreateTokenAPI(kTokenTypeNone);
  }

  QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(QLatin1String(name)); }
  std::string Shown(const char* name) {
    auto* label = form->findChild<QLabel*>(QLatin1String(name));
    if (label == nullptr) ADD_FAILURE() << "no label " << name;
    return label != nullptr ? label->text().toStdString() : std::string();
  }
  bool Enabled(const char* name) { return Button(name)->isEnabled(); }
  void Choose(int kind) {
    chooser.wanted = kind;
    Button("bChooseKind")->click();
  }
  void Select(const std::string& row) {
    WhenModalAppears([row](QWidget* w) { avtortest::ChooseRow(w, row); });
    Button("bSelectToken")->click();
  }
  // Opens the editor and closes it; answers the object name of the window shown.
  std::string OpenEditor() {
    std::string shown;
    WhenModalAppears([&](QWidget* w) {
      shown = w->objectName().toStdString();
      static_cast<QDialog*>(w)->reject();
    });
    Button("bTokenEditor")->click();
    return shown;
  }
  // Clicks a button of the window and answers the modal dialogs that appear one after
  // the other: each step gets one dialog. Steps left over fail the test, which waits
  // until the watch for the next dialog has given up, so that none outlives it.
  void ClickThroughDialogs(const char* button, std::deque<std::function<void(QWidget*)>> steps) {
    modalSteps = std::move(steps);
    NextModal();
    Button(button)->click();
    if (modalSteps.empty()) return;
    ADD_FAILURE() << modalSteps.size() << " dialogs did not appear";
    testsupport::ProcessEventsUntil([] { return false; }, kModalWaitMs + 500);
    modalSteps.clear();
  }
  void NextModal() {
    const auto answer = [this](QWidget* w) {
      std::function<void(QWidget*)> step = std::move(modalSteps.front());
      modalSteps.pop_front();
      if (!modalSteps.empty()) NextModal();
      step(w);
    };
    WhenModalAppears(answer, kModalWaitMs);
  }
  static constexpr int kModalWaitMs = 5000;
  static std::function<void(QWidget*)> Click(const char* button) {
    return [button](QWidget* w) { testsupport::ClickButton(w, button); };
  }
  // The text a label shows as a user can select it: a label that took its text as
  // markup shows (and gives) other characters.
  std::string Displayed(const char* name) {
    auto* label = form->findChild<QLabel*>(QLatin1String(name));
    if (label == nullptr) {
      ADD_FAILURE() << "no label " << name;
      return {};
    }
    label->setSelection(0, static_cast<int>(label->text().size()));
    return label->selectedText().toStdString();
  }
  // No PIN (nullopt) cancels that prompt.
  void ChangePin(std::optional<std::string> oldPin, std::optional<std::string> newPin = std::nullopt) {
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {oldPin};
    if (oldPin) prompts.answers.push_back(newPin);
    Button("bChangePin")->click();
  }
  // Every text of the window is shown whole: each wrapped label has the height its
  // lines need at its width and lies inside the window.
  void ExpectTextsWhole() {
    for (QLabel* label : form->findChildren<QLabel*>()) {
      if (!label->isVisible() || !label->wordWrap()) continue;
      SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
      EXPECT_TRUE(form->rect().contains(label->geometry()));
    }
  }

  TPickKind chooser;
  std::unique_ptr<tarnell::TTarnellForm> form;
  std::deque<std::function<void(QWidget*)>> modalSteps;
};

TEST_F(TarnellProgram, SoftHsmAsEtokenAndAsAvtor) {
  avtortest::TAvtorHsm hsm;
  TNotInstalled others(hsm.Dir(), {"ORVISTO_LIB_EKEYCR1_DLL", "ORVISTO_LIB_EKEYC1D_DLL", "ORVISTO_LIB_IKEYAPI_DLL"});
  const std::string serial = hsm.InitToken("both kinds", "87654321", "1111");
  const auto logsIn = [&](const std::string& pin) {
    int status = -1;
    hsm.Tool("--token-label 'both kinds' --login --pin " + pkcs11test::Quote(pin) + " -O", &status);
    return status == 0;
  };
  EXPECT_TRUE(Enabled("bChooseKind"));
  EXPECT_FALSE(Enabled("bSelectToken") || Enabled("bChangePin") || Enabled("bTokenEditor"));

  const struct Step {
    int kind;
    const char* name;
    std::string oldPin, newPin;
    bool editor;
  } steps[] = {{kTokenTypeAvtor, "Avtor Passive Token", "1111", "2222", false},
               {kTokenTypePKCS11, "Aladdin eToken Pro", "2222", "3333", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ScriptedMessageBoxes boxes;
    Choose(s.kind);
    EXPECT_EQ(chooser.offered, (std::vector<int>{kTokenTypeAvtor, kTokenTypePKCS11}));
    EXPECT_EQ(Shown("lKind"), s.name);
    EXPECT_EQ(Shown("lSerial"), "");
    EXPECT_TRUE(Enabled("bSelectToken"));
    EXPECT_FALSE(Enabled("bChangePin"));

    Select(serial);
    EXPECT_EQ(Shown("lSerial"), serial);
    EXPECT_EQ(Shown("lLabel"), "both kinds");
    EXPECT_TRUE(Enabled("bChangePin"));
    EXPECT_EQ(Enabled("bTokenEditor"), s.editor);

    ChangePin(s.oldPin, s.newPin);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(logsIn(s.newPin));
    EXPECT_FALSE(logsIn(s.oldPin));

    ChangePin("wrong", "4444");  // one box, and the window shows the error
    EXPECT_EQ(boxes.OnlyText(), "The specified PIN is incorrect.");
    EXPECT_EQ(Shown("lError"), "The specified PIN is incorrect.");
    if (s.editor) {
      EXPECT_EQ(OpenEditor(), "TokenEditorPKCS11Form");
    }
  }

  {  // Cancelling the choice changes nothing and says nothing.
    ScriptedMessageBoxes boxes;
    Choose(kTokenTypeNone);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Shown("lKind"), "Aladdin eToken Pro");
    EXPECT_EQ(Shown("lSerial"), serial);
  }
  {  // No driver at all: the message in a box; the back-end stays.
    TNotInstalled none(hsm.Dir(), {"ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL"});
    ScriptedMessageBoxes boxes;
    Choose(kTokenTypePKCS11);
    EXPECT_EQ(boxes.OnlyText(), "Please install the token drivers.");
    EXPECT_EQ(Shown("lError"), "Please install the token drivers.");  // the error that ended it
    EXPECT_EQ(Shown("lKind"), "Aladdin eToken Pro");
  }
}

TEST_F(TarnellProgram, TheIKeySimulator) {
  testsupport::ScopedIKeySimulator ikey;
  TNotInstalled others(testsupport::TempDir(), {"ORVISTO_LIB_EKEYCR1_DLL", "ORVISTO_LIB_EKEYC1D_DLL",
                                               "ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL"});
  const std::string serial = ikey.Create({"--slot", "1", "--name", "Tarnell's iKey"});
  ikey.Create({"--slot", "2", "--name", "Kestrel-Long-Token-Name-01234567"});  // as long as a name gets
  ScriptedMessageBoxes boxes;
  Choose(kTokenTypeIKey1000);
  EXPECT_TRUE(chooser.offered.empty());  // the only kind: no choice
  EXPECT_EQ(Shown("lKind"), "Rainbow iKey1000");
  // The selection dialog shows every cell whole, the longest name included.
  QStringList cut = {"not looked at"};
  WhenModalAppears([&](QWidget* w) {
    QEvent activate(QEvent::WindowActivate);  // it fills its list once activated
    QApplication::sendEvent(w, &activate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->findChild<QPushButton*>("bCancel")->isEnabled(); }));
    QTest::qWait(50);  // the layout has settled once the events of the fill have run
    cut = testsupport::CutCells(w->findChild<QTreeWidget*>("ListView"));
    avtortest::ChooseRow(w, serial);
  });
  Button("bSelectToken")->click();
  EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
  EXPECT_EQ(Shown("lSerial"), serial);
  EXPECT_EQ(Shown("lLabel"), "Tarnell's iKey");
  // The iKey back-end has no PIN change of its own: its editor changes the PIN.
  EXPECT_FALSE(Enabled("bChangePin"));
  EXPECT_TRUE(Enabled("bTokenEditor"));
  EXPECT_FALSE(OpenEditor().empty());
  EXPECT_EQ(boxes.Count(), 0u);
}

// The iKey editor's actions whose change is made but whose ending reset of the token's
// security state fails twice (the reset and its retry): the change is on the token,
// and one box says what was done, that the token's PIN state could not be cleared and
// the token is to be pulled out, with the code; while it shows, the PIN the action
// verified is still verified, as it says. A change that fails itself (a wrong current
// PIN) shows its own failure alone, as it always did.
TEST_F(TarnellProgram, AnIKeyEditorActionDoneWhoseEndingResetFailsSaysWhatWasDone) {
  testsupport::ScopedIKeySimulator ikey;
  TNotInstalled others(testsupport::TempDir(), {"ORVISTO_LIB_EKEYCR1_DLL", "ORVISTO_LIB_EKEYC1D_DLL",
                                               "ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL"});
  const std::string serial = ikey.Create({"--name", "Before", "--user-pin", "1234", "--so-pin", "officer"});
  Choose(kTokenTypeIKey1000);
  Select(serial);
  const std::string nothingVerified = "security      user not verified, SO not verified";
  // Each box's text, and whether a PIN was verified on the token while it showed.
  struct TBoxes final : foundation::IMessageBoxPresenter {
    explicit TBoxes(std::function<bool()> verifiedNow) : verified(std::move(verifiedNow)) {}
    int Show(const foundation::TMsgBoxRequest& request) override {
      texts.push_back(foundation::ToQString(request.text).toStdString());
      verifiedWhileShown.push_back(verified());
      return foundation::IDOK;
    }
    std::vector<std::string> texts;
    std::vector<bool> verifiedWhileShown;
    std::function<bool()> verified;  // whether a PIN is verified on the token now
    foundation::ScopedMessageBoxPresenter scope{*this};
  };
  const auto line = [&](const std::string& start) {
    const std::string show = ikey.Show(serial);
    const size_t at = show.find("\n" + start);
    return at == std::string::npos ? std::string() : show.substr(at + 1, show.find('\n', at + 1) - at - 1);
  };
  // Whether the token takes this PIN now (the user PIN, else the SO PIN).
  const auto takes = [&](bool user, const std::string& pin) {
    uint32_t context = 0;
    int32_t status = -1;
    EXPECT_EQ(ikey_CreateContext(&context, kIKeyContextFlags, kIKeyApiVersion), 0);
    EXPECT_EQ(ikey_OpenDevice(context, kIKeyOpenBySerial, ikeytest::Serial(serial).data()), 0);
    if (user) VerifyUserPin(pin, context, status);
    else VerifySoPin(pin, context, status);
    EXPECT_EQ(IKeyEndContext(context), 0);
    return status == 0;
  };
  const std::string tail =
      ", but the token's PIN state could not be cleared afterwards (error code 12): a PIN may still be verified "
      "on it. Pull the token out of the computer now.";
  const struct Case {
    const char* button;
    std::vector<std::string> answers;  // as the action asks: the name or current PIN, then the new one
    std::string box;
    bool verified;  // while the box shows
    std::function<bool()> done;
  } cases[] = {
      {"bSetName", {"After", "officer"}, "The token name was set" + tail, true,
       [&] { return line("name") == "name          \"After\""; }},
      {"bChangeUserPIN", {"1234", "5678"}, "The user PIN was changed" + tail, true, [&] { return takes(true, "5678"); }},
      {"bUnblockUserPIN", {"officer", "2468"}, "The user PIN was unblocked" + tail, true,
       [&] { return takes(true, "2468"); }},
      {"bChangeSOPIN", {"officer", "new officer"}, "The Security Officer PIN was changed" + tail, true,
       [&] { return takes(false, "new officer"); }},
      {"bChangeUserPIN", {"9999", "1357"}, "Access denied.", false, [&] { return takes(true, "2468"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.answers[0]);
    TBoxes boxes([&] { return line("security") != nothingVerified; });
    pswtest::ScriptedPrompts prompts;
    prompts.answers.assign(c.answers.begin(), c.answers.end());
    ClickThroughDialogs("bTokenEditor", {[&](QWidget* editor) {
      // The name is read as the editor opens; then the action meets the rules. Its
      // resets: at its start, at its end (the 2nd) and the end's retry (the 3rd).
      EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->findChild<QLineEdit*>("eTokenName")->text().isEmpty(); }));
      ikey.SetFaults("fail ikey_ResetSecurityState 12 2\nfail ikey_ResetSecurityState 12 3\n");
      testsupport::ClickButton(editor, c.button);
      ikey.SetFaults("");
      testsupport::ClickButton(editor, "bClose");
    }});
    EXPECT_EQ(boxes.texts, std::vector<std::string>{c.box});
    EXPECT_EQ(boxes.verifiedWhileShown, std::vector<bool>{c.verified});
    EXPECT_TRUE(c.done());
    EXPECT_TRUE(prompts.answers.empty());
    EXPECT_EQ(line("security"), nothingVerified);  // the name read after the action reset it
  }
}

TEST_F(TarnellProgram, TheCrystal1Simulators) {
  for (const auto& [kind, sim, name] : {std::tuple{kTokenTypeCrystal1B, "crystal1b", "Crystal-1B Token"},
                                        std::tuple{kTokenTypeCrystal1D, "crystal1d", "Crystal-1D Token"}}) {
    SCOPED_TRACE(name);
    testsupport::ScopedCrystal1Simulator crystal(sim);
    TNotInstalled others(testsupport::TempDir(),
                         {"ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL", "ORVISTO_LIB_IKEYAPI_DLL"});
    const std::string serial = crystal.Create();
    ScriptedMessageBoxes boxes;
    Choose(kind);
    EXPECT_EQ(chooser.offered, (std::vector<int>{kTokenTypeCrystal1B, kTokenTypeCrystal1D}));
    EXPECT_EQ(Shown("lKind"), name);
    Select(serial);
    EXPECT_EQ(Shown("lSerial"), serial);
    EXPECT_TRUE(Enabled("bTokenEditor"));
    EXPECT_FALSE(OpenEditor().empty());
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

// Crystal-1 libraries of one kind, the others not installed.
struct TCrystal1Only {
  explicit TCrystal1Only(const char* kind) : crystal(kind) {}
  testsupport::ScopedCrystal1Simulator crystal;
  TNotInstalled others{testsupport::TempDir(), {"ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL",
                                                "ORVISTO_LIB_IKEYAPI_DLL"}};
};

std::vector<std::string> BoxTexts(const ScriptedMessageBoxes& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes.Shown()) texts.push_back(foundation::ToQString(box.text).toStdString());
  return texts;
}

// Select Token with no Crystal-1 token to offer (none inserted, or a library that
// counts none) shows the selection dialog with an empty list, as the other kinds do;
// Refresh lists a token inserted meanwhile.
TEST_F(TarnellProgram, SelectTokenWithoutACrystal1TokenShowsAnEmptyList) {
  for (const bool deviceThere : {false, true}) {
    SCOPED_TRACE(deviceThere ? "the library counts no device" : "no device");
    TCrystal1Only only("crystal1d");
    if (deviceThere) {
      only.crystal.Create({"--serial", "C1D-LATE"});
      only.crystal.SetFaults("fail C1DEnumDevices 0\n");
    }
    ScriptedMessageBoxes boxes;
    Choose(kTokenTypeCrystal1D);
    bool emptyListShown = false;
    const auto checkThenRefresh = [&](QWidget* w) {
      const auto enabled = [w](const char* name) {
        return w->findChild<QPushButton*>(QLatin1String(name))->isEnabled();
      };
      emptyListShown = avtortest::Column(w, 1).empty() && !enabled("bOK") && !enabled("bEdit") &&
                       enabled("biKeyRefresh") && enabled("bCancel");
      if (deviceThere) only.crystal.SetFaults("");  // the library counts it now
      else only.crystal.Create({"--serial", "C1D-LATE"});  // inserted
      testsupport::ClickButton(w, "biKeyRefresh");
    };
    ClickThroughDialogs("bSelectToken", {checkThenRefresh, [](QWidget* w) { avtortest::ChooseRow(w, "C1D-LATE"); }});
    EXPECT_TRUE(emptyListShown);
    EXPECT_EQ(Shown("lSerial"), "C1D-LATE");
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

// Serial numbers that differ only in letter case name two tokens: the one selected is
// the one whose label shows, whose PIN changes and that is formatted.
TEST_F(TarnellProgram, SerialsThatDifferOnlyInLetterCaseAreTwoTokens) {
  for (const auto& [kind, sim, serial] : {std::tuple{kTokenTypeCrystal1B, "crystal1b", "C1B-AB01"},
                                          std::tuple{kTokenTypeCrystal1D, "crystal1d", "C1D-AB01"}}) {
    SCOPED_TRACE(sim);
    TCrystal1Only only(sim);
    std::string lowerSerial = serial;
    for (char& c : lowerSerial) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string upper = only.crystal.Create({"--serial", serial, "--name", "Upper", "--pin", "1111"});
    const std::string lower = only.crystal.Create({"--serial", lowerSerial, "--name", "Lower", "--pin", "2222"});
    ScriptedMessageBoxes boxes;
    Choose(kind);
    Select(lower);
    EXPECT_EQ(Shown("lSerial"), lower);
    EXPECT_EQ(Shown("lLabel"), "Lower");

    ChangePin("2222", "3333");
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{});
    EXPECT_EQ(Shown("lStatus"), "The user PIN was changed.");

    boxes.QueueAnswer(foundation::IDYES);  // format the token?
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {"3333"};  // its log-on
    ClickThroughDialogs("bTokenEditor", {Click("bFormat"), Click("bClose")});
    const std::vector<std::string> texts = BoxTexts(boxes);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("S/N " + lower + "?"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "Format complete");

    EXPECT_EQ(only.crystal.Field(lower, "pin"), "33333333");
    EXPECT_EQ(only.crystal.Field(upper, "pin"), "31313131");
    EXPECT_EQ(only.crystal.Field(lower, "formatted"), "yes (1 times)");
    EXPECT_EQ(only.crystal.Field(upper, "formatted"), "yes (0 times)");
  }
}

// Two tokens that report one serial number cannot be told apart: Tarnell refuses to
// select either, to open the editor, and to format, self-test or change the PIN of
// "the" token, each time in a box that names the serial, and touches neither token.
TEST_F(TarnellProgram, ASerialThatTwoTokensReportIsRefusedWithItsName) {
  TCrystal1Only only("crystal1b");
  testsupport::ScopedCrystal1Simulator& crystal = only.crystal;
  const std::string serial = crystal.Create({"--serial", "C1B-0007", "--name", "First", "--pin", "1111"});
  Choose(kTokenTypeCrystal1B);
  Select(serial);  // the only one so far
  EXPECT_EQ(Shown("lLabel"), "First");
  const std::string refusal =
      "More than one inserted token has the S/N C1B-0007. Remove all of them but the one you mean and try again.";
  const auto insertTheSecondThenFormat = [&](QWidget* editor) {
    crystal.Create({"--serial", serial, "--name", "Second", "--pin", "2222", "--same-serial-allowed"});
    testsupport::ClickButton(editor, "bFormat");
  };
  {
    SCOPED_TRACE("inserted while the editor is open: each action refuses");
    ScriptedMessageBoxes boxes;
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {"2222", "3333"};  // the PIN change asks for the PINs first
    ClickThroughDialogs("bTokenEditor", {insertTheSecondThenFormat, Click("bSelfTest"), Click("bChangeUserPIN"),
                                         Click("bClose")});
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>(3, refusal));
  }
  {
    SCOPED_TRACE("the window's Change PIN");
    ScriptedMessageBoxes boxes;
    ChangePin("2222", "3333");
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{refusal});
    EXPECT_EQ(Shown("lError"), refusal);
    EXPECT_EQ(Shown("lLabel"), "");  // not the first token's label
  }
  {
    SCOPED_TRACE("the window's Token Editor: no editor");
    ScriptedMessageBoxes boxes;
    Button("bTokenEditor")->click();
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{refusal});
  }
  for (const char* row : {"First", "Second"}) {
    SCOPED_TRACE(std::string("selecting the row of ") + row);
    ScriptedMessageBoxes boxes;
    bool listedAgain = false;
    const auto checkThenCancel = [&](QWidget* w) {
      listedAgain = avtortest::Column(w, 0) == std::vector<std::string>{"First", "Second"};
      testsupport::ClickButton(w, "bCancel");
    };
    ClickThroughDialogs("bSelectToken", {[row](QWidget* w) { avtortest::ChooseRow(w, row); }, checkThenCancel});
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{refusal});
    EXPECT_TRUE(listedAgain);
  }
  const std::vector<std::string> none;
  EXPECT_EQ(crystal.CallsOf({"C1LogOn", "C1ChangePassword", "C1SelfTest", "C1Format"}), none);
  EXPECT_EQ(crystal.BusyDevices(), none);
}

// A lookup that cannot be sure it read every device cannot tell the token chosen from
// a twin that reports its serial number too, and one that reads both twins refuses
// too. Each case puts the twin "Other" beside "Chosen" and has the library hide a
// device from the lookup of Change PIN or Format (or count fewer devices than there
// are, which ends no walk): the action is refused in a box that names the serial, and
// neither twin is touched (no log-on with Chosen's PIN on Other, no PIN change, no
// format).
TEST_F(TarnellProgram, ALookupThatCannotTellTheTwinsApartActsOnNeither) {
  using TArgs = std::vector<std::string>;
  const std::string serial = "C1B-SAME";
  const TArgs chosen = {"--serial", serial, "--name", "Chosen", "--pin", "1111"};
  const auto twin = [&](const char* pin) {
    return TArgs{"--serial", serial, "--name", "Other", "--pin", pin, "--same-serial-allowed"};
  };
  const TArgs other = twin("1111");
  const TArgs bystander = {"--serial", "C1B-AAAA", "--name", "Bystander"};
  const auto at = [](TArgs device, const char* slot) {
    device.insert(device.end(), {"--slot", slot});
    return device;
  };
  const std::string notFound = "The token with S/N " + serial + " could not be found. Please insert it and try again.";
  const std::string shared =
      "More than one inserted token has the S/N " + serial + ". Remove all of them but the one you mean and try again.";
  const struct Case {
    const char* what;
    std::vector<TArgs> devices;  // present when Chosen is selected
    std::string hiding;          // rules while the list and the editor's name lookup read
    TArgs inserted;              // the device put in right before the action, if any
    std::string fault;           // rules the action's lookup meets
    const std::string& refusal;
  } cases[] = {
      {"a bystander pulled out while the walk reads it",
       {bystander, chosen}, "", other, "remove C1B-AAAA 3\n", notFound},
      {"a twin that does not tell its serial (the list shows one row)",
       {chosen, other}, "fail C1QuerySerialNumber 0 2\n", {}, "fail C1QuerySerialNumber 0 1\n", notFound},
      {"an open that fails in the middle of the walk", {at(chosen, "1")}, "", at(other, "0"),
       "fail C1OpenDevice 0 2\n", notFound},
      // The twins last: a walk that stopped at the library's answer would meet Other
      // first, or no twin at all.
      {"a library that counts two of three devices", {bystander, at(chosen, "2")}, "", at(other, "1"),
       "fail C1EnumDevices 2\n", shared},
      {"a library that counts one of three devices", {bystander, at(chosen, "2")}, "", at(other, "1"),
       "fail C1EnumDevices 1\n", shared},
      {"a library that counts two of three devices, the twin with another PIN", {bystander, at(chosen, "2")}, "",
       at(twin("2222"), "1"), "fail C1EnumDevices 2\n", shared},
  };
  const std::vector<std::string> none;
  for (const Case& c : cases) {
    for (const bool format : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (format ? ": Format" : ": Change PIN"));
      TCrystal1Only only("crystal1b");
      testsupport::ScopedCrystal1Simulator& crystal = only.crystal;
      for (const TArgs& device : c.devices) crystal.Create(device);
      Choose(kTokenTypeCrystal1B);
      crystal.SetFaults(c.hiding);
      Select("Chosen");
      ASSERT_EQ(Shown("lSerial"), serial);
      std::string otherPin = "31313131";
      const auto meetTheFault = [&] {
        if (!c.inserted.empty()) {
          crystal.Create(c.inserted);
          otherPin = crystal.StoredField("Other", "pin");
        }
        crystal.SetFaults(c.fault);
      };
      ScriptedMessageBoxes boxes;
      if (format) {
        boxes.QueueAnswer(foundation::IDYES);  // were it asked: format the token?
        pswtest::ScriptedPrompts prompts;
        prompts.answers = {"1111"};  // were it asked: the log-on
        crystal.SetFaults(c.hiding);
        ClickThroughDialogs("bTokenEditor", {[&](QWidget* editor) {
                                               meetTheFault();
                                               testsupport::ClickButton(editor, "bFormat");
                                             },
                                             Click("bClose")});
      } else {
        meetTheFault();
        ChangePin("1111", "3333");
        EXPECT_EQ(Shown("lError"), c.refusal);
        EXPECT_EQ(Shown("lStatus"), "");
      }
      EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{c.refusal});
      EXPECT_EQ(crystal.CallsOf({"C1LogOff", "C1LogOn", "C1ChangePassword", "C1Format"}), none);
      EXPECT_EQ(crystal.StoredField("Chosen", "pin"), "31313131");
      EXPECT_EQ(crystal.StoredField("Other", "pin"), otherPin);
      for (const char* name : {"Chosen", "Other"}) EXPECT_EQ(crystal.StoredField(name, "format-count"), "0") << name;
      EXPECT_EQ(crystal.BusyDevices(), none);
    }
  }
}

// The selection list and a lookup walk the same devices whatever the library counts:
// with the twins last and a library that counts fewer devices, Select Token lists all
// three and refuses either twin.
TEST_F(TarnellProgram, TheListShowsEveryDeviceALibraryCountsTooFewOf) {
  for (const char* count : {"1", "2"}) {
    SCOPED_TRACE(std::string("counting ") + count);
    TCrystal1Only only("crystal1b");
    testsupport::ScopedCrystal1Simulator& crystal = only.crystal;
    crystal.Create({"--serial", "C1B-AAAA", "--name", "Bystander"});
    crystal.Create({"--serial", "C1B-SAME", "--name", "Other", "--pin", "1111"});
    crystal.Create({"--serial", "C1B-SAME", "--name", "Chosen", "--pin", "1111", "--same-serial-allowed"});
    crystal.SetFaults(std::string("fail C1EnumDevices ") + count + "\n");
    Choose(kTokenTypeCrystal1B);
    ScriptedMessageBoxes boxes;
    std::vector<std::string> listed;
    const auto listThenCancel = [&](QWidget* w) {
      listed = avtortest::Column(w, 0);
      testsupport::ClickButton(w, "bCancel");
    };
    ClickThroughDialogs("bSelectToken", {[](QWidget* w) { avtortest::ChooseRow(w, "Chosen"); }, listThenCancel});
    EXPECT_EQ(listed, (std::vector<std::string>{"Bystander", "Other", "Chosen"}));
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"More than one inserted token has the S/N C1B-SAME. Remove "
                                                        "all of them but the one you mean and try again."});
    EXPECT_EQ(Shown("lSerial"), "");
  }
}

// EnumDevices' answer is no count when it is negative or larger than a walk goes: the
// walk ends where the library opens no more devices, and the token chosen is found
// and changed, the other left alone.
TEST_F(TarnellProgram, ALibraryThatGivesNoCountStillFindsTheChosenToken) {
  for (const char* answer : {"-1", "300"}) {
    for (const auto& [chosen, other] : {std::pair{"C1B-000A", "C1B-000B"}, std::pair{"C1B-000B", "C1B-000A"}}) {
      SCOPED_TRACE(std::string("EnumDevices answering ") + answer + ", choosing " + chosen);
      TCrystal1Only only("crystal1b");
      testsupport::ScopedCrystal1Simulator& crystal = only.crystal;
      crystal.Create({"--serial", "C1B-000A", "--pin", "1111"});
      crystal.Create({"--serial", "C1B-000B", "--pin", "1111"});
      crystal.SetFaults(std::string("fail C1EnumDevices ") + answer + "\n");
      Choose(kTokenTypeCrystal1B);
      std::vector<std::string> listed;
      ClickThroughDialogs("bSelectToken", {[&, chosen = chosen](QWidget* w) {
                            listed = avtortest::Column(w, 1);
                            avtortest::ChooseRow(w, chosen);
                          }});
      EXPECT_EQ(listed, (std::vector<std::string>{"C1B-000A", "C1B-000B"}));
      ASSERT_EQ(Shown("lSerial"), chosen);
      ScriptedMessageBoxes boxes;
      ChangePin("1111", "3333");
      EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{});
      EXPECT_EQ(Shown("lStatus"), "The user PIN was changed.");
      EXPECT_EQ(crystal.Field(chosen, "pin"), "33333333");
      EXPECT_EQ(crystal.Field(other, "pin"), "31313131");
      EXPECT_EQ(crystal.BusyDevices(), std::vector<std::string>{});
    }
  }
}

// A library whose device list never ends cannot say which devices are present: the
// walk stops at its bound unsure, and Tarnell says it cannot find the token (never that
// several report its serial, which the repeated rows would suggest), in the list and in
// a lookup, and touches no device.
TEST_F(TarnellProgram, ADeviceListThatNeverEndsNamesNoTwins) {
  TCrystal1Only only("crystal1b");
  testsupport::ScopedCrystal1Simulator& crystal = only.crystal;
  const std::string serial = crystal.Create({"--serial", "C1Q-0001", "--pin", "1111"});
  const std::string notFound = "The token with S/N C1Q-0001 could not be found. Please insert it and try again.";
  Choose(kTokenTypeCrystal1B);
  Select(serial);
  crystal.SetFaults("endless-devices\n");
  {
    SCOPED_TRACE("Change PIN");
    ScriptedMessageBoxes boxes;
    ChangePin("1111", "3333");
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{notFound});
    EXPECT_EQ(Shown("lError"), notFound);
  }
  {
    SCOPED_TRACE("Select Token");
    ScriptedMessageBoxes boxes;
    size_t rows = 0;
    bool listedAgain = false;
    const auto checkThenCancel = [&](QWidget* w) {
      listedAgain = avtortest::Column(w, 1).size() == rows;
      testsupport::ClickButton(w, "bCancel");
    };
    ClickThroughDialogs("bSelectToken", {[&](QWidget* w) {
                                           rows = avtortest::Column(w, 1).size();
                                           avtortest::ChooseRow(w, serial);
                                         },
                                         checkThenCancel});
    EXPECT_EQ(rows, static_cast<size_t>(tarnell::kMaxCrystal1Devices));  // what the walk found
    EXPECT_TRUE(listedAgain);
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{notFound});
  }
  EXPECT_EQ(crystal.CallsOf({"C1LogOff", "C1LogOn", "C1ChangePassword", "C1Format"}), std::vector<std::string>{});
  EXPECT_EQ(crystal.Field(serial, "pin"), "31313131");
  EXPECT_EQ(crystal.BusyDevices(), std::vector<std::string>{});
}

// A library may answer any 32-bit code, the two that the back-end once kept for its own
// refusals among them: the code shows as the library's code, in the box and under
// "Last error", even right after a refusal that named another token.
TEST_F(TarnellProgram, ALibrarysCodeShowsAsItsCodeAfterARefusal) {
  using Sim = testsupport::ScopedCrystal1Simulator;
  const struct Action {
    const char* what;
    std::function<void(Sim&, const std::string& code)> answer;  // makes the library answer code
    const char* button;                                         // in the editor; none: the window's Change PIN
    size_t boxes;
  } actions[] = {
      {"Change PIN", [](Sim& sim, const std::string& code) { sim.SetFaults("fail C1ChangePassword " + code); },
       nullptr, 1},
      {"Self Test", [](Sim& sim, const std::string& code) { sim.Set("C1B-000A", {"--self-test", code}); },
       "bSelfTest", 1},
      {"Format", [](Sim& sim, const std::string& code) { sim.SetFaults("fail C1Format " + code); }, "bFormat",
       2},  // the question, then the code
      {"the log-on of Format", [](Sim& sim, const std::string& code) { sim.SetFaults("fail C1LogOn " + code); },
       "bFormat", 2},
  };
  for (const int32_t code : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1}) {
    const std::string expected = "Crystal1 Error " + std::to_string(static_cast<uint32_t>(code));
    for (const Action& a : actions) {
      SCOPED_TRACE(std::string(a.what) + " answering " + std::to_string(code));
      TCrystal1Only only("crystal1b");
      Sim& crystal = only.crystal;
      crystal.Create({"--serial", "C1B-000A", "--pin", "1111"});
      crystal.Create({"--serial", "C1B-000B", "--pin", "1111"});
      Choose(kTokenTypeCrystal1B);
      Select("C1B-000B");
      crystal.Set("C1B-000B", {"--absent"});
      {
        ScriptedMessageBoxes refused;
        ChangePin("1111", "2222");
        ASSERT_EQ(Shown("lError"), "The token with S/N C1B-000B could not be found. Please insert it and try again.");
      }
      Select("C1B-000A");
      a.answer(crystal, std::to_string(code));
      ScriptedMessageBoxes boxes;
      if (a.button == nullptr) {
        ChangePin("1111", "2222");
        EXPECT_EQ(Shown("lError"), expected);
      } else {
        boxes.QueueAnswer(foundation::IDYES);  // format the token?
        pswtest::ScriptedPrompts prompts;
        prompts.answers = {"1111"};  // the log-on Format asks for
        ClickThroughDialogs("bTokenEditor", {Click(a.button), Click("bClose")});
      }
      const std::vector<std::string> texts = BoxTexts(boxes);
      ASSERT_EQ(texts.size(), a.boxes);
      EXPECT_EQ(texts.back(), expected);
      EXPECT_EQ(crystal.Field("C1B-000A", "pin"), "31313131");
    }
  }
}

// Token names, serial numbers and error texts are shown as they are: markup in them is
// text, not formatting.
TEST_F(TarnellProgram, NamesAndErrorTextsWithMarkupShowAsPlainText) {
  TCrystal1Only only("crystal1b");
  const std::string serial = only.crystal.Create(
      {"--serial", "C1B-<b>7</b>&lt;", "--name", "<b>Bold</b> &lt;i&gt; &amp; <br>more", "--pin", "1234"});
  Choose(kTokenTypeCrystal1B);
  Select(serial);
  EXPECT_EQ(Displayed("lLabel"), "<b>Bold</b> &lt;i&gt; &amp; <br>more");
  EXPECT_EQ(Displayed("lSerial"), serial);
  only.crystal.Set(serial, {"--absent"});
  ScriptedMessageBoxes boxes;
  ChangePin("1234", "5678");
  EXPECT_EQ(Displayed("lError"),
            "The token with S/N C1B-<b>7</b>&lt; could not be found. Please insert it and try again.");
}

// The window shows what the last action did: its failure under "Last error", nothing
// after a success or a cancel (the back-end keeps its last failure code), a line when
// the PIN was changed; the texts show whole and the window returns to its size.
TEST_F(TarnellProgram, TheWindowShowsTheOutcomeOfTheLastAction) {
  testsupport::ScopedCrystal1Simulator crystal("crystal1b");
  TNotInstalled others(testsupport::TempDir(), {"ORVISTO_LIB_EKEYC1D_DLL", "ORVISTO_LIB_CRYPTOKIDLL_DLL",
                                               "ORVISTO_LIB_ETPKCS11_DLL", "ORVISTO_LIB_IKEYAPI_DLL"});
  const std::string first = crystal.Create({"--serial", "C1B-0001", "--pin", "2468"});
  const std::string second = crystal.Create({"--serial", "C1B-0002"});
  Choose(kTokenTypeCrystal1B);
  Select(first);
  const QSize natural = form->size();

  const std::string wrongPin = "The specified PIN is incorrect.";
  const std::string notFound = "The token with S/N C1B-0001 could not be found. Please insert it and try again.";
  const std::string changed = "The user PIN was changed.";
  const struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> boxes;
    std::string error, status;
  } steps[] = {
      {"a wrong PIN", [&] { ChangePin("1357", "1111"); }, {wrongPin}, wrongPin, ""},
      {"the right PIN", [&] { ChangePin("2468", "8642"); }, {}, "", changed},
      {"a wrong PIN again", [&] { ChangePin("2468", "1111"); }, {wrongPin}, wrongPin, ""},
      {"a cancelled change", [&] { ChangePin(std::nullopt); }, {}, "", ""},
      {"the token pulled out",
       [&] {
         crystal.Set(first, {"--absent"});
         ChangePin("8642", "1111");
       },
       {notFound},
       notFound,
       ""},
      {"another token selected", [&] { Select(second); }, {}, "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ScriptedMessageBoxes boxes;
    step.act();
    std::vector<std::string> texts;
    for (const auto& box : boxes.Shown()) texts.push_back(foundation::ToQString(box.text).toStdString());
    EXPECT_EQ(texts, step.boxes);
    EXPECT_EQ(Shown("lError"), step.error);
    EXPECT_EQ(Shown("lStatus"), step.status);
    const auto* status = form->findChild<QLabel*>("lStatus");
    EXPECT_EQ(status != nullptr && status->isVisible(), !step.status.empty());
    ExpectTextsWhole();
  }
  EXPECT_EQ(crystal.Field(first, "pin"), "38363432");  // "8642", as pkcs11-tool would see it changed
  EXPECT_EQ(Shown("lSerial"), second);
  EXPECT_EQ(form->size(), natural);
}

// A back-end whose PIN change fails with the code and text the test gives it; a PIN
// change succeeds when the code is 0.
class TPinFailureAPI final : public tokenstest::TTestTokenAPI {
 public:
  TPinFailureAPI() : TTestTokenAPI(kTokenTypeCrystal1B) {}
  bool SelectToken(QWidget*, const WideString&, const WideString&) override { return true; }
  void GetSerialNumber(AnsiString& serial) override { serial = "7"; }
  bool ChangeUserPin(QWidget*, const AnsiString&, const foundation::TShortString&, const foundation::TShortString&,
                     bool&) override {
    return code == 0;
  }
  int LastErrorCode() const override { return code; }
  void ErrorText(int c, WideString& text) const override {
    if (withText) text = foundation::AnsiToWide(textOfCode);
    else TTestTokenAPI::ErrorText(c, text);  // the interface's default
  }
  static inline int code = 0;
  static inline bool withText = false;
  static inline std::string textOfCode;
};

std::unique_ptr<TAbstractTokenAPI> NewPinFailureAPI() { return std::make_unique<TPinFailureAPI>(); }

// A failure without a text of its own is never an empty box or an empty "Last error";
// a text of many lines makes the window taller, and it returns to its size after.
TEST_F(TarnellProgram, FailureTextsAreNeverEmptyAndShowWhole) {
  const TTokenAPIFactoryEntry kinds[] = {{kTokenTypeCrystal1B, &NewPinFailureAPI}};
  ASSERT_TRUE(tokens::CreateTokenAPI(kTokenTypeCrystal1B, kinds));
  form = std::make_unique<tarnell::TTarnellForm>();
  form->show();
  Button("bSelectToken")->click();
  const QSize natural = form->size();

  std::string manyLines;
  for (int i = 1; i <= 8; ++i) manyLines += "Line " + std::to_string(i) + " of a long report.\r\n";
  const struct Case {
    int code;
    bool withText;
    std::string text, shown;
    bool taller;
  } cases[] = {
      {-2, false, "", "The operation failed (error code -2).", false},
      {9, true, "", "The operation failed.", false},     // a table with an empty text
      {9, true, " \r\n", "The operation failed.", false},  // or only blanks
      {9, true, manyLines, "", true},
      {0, false, "", "", false},  // success
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TPinFailureAPI::code = c.code;
    TPinFailureAPI::withText = c.withText;
    TPinFailureAPI::textOfCode = c.text;
    ScriptedMessageBoxes boxes;
    ChangePin("1", "2");
    std::string expected = c.shown;
    if (c.taller) {  // shown with its lines broken at LF
      expected = manyLines;
      for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.replace(at, 2, "\n");
    }
    if (c.code == 0) {
      EXPECT_EQ(boxes.Count(), 0u);
    } else {
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.OnlyText().toStdString(), c.taller ? manyLines : c.shown);
    }
    EXPECT_EQ(Shown("lError"), expected);
    ExpectTextsWhole();
    if (c.taller) {
      EXPECT_GT(form->height(), natural.height() + 6 * form->fontMetrics().lineSpacing());
    }
  }
  EXPECT_EQ(Shown("lStatus"), "The user PIN was changed.");
  ChangePin(std::nullopt);  // an action that leaves no text: the window's own size again
  EXPECT_EQ(Shown("lStatus"), "");
  EXPECT_EQ(form->size(), natural);
  TPinFailureAPI::code = 0;
  TPinFailureAPI::withText = false;
}

// A back-end that selects a token whose label cannot be read.
class TUnreadableLabelAPI final : public tokenstest::TTestTokenAPI {
 public:
  TUnreadableLabelAPI() : TTestTokenAPI(kTokenTypePKCS11) {}
  bool SelectToken(QWidget*, const WideString&, const WideString&) override { return true; }
  void GetSerialNumber(AnsiString& serial) override { serial = "42"; }
  void GetTokenLabel(const AnsiString&, WideString&) override {
    throw foundation::TUnicodeException(AnsiString("The label cannot be read."));
  }
};

std::unique_ptr<TAbstractTokenAPI> NewUnreadableLabelAPI() { return std::make_unique<TUnreadableLabelAPI>(); }

// The view is brought up to date after each button inside the window's guard: a
// failure there is an error box over the window, never an exception in the event loop.
TEST_F(TarnellProgram, AFailingLabelReadAfterSelectingIsAnErrorBox) {
  const TTokenAPIFactoryEntry kinds[] = {{kTokenTypePKCS11, &NewUnreadableLabelAPI}};
  ASSERT_TRUE(tokens::CreateTokenAPI(kTokenTypePKCS11, kinds));
  form = std::make_unique<tarnell::TTarnellForm>();  // a window that knows the kind
  form->show();
  ScriptedMessageBoxes boxes;
  EXPECT_NO_THROW(Button("bSelectToken")->click());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.OnlyText(), "The label cannot be read.");
  EXPECT_EQ(boxes.Shown()[0].owner, form.get());
  EXPECT_EQ(Shown("lSerial"), "42");
  EXPECT_TRUE(form->isVisible());
}

}  // namespace
