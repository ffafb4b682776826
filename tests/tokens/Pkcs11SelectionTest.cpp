// The PKCS#11 back-end's token selection, serial and label, user PIN change and token
// editor against SoftHSM2, with pkcs11-tool as the outside peer.
#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/QtText.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/tokens/SoftHsm.h"
#include "tokens/Cryptoki.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/ChangeUserPin.h"
#include "tokens/gui/MechanismNames.h"
#include "tokens/gui/TokenEditorPKCS11.h"
#include "tokens/gui/TokenSel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tokens;
using pkcs11test::TListedToken;
using pkcs11test::TSoftHsm;
using pswtest::Find;
using testsupport::ClickButton;
using testsupport::ScriptedMessageBoxes;
using testsupport::WhenModalAppears;

// Factory table with the PKCS#11 entry alone; Api() creates from it, and TearDown passes
// kTokenTypeNone so the next test starts with no current token API.
constexpr TTokenAPIFactoryEntry kPkcs11Only[] = {{kTokenTypePKCS11, NewPKCS11TokenAPI}};

// Collects the text of one column from every top-level row, in row order; an empty list gives an
// empty vector.
std::vector<std::string> Column(QTreeWidget* list, int column) {
  std::vector<std::string> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    out.push_back(list->topLevelItem(i)->text(column).toStdString());
  return out;
}

// Converts through QString so the result is UTF-8, the form in which pkcs11-tool's labels are
// compared.
std::string Narrow(const WideString& s) { return foundation::ToQString(s).toStdString(); }

// The two PIN dialogs of a PIN change answered with these PINs.
struct ScriptedPins {
  // The first answer goes to the current-PIN prompt and the second to the new-PIN prompt, as the
  // tests read them back from entered[0] and chosen[0].
  ScriptedPins(const std::string& oldPin, const std::string& newPin) { prompts.answers = {oldPin, newPin}; }
  // Counts both kinds of prompt that were shown, so 2 means the whole change was asked for.
  size_t Asked() const { return prompts.entered.size() + prompts.chosen.size(); }
  pswtest::ScriptedPrompts prompts;
};

// The value of every CKM_ constant that p11-kit's header defines as a plain number.
std::map<std::string, CK_MECHANISM_TYPE> HeaderMechanisms() {
  // Reads the header under the include directory that ORVISTO_P11KIT_INCLUDE names; a header that
  // cannot be opened records a failure and yields an empty map, so every later name lookup fails.
  std::ifstream header(std::string(ORVISTO_P11KIT_INCLUDE) + "/p11-kit/pkcs11.h");
  EXPECT_TRUE(header.good());
  std::map<std::string, CK_MECHANISM_TYPE> values;
  // Only defines whose value is a parenthesised hex or decimal literal with UL match; group 1 is
  // the name without CKM_, group 2 the number. Defines built from other constants are skipped.
  const std::regex define(R"(^#define\s+CKM_(\w+)\s+\(((0x[0-9a-fA-F]+)|([0-9]+))UL\))");
  std::string line;
  std::smatch m;
  while (std::getline(header, line)) {
    // Base 0 lets stoul read both forms: "(0x10UL)" and "(16UL)" both give 16. A name defined
    // twice keeps its last value.
    if (std::regex_search(line, m, define)) values[m[1]] = std::stoul(m[2], nullptr, 0);
  }
  return values;
}

// The mechanisms pkcs11-tool -M prints for a slot, in its order, each as the value
// of its name ("SHA-1" is CKM_SHA_1) or of "mechtype-0x...".
std::vector<CK_MECHANISM_TYPE> ToolMechanisms(TSoftHsm& hsm, const std::string& slotHex) {
  const auto header = HeaderMechanisms();
  std::istringstream lines(hsm.Tool("--slot 0x" + slotHex + " -M"));
  std::vector<CK_MECHANISM_TYPE> out;
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines that begin with two spaces are mechanism rows; the slot header and any other
    // output are skipped.
    if (line.rfind("  ", 0) != 0) continue;
    // The name ends at the first comma; with no comma, find gives npos, and npos - 2 makes substr
    // take the rest of the line.
    std::string name = line.substr(2, line.find(',') - 2);
    if (name.rfind("mechtype-0x", 0) == 0) {
      // "mechtype-" is nine characters, so "mechtype-0x1a" leaves "0x1a", which stoul reads in
      // base 16 despite the prefix.
      out.push_back(std::stoul(name.substr(9), nullptr, 16));
      continue;
    }
    // Dashes become underscores and letters upper case, so the tool's "SHA-1" is looked up as
    // SHA_1, the header name without its CKM_ prefix.
    for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = header.find(name);
    if (it == header.end()) {
      // A name the header lacks is a test failure and is left out, so the returned list is then
      // shorter than the tool's output.
      ADD_FAILURE() << "pkcs11-tool names " << name << ", which the header lacks";
      continue;
    }
    out.push_back(it->second);
  }
  return out;
}

class Pkcs11Selection : public ::testing::Test {
 protected:
  // The flag goes to TSoftHsm; the faults fixture passes true to put the pass-through module in
  // front of SoftHSM2.
  explicit Pkcs11Selection(bool passThrough = false) : hsm(passThrough) {}
  void SetUp() override { foundation::SetDefaultMessages(); }
  void TearDown() override { CreateTokenAPI(kTokenTypeNone, kPkcs11Only); }

  // Creates the PKCS#11 token API lazily on first use and reuses the current one afterwards.
  TAbstractTokenAPI& Api() {
    if (CurrentTokenAPI() == nullptr) {
      EXPECT_TRUE(CreateTokenAPI(kTokenTypePKCS11, kPkcs11Only));
    }
    return *CurrentTokenAPI();
  }
  bool Select(const std::function<void(QWidget*)>& drive, const WideString& caption = {},
              const WideString& prompt = {}) {
    // The handler is armed before SelectToken because the selection dialog is modal and
    // SelectToken does not return until it closes.
    WhenModalAppears(drive);
    return Api().SelectToken(nullptr, caption, prompt);
  }

  TSoftHsm hsm;
};

TEST_F(Pkcs11Selection, TheDialogListsTheTokensPkcs11ToolLists) {
  const std::string serialA = hsm.InitToken("Tëst tokén ÄÖÜ");
  // 32 bytes exactly, ending in a two-byte character.
  const std::string longLabel = std::string(29, 'L') + "\xC3\xA9" + "x";
  const std::string serialB = hsm.InitToken(longLabel);
  const std::vector<TListedToken> listed = hsm.ListTokens();
  // Two initialized tokens plus the free slot SoftHSM2 adds.
  ASSERT_EQ(listed.size(), 3u);  // SoftHSM2 adds a free slot

  // A non-empty starting value shows that GetSerialNumber clears it while nothing has been chosen
  // yet.
  AnsiString serial = "stale";
  Api().GetSerialNumber(serial);
  EXPECT_EQ(serial, "");

  std::vector<std::string> labels, serials, memory;
  std::string title, prompt;
  EXPECT_TRUE(Select(
      [&](QWidget* w) {
        auto* list = Find<QTreeWidget>(w, "ListView");
        title = w->windowTitle().toStdString();
        prompt = Find<QLabel>(w, "lDisplayString")->text().toStdString();
        labels = Column(list, 0);
        memory = Column(list, 1);
        serials = Column(list, 2);
        list->clearSelection();
        // Picks the second row, so listed[1] must become the chosen token below.
        list->topLevelItem(1)->setSelected(true);
        ClickButton(w, "bOK");
      },
      u"Select the token", u"Which one?"));
  // The dialog title is the caption followed by a fixed product name.
  EXPECT_EQ(title, "Select the token Aladdin eToken Pro");
  EXPECT_EQ(prompt, "Which one?");
  std::vector<std::string> toolLabels, toolSerials;
  for (const TListedToken& token : listed) {
    toolLabels.push_back(token.label);
    toolSerials.push_back(token.serial);
  }
  EXPECT_EQ(labels, toolLabels);
  EXPECT_EQ(serials, toolSerials);
  // SoftHSM2 does not report its memory.
  EXPECT_EQ(memory, std::vector<std::string>(3, "? of ?"));

  Api().GetSerialNumber(serial);
  EXPECT_EQ(serial, listed[1].serial);
  WideString label;
  Api().GetTokenLabel(listed[1].serial, label);
  EXPECT_EQ(Narrow(label), listed[1].label);
  Api().GetTokenLabel(listed[0].serial, label);  // not the chosen one: read from its slot
  EXPECT_EQ(Narrow(label), listed[0].label);
  Api().GetTokenLabel("no such serial", label);
  EXPECT_EQ(Narrow(label), "");
  // The chosen serial is one of the two initialized tokens, not the free slot.
  EXPECT_TRUE(serial == serialA || serial == serialB);
}

TEST_F(Pkcs11Selection, TheDetailsListTheMechanismsPkcs11ToolPrints) {
  hsm.InitToken("details");
  const std::vector<TListedToken> listed = hsm.ListTokens();
  ASSERT_FALSE(listed.empty());
  const std::vector<CK_MECHANISM_TYPE> mechanisms = ToolMechanisms(hsm, listed[0].slotId);
  ASSERT_GT(mechanisms.size(), 20u);

  std::vector<std::pair<std::string, std::string>> rows;
  // Cancel closes the selection, so SelectToken reports false here.
  EXPECT_FALSE(Select([&](QWidget* w) {
    // Armed before View is clicked, because the details dialog is modal inside the selection
    // dialog's handler.
    WhenModalAppears([&](QWidget* details) {
      auto* lv = Find<QTreeWidget>(details, "lv");
      for (int i = 0; i < lv->topLevelItemCount(); ++i)
        rows.emplace_back(lv->topLevelItem(i)->text(0).toStdString(), lv->topLevelItem(i)->text(1).toStdString());
      ClickButton(details, "bOK");
    });
    ClickButton(w, "bView");
    ClickButton(w, "bCancel");
  }));
  // The details list 18 fixed rows before the mechanisms; row 17 is their heading, and mechanism i
  // sits at row 18 + i.
  ASSERT_EQ(rows.size(), 18 + mechanisms.size());
  EXPECT_EQ(rows[4], std::make_pair(std::string("Application-defined label of the token"), listed[0].label));
  EXPECT_EQ(rows[5].second, "SoftHSM project");
  EXPECT_EQ(rows[6].second, "SoftHSM v2");
  EXPECT_EQ(rows[7].second, listed[0].serial);
  EXPECT_EQ(rows[17].first, "Available Mechanisms:");
  int unnamed = 0;
  for (size_t i = 0; i < mechanisms.size(); ++i) {
    AnsiString name;
    MechanismName(mechanisms[i], name);
    EXPECT_EQ(rows[18 + i], std::make_pair(std::string(), name)) << i;
    // A MechanismName result that starts with "CKM_" is counted as a mechanism the name table does
    // not cover.
    unnamed += name.rfind("CKM_", 0) == 0;
  }
  // SoftHSM2 offers mechanisms newer than the table (SHA-256, AES key generation).
  EXPECT_GT(unnamed, 0);
}

TEST_F(Pkcs11Selection, CancelKeepsTheChoiceEditAndRefreshShowTheDialogAgain) {
  const std::string serial = hsm.InitToken("first");
  AnsiString chosen;
  // A first choice, then a dialog that is cancelled: the choice stays.
  ASSERT_TRUE(Select([](QWidget* w) { ClickButton(w, "bOK"); }));
  Api().GetSerialNumber(chosen);
  EXPECT_EQ(chosen, serial);

  // Stands in for running the editor: records the serial it was opened for and returns 1 without
  // showing anything.
  struct EditorRecorder final : ITokenEditorRunner {
    int Run(TTokenEditorPKCS11Form& form) override {
      serials.push_back(form.Serial());
      return 1;
    }
    std::vector<AnsiString> serials;
  } editors;
  ScopedTokenEditorRunner editorScope(editors);

  int dialogs = 0;
  // The handler re-arms itself because Edit and Refresh each bring the selection dialog back; the
  // third dialog cancels and does not re-arm, so dialogs ends at 3.
  std::function<void(QWidget*)> step = [&](QWidget* w) {
    ++dialogs;
    auto* list = Find<QTreeWidget>(w, "ListView");
    switch (dialogs) {
      case 1:  // without a row there is no OK, View or Edit; Edit opens the row's editor
        list->clearSelection();
        EXPECT_FALSE(Find<QPushButton>(w, "bOK")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>(w, "bEdit")->isEnabled());
        list->topLevelItem(0)->setSelected(true);
        ClickButton(w, "bEdit");
        break;
      case 2:
        ClickButton(w, "biKeyRefresh");
        break;
      default:
        EXPECT_EQ(Column(list, 2)[0], serial);  // read again after Refresh
        ClickButton(w, "bCancel");
        return;
    }
    WhenModalAppears(step);
  };
  EXPECT_FALSE(Select(step));
  EXPECT_EQ(dialogs, 3);
  // Only the Edit on the first dialog opened an editor, for the first row's serial.
  EXPECT_EQ(editors.serials, std::vector<AnsiString>{serial});
  Api().GetSerialNumber(chosen);
  EXPECT_EQ(chosen, serial);
}

TEST_F(Pkcs11Selection, AWorkerThreadWaitsForTheDialogOnTheMainThread) {
  const std::string serial = hsm.InitToken("threaded");
  // The library is initialized on the main thread before the worker calls SelectToken.
  Api().InitLibrary();
  std::atomic<bool> returned{false};
  QThread* dialogThread = nullptr;
  bool workerWaited = false;
  bool result = false;
  WhenModalAppears([&](QWidget* w) {
    // The handler runs where the dialog lives, so its thread is recorded here and compared with
    // the application thread below.
    dialogThread = w->thread();
    // Still open: the worker must still be waiting.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    workerWaited = !returned;
    ClickButton(w, "bOK");
  });
  pswtest::OnWorker([&] {
    result = CurrentTokenAPI()->SelectToken(nullptr, {}, {});
    returned = true;
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(dialogThread, QApplication::instance()->thread());
  EXPECT_TRUE(workerWaited);
  AnsiString chosen;
  Api().GetSerialNumber(chosen);
  EXPECT_EQ(chosen, serial);
}

TEST_F(Pkcs11Selection, AMissingLibraryIsReportedOnEveryAttempt) {
  // Points the library setting at a file that does not exist, for this scope only.
  testsupport::ScopedEnv missing("ORVISTO_LIB_ETPKCS11_DLL", (hsm.Dir() / "missing.so").c_str());
  const QString notFound = QString::fromStdString(foundation::MsgTextA(198));
  // Two attempts check that the failure is reported again, with the same box and error code,
  // instead of being remembered silently.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
    EXPECT_EQ(boxes.OnlyText(), notFound) << "attempt " << attempt;
    EXPECT_EQ(Api().LastErrorCode(), static_cast<int>(CKR_LIBRARY_NOT_FOUND)) << "attempt " << attempt;
  }
}

TEST_F(Pkcs11Selection, ChangeUserPinEndToEnd) {
  // Label, then security officer PIN, then user PIN.
  const std::string serial = hsm.InitToken("pins", "87654321", "1234");
  const auto logsIn = [&](const std::string& pin) {
    int status = -1;
    // -O lists objects after logging in, so exit status 0 means the token accepted the PIN.
    hsm.Tool("--token-label pins --login --pin " + pkcs11test::Quote(pin) + " -O", &status);
    return status == 0;
  };
  ASSERT_TRUE(logsIn("1234"));
  ASSERT_TRUE(Select([](QWidget* w) { ClickButton(w, "bOK"); }));

  {  // Cancel in either dialog: nothing happens, nothing is said.
    ScriptedMessageBoxes boxes;
    pswtest::ScriptedPrompts prompts;
    // The first change cancels at the current-PIN prompt; the second gives "1234" and cancels at
    // the new-PIN prompt, so two current prompts and one new-PIN prompt are asked.
    prompts.answers = {std::nullopt, "1234", std::nullopt};
    ChangeUserPinDialog(nullptr, serial);
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(prompts.entered.size(), 2u);
    EXPECT_EQ(prompts.chosen.size(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);
  }
  {  // A wrong current PIN: one box that says so.
    ScriptedMessageBoxes boxes;
    ScriptedPins pins("9999", "5555");
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(boxes.OnlyText(), "The specified PIN is incorrect.");
    ASSERT_EQ(pins.Asked(), 2u);
    const foundation::TEnterPasswordParams& current = pins.prompts.entered[0];
    const foundation::TExecGetSetPDlgParams& chosen = pins.prompts.chosen[0];
    EXPECT_EQ(Narrow(current.caption), "Change User PIN");
    EXPECT_EQ(Narrow(current.title), "Please enter current Token User PIN");
    EXPECT_EQ(current.helpContext, 1007);
    EXPECT_EQ(Narrow(chosen.caption), "Change User PIN");
    EXPECT_EQ(Narrow(chosen.title), "Please enter new User PIN");
    EXPECT_EQ(Narrow(chosen.label1), "PIN");
    EXPECT_EQ(Narrow(chosen.label2), "Confirm PIN");
    EXPECT_EQ(chosen.maxLength, 250);
    EXPECT_EQ(chosen.helpContext, 1007);
  }
  // The wrong-PIN attempt neither changed the PIN nor locked the user out.
  EXPECT_TRUE(logsIn("1234"));
  {  // The right one: no box, and the new PIN is the token's.
    ScriptedMessageBoxes boxes;
    ScriptedPins pins("1234", "new pin 5678");
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(boxes.Count(), 0u);
  }
  EXPECT_TRUE(logsIn("new pin 5678"));
  EXPECT_FALSE(logsIn("1234"));
  {  // The token is gone: one box with why, not the last error of before.
    // The token is deleted behind the back-end; the tool's output is printed only if the count
    // check fails.
    const std::string out = pkcs11test::Run("softhsm2-util --delete-token --serial " + serial + " 2>&1");
    ScriptedMessageBoxes boxes;
    ScriptedPins pins("new pin 5678", "0000");
    ChangeUserPinDialog(nullptr, serial);
    ASSERT_EQ(boxes.Count(), 1u) << out;
    const QString text = boxes.OnlyText();
    EXPECT_NE(text, "The specified PIN is incorrect.");
    EXPECT_NE(text, "The function executed successfully.");
    EXPECT_EQ(text.toStdString(), foundation::MsgTextA(157));  // the token is not present
  }
}

// A new PIN travels as text of the ANSI code page (1252 here), like the Master
// Password: a Cyrillic one would reach the token as question marks. The real Set
// Password dialog refuses it and stays open; the PIN typed next is the token's.
TEST_F(Pkcs11Selection, ANewPinThePageCannotHoldIsRefused) {
  const std::string serial = hsm.InitToken("pins", "87654321", "1234");
  ASSERT_TRUE(Select([](QWidget* w) { ClickButton(w, "bOK"); }));
  ScriptedMessageBoxes boxes;
  bool stayedOpen = false;
  WhenModalAppears([&](QWidget* current) {
    pswtest::TypeText(Find(current, "ePsw"), "1234");
    ClickButton(current, "bOK");
    WhenModalAppears([&](QWidget* fresh) {
      // The new PIN is typed as a Cyrillic word, which the comment above says the 1252 page cannot
      // hold.
      const QString russian = QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C");
      pswtest::TypeText(Find(fresh, "ePsw"), russian);
      pswtest::TypeText(Find(fresh, "eCfm"), russian);
      ClickButton(fresh, "bOK");
      // Visibility right after OK tells whether the dialog refused the PIN; if it closed, the test
      // stops here and stayedOpen fails below.
      stayedOpen = fresh->isVisible();
      if (!stayedOpen) return;
      // Both fields are cleared before typing, so the accepted PIN is exactly 5678.
      for (const char* edit : {"ePsw", "eCfm"}) {
        Find<QLineEdit>(fresh, edit)->clear();
        pswtest::TypeText(Find(fresh, edit), "5678");
      }
      ClickButton(fresh, "bOK");
    });
  });
  ChangeUserPinDialog(nullptr, serial);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(boxes.OnlyText(),
            "The password contains characters that cannot be represented in the current code page (1252).");
  int status = -1;
  hsm.Tool("--token-label pins --login --pin 5678 -O", &status);
  // Logging in with 5678 proves the retyped PIN, not the refused one, reached the token.
  EXPECT_EQ(status, 0);
}

TEST_F(Pkcs11Selection, TheEditorShowsTheTokenAndChangesItsPin) {
  const std::string serial = hsm.InitToken("edited ✓ token", "87654321", "1234");
  pswtest::RecordingHelp help;
  ScriptedMessageBoxes boxes;
  ScriptedPins pins("1234", "4321");
  std::unique_ptr<QObject> object;
  bool visibleDelete = true;
  std::string shownSerial, shownName;
  WhenModalAppears([&](QWidget* w) {
    EXPECT_EQ(w->objectName(), "TokenEditorPKCS11Form");
    EXPECT_EQ(w->windowTitle(), "Token Editor");
    shownSerial = Find<QLineEdit>(w, "eSerialNo")->text().toStdString();
    shownName = Find<QLineEdit>(w, "eTokenName")->text().toStdString();
    EXPECT_TRUE(Find<QLineEdit>(w, "eTokenName")->isReadOnly());
    visibleDelete = Find<QPushButton>(w, "bDeleteAllPrivateKeys")->isVisible();
    ClickButton(w, "bHelp");
    ClickButton(w, "bChangeUserPIN");
    ClickButton(w, "bClose");
  });
  // The serial is passed with surrounding blanks and a tab; the editor still finds the token and
  // shows the serial without them.
  EXPECT_TRUE(Api().OpenTokenEditor(nullptr, "  " + serial + " \t", object));
  EXPECT_EQ(shownSerial, serial);
  EXPECT_EQ(shownName, "edited ✓ token");
  EXPECT_FALSE(visibleDelete);
  // The Help button asked for help context 1002 once.
  EXPECT_EQ(help.contexts, std::vector<int>{1002});
  // Change User PIN inside the editor asked both PIN prompts and showed no box.
  EXPECT_EQ(pins.Asked(), 2u);
  EXPECT_EQ(boxes.Count(), 0u);
  int status = -1;
  hsm.Tool("--login --pin 4321 -O", &status);
  EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// The same operations in front of a module that misbehaves (the pass-through module
// forwarding to SoftHSM2).
class Pkcs11SelectionFaults : public Pkcs11Selection {
 protected:
  Pkcs11SelectionFaults() : Pkcs11Selection(true) {}
};

TEST_F(Pkcs11SelectionFaults, AMechanismCountBeyondTheListIsNotBelieved) {
  hsm.InitToken("many mechanisms");
  // Every C_GetMechanismList call now reports 100000 mechanisms, whatever the module returned.
  hsm.Control("mech_count 100000\n");
  int rows = 0;
  EXPECT_FALSE(Select([&](QWidget* w) {
    WhenModalAppears([&](QWidget* details) {
      rows = Find<QTreeWidget>(details, "lv")->topLevelItemCount();
      ClickButton(details, "bOK");
    });
    ClickButton(w, "bView");
    ClickButton(w, "bCancel");
  }));
  // The test expects the details to show at most 256 mechanisms after the 18 fixed rows.
  EXPECT_EQ(rows, 18 + 256);
}

TEST_F(Pkcs11SelectionFaults, ASlotThatCannotBeReadHidesNoOtherToken) {
  hsm.InitToken("one");
  hsm.InitToken("two");
  const std::vector<TListedToken> listed = hsm.ListTokens();
  ASSERT_EQ(listed.size(), 3u);
  struct Case {
    const char* control;
    std::vector<std::string> labels;
    std::vector<size_t> mechanisms;  // per row, 0 for none
  };
  // The first slot's information, the second slot's token information, the first
  // token's mechanism list.
  const Case cases[] = {
      {"rv C_GetSlotInfo 30 0 1\n", {listed[1].label, listed[2].label}, {}},
      {"rv C_GetTokenInfo 30 1 1\n", {listed[0].label, listed[2].label}, {}},
      {"rv C_GetMechanismList 30 0 1\n", {listed[0].label, listed[1].label, listed[2].label}, {0}},
  };
  for (const Case& c : cases) {
    // A fresh token API per case, so no token chosen or cached in a previous case carries over.
    CreateTokenAPI(kTokenTypeNone, kPkcs11Only);
    Api().InitLibrary();
    // Set after InitLibrary: the pass-through module restarts its call counts when the control
    // text changes, so the first counted call is the first one the selection makes.
    hsm.Control(c.control);
    std::vector<std::string> labels;
    int firstRowMechanisms = -1;
    EXPECT_FALSE(Select([&](QWidget* w) {
      labels = Column(Find<QTreeWidget>(w, "ListView"), 0);
      WhenModalAppears([&](QWidget* details) {
        // The fixed rows are subtracted, leaving the number of mechanisms the first row's details
        // show.
        firstRowMechanisms = Find<QTreeWidget>(details, "lv")->topLevelItemCount() - 18;
        ClickButton(details, "bOK");
      });
      ClickButton(w, "bView");
      ClickButton(w, "bCancel");
    })) << c.control;
    EXPECT_EQ(labels, c.labels) << c.control;
    if (!c.mechanisms.empty()) {
      EXPECT_EQ(firstRowMechanisms, 0) << c.control;
    } else {
      EXPECT_GT(firstRowMechanisms, 20) << c.control;
    }
    // Clearing the control text ends the fault before the next case.
    hsm.Control("");
  }
}

TEST_F(Pkcs11SelectionFaults, EveryPinChangeFailureIsOneBoxWithItsCause) {
  const std::string serial = hsm.InitToken("faults", "87654321", "1234");
  ASSERT_TRUE(Select([](QWidget* w) { ClickButton(w, "bOK"); }));
  struct Case {
    const char* control;
    CK_RV cause;
  };
  // With no pass count, every call to the named function fails: a4 is CKR_PIN_LOCKED, a2
  // CKR_PIN_LEN_RANGE, 30 CKR_DEVICE_ERROR, and e0 CKR_TOKEN_NOT_PRESENT.
  const Case cases[] = {
      {"rv C_Login a4\n", CKR_PIN_LOCKED},
      {"rv C_SetPIN a2\n", CKR_PIN_LEN_RANGE},
      {"rv C_OpenSession 30\n", CKR_DEVICE_ERROR},
      {"rv C_GetTokenInfo e0\n", CKR_TOKEN_NOT_PRESENT},  // the token is not found
  };
  for (const Case& c : cases) {
    hsm.Control(c.control);
    ScriptedMessageBoxes boxes;
    ScriptedPins pins("1234", "5678");
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(boxes.Count(), 1u) << c.control;
    if (boxes.Count() == 1) {
      EXPECT_EQ(foundation::ToWide(boxes.OnlyText()), CkrTextW(c.cause)) << c.control;
    }
    // The back-end's last error code must be the injected value itself, not a later or earlier
    // one.
    EXPECT_EQ(static_cast<CK_RV>(CurrentTokenAPI()->LastErrorCode()), c.cause) << c.control;
  }
  hsm.Control("");
  int status = -1;
  // Logging in with the old PIN after the faults are cleared shows that none of the failed changes
  // reached the token.
  hsm.Tool("--token-label faults --login --pin 1234 -O", &status);
  EXPECT_EQ(status, 0);  // the PIN never changed
}

}  // namespace
