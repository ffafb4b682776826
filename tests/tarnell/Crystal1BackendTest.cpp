// The Crystal-1 back-end against the simulated libraries: selection, names in code
// page 1251, the editor's actions (log-on, self-test, format, PIN change), its answers
// to every code, and the faults a library can show it.
#include "tests/tarnell/Crystal1TestSupport.h"

#include "tarnell/TarnellUtils.h"
#include "tokens/gui/ChangeUserPin.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

using namespace crystal1test;
using foundation::IDNO;
using foundation::IDYES;
using tarnell::kTokenSelCrystalCancel;
using tarnell::kTokenSelCrystalEdit;
using tarnell::kTokenSelCrystalOK;
using tarnell::kTokenSelCrystalRefresh;

// "Кристалл" in code page 1251, and as it reads.
constexpr char kCyrillicName1251[] = "CAF0E8F1F2E0EBEB";
const QString kCyrillicName = QString::fromUtf8("Кристалл");

size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c.compare(0, prefix.size(), prefix) == 0;
  }));
}

// ---- Selection --------------------------------------------------------------------------

using Crystal1Selection = Crystal1Test;

TEST_F(Crystal1Selection, ListsEveryDeviceWithItsNameIn1251AndRemembersTheChosenSerial) {
  const std::string a = sim.Create({"--name-hex", kCyrillicName1251});
  const std::string b = sim.Create({"--name", "Office"});
  const std::string c = sim.Create({"--name", "Spare"});
  selection.steps = {Choose(1, kTokenSelCrystalOK)};
  EXPECT_TRUE(Api().SelectToken(nullptr, {}, {}));
  ASSERT_EQ(selection.shown.size(), 1u);
  const TShownSelection& shown = selection.shown[0];
  EXPECT_EQ(shown.caption, QStringLiteral("Select a Token Crystal-1B Token"));
  EXPECT_EQ(shown.prompt, QStringLiteral("Please select a token"));
  const std::vector<std::pair<QString, QString>> rows = {
      {kCyrillicName, QString::fromStdString(a)},
      {QStringLiteral("Office"), QString::fromStdString(b)},
      {QStringLiteral("Spare"), QString::fromStdString(c)}};
  EXPECT_EQ(shown.rows, rows);
  AnsiString serial;
  Api().GetSerialNumber(serial);
  EXPECT_EQ(serial, b);
  // Every device opened for the list was closed again.
  for (const std::string& s : {a, b, c}) EXPECT_EQ(sim.Field(s, "open"), "handles  0") << s;
  WideString label;
  Api().GetTokenLabel(a, label);
  EXPECT_EQ(foundation::ToQString(label), kCyrillicName);
}

// No device, or a library that says none can be used: the dialog shows an empty list
// (as the other kinds do), and Refresh lists a token inserted since.
TEST_F(Crystal1Selection, NoDeviceShowsAnEmptyListAndRefreshFindsOneInsertedSince) {
  for (const bool deviceThere : {false, true}) {
    SCOPED_TRACE(deviceThere ? "a device, but the library counts none" : "no device");
    testsupport::ScopedCrystal1Simulator fresh;
    if (deviceThere) {
      fresh.Create({"--serial", "C1B-LATE"});
      fresh.SetFaults("fail C1EnumDevices 0\n");
    }
    selection.shown.clear();
    selection.steps = {[&](tarnell::TTokenSelCrystalForm&) {
                         if (deviceThere) fresh.SetFaults("");
                         else fresh.Create({"--serial", "C1B-LATE"});
                         return kTokenSelCrystalRefresh;
                       },
                       Choose(0, kTokenSelCrystalOK)};
    EXPECT_TRUE(Api().SelectToken(nullptr, u"Caption", u"Prompt"));
    ASSERT_EQ(selection.shown.size(), 2u);
    EXPECT_TRUE(selection.shown[0].rows.empty());
    EXPECT_EQ(selection.shown[0].caption, QStringLiteral("Caption Crystal-1B Token"));
    EXPECT_EQ(selection.shown[1].rows.size(), 1u);
    AnsiString serial;
    Api().GetSerialNumber(serial);
    EXPECT_EQ(serial, "C1B-LATE");
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

TEST_F(Crystal1Selection, ARemovedDeviceIsLeftOutAndRefreshReadsTheDevicesAgain) {
  const std::string a = sim.Create({"--name", "A"});
  const std::string b = sim.Create({"--name", "B"});
  const std::string c = sim.Create({"--name", "C"});
  sim.Set(b, {"--absent"});
  selection.steps = {[&](tarnell::TTokenSelCrystalForm&) {
                       sim.Set(c, {"--absent"});  // pulled out while the dialog is open
                       return kTokenSelCrystalRefresh;
                     },
                     Choose(0, kTokenSelCrystalOK)};
  EXPECT_TRUE(Api().SelectToken(nullptr, u"Choose", u"Which one?"));
  ASSERT_EQ(selection.shown.size(), 2u);
  EXPECT_EQ(selection.shown[0].rows.size(), 2u);
  EXPECT_EQ(selection.shown[0].rows[1].second, QString::fromStdString(c));
  EXPECT_EQ(selection.shown[1].rows.size(), 1u);
  EXPECT_EQ(selection.shown[0].caption, QStringLiteral("Choose Crystal-1B Token"));
  EXPECT_EQ(selection.shown[0].prompt, QStringLiteral("Which one?"));
  AnsiString serial;
  Api().GetSerialNumber(serial);
  EXPECT_EQ(serial, a);
}

TEST_F(Crystal1Selection, OKWithoutARowShowsTheDialogAgainAndCancelKeepsTheChoice) {
  sim.Create();
  selection.steps = {Answer(kTokenSelCrystalOK), Answer(kTokenSelCrystalCancel)};
  EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
  EXPECT_EQ(selection.shown.size(), 2u);
}

TEST_F(Crystal1Selection, EditOpensTheEditorOfTheSelectedRowAndReturnsToTheList) {
  const std::string a = sim.Create({"--name-hex", kCyrillicName1251});
  selection.steps = {Choose(0, kTokenSelCrystalEdit), Answer(kTokenSelCrystalCancel)};
  editor.clicks = {"bClose"};
  EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
  ASSERT_EQ(editor.shown.size(), 1u);
  EXPECT_EQ(editor.shown[0].sn, QString::fromStdString("S/N: " + a));
  EXPECT_EQ(editor.shown[0].name, kCyrillicName);
  EXPECT_EQ(selection.shown.size(), 2u);
}

// Serial numbers that differ only in letter case name two tokens.
TEST_F(Crystal1Selection, SerialNumbersAreComparedExactly) {
  const std::string upper = sim.Create({"--serial", "C1B-ABCDEF", "--name", "Upper"});
  const std::string lower = sim.Create({"--serial", "c1b-abcdef", "--name", "Lower"});
  const std::pair<const char*, const char16_t*> cases[] = {
      {"C1B-ABCDEF", u"Upper"}, {"c1b-abcdef", u"Lower"}, {"C1b-AbCdEf", u""},
      {"C1B-ABCDE", u""},  // a prefix is another serial
      {"", u""},
  };
  for (const auto& [serial, name] : cases) {
    WideString label = u"old";
    Api().GetTokenLabel(serial, label);
    EXPECT_EQ(label, name) << serial;
  }
  for (const std::string& s : {upper, lower}) EXPECT_EQ(sim.Field(s, "open"), "handles  0") << s;
}

// Two tokens that report one serial number cannot be told apart: every operation that
// finds a token by its serial refuses, naming it, and does nothing to either token.
TEST_F(Crystal1Selection, ASerialThatTwoTokensReportIsRefusedByEveryOperation) {
  const std::string serial = sim.Create({"--serial", "C1B-0007", "--name", "First", "--pin", "1111"});
  sim.Create({"--serial", serial, "--name", "Second", "--pin", "2222", "--same-serial-allowed"});
  sim.Create({"--serial", "C1B-0008", "--name", "Other"});
  const QString refusal = QStringLiteral(
      "More than one inserted token has the S/N C1B-0007. Remove all of them but the one you mean and try "
      "again.");
  const struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"the selection's OK", [&] {
         selection.steps = {Choose(1, kTokenSelCrystalOK), Answer(kTokenSelCrystalCancel)};
         EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
         EXPECT_EQ(selection.shown.size(), 2u);  // the dialog again after the box
       }},
      {"the selection's Edit", [&] {
         selection.steps = {Choose(0, kTokenSelCrystalEdit), Answer(kTokenSelCrystalCancel)};
         EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
       }},
      {"the editor", [&] { EXPECT_FALSE(Edit(serial, {})); }},
      {"the PIN change", [&] {
         prompts.answers = {"2222", "3333"};
         EXPECT_EQ(tokens::ChangeUserPinDialog(nullptr, serial), tokens::TPinChangeResult::Failed);
         WideString text;  // what the program shows as the last error
         Api().ErrorText(Api().LastErrorCode(), text);
         EXPECT_EQ(foundation::ToQString(text), refusal);
       }},
      {"the self-test", [&] { Api().Crystal1SelfTest(nullptr, serial); }},
      {"the format", [&] { Api().Crystal1Format(nullptr, serial); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScriptedMessageBoxes shown;
    selection.shown.clear();
    editor.clicks.clear();
    editor.shown.clear();
    c.act();
    ASSERT_EQ(shown.Count(), 1u);
    EXPECT_EQ(shown.OnlyText(), refusal);
    EXPECT_EQ(shown.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
    EXPECT_TRUE(editor.shown.empty());
  }
  WideString label = u"old";
  Api().GetTokenLabel(serial, label);  // for display only: no label, and no box
  EXPECT_EQ(label, u"");
  AnsiString chosen;
  Api().GetSerialNumber(chosen);
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(sim.CallsOf({"C1LogOn", "C1ChangePassword", "C1SelfTest", "C1Format"}), std::vector<std::string>{});
  EXPECT_EQ(sim.BusyDevices(), std::vector<std::string>{});
}

// ---- Editor actions -------------------------------------------------------------------

using Crystal1Editor = Crystal1Test;

TEST_F(Crystal1Editor, FormatAsksFirstThenLogsOnAfterAWrongPinFormatsAndLogsOff) {
  const std::string serial = sim.Create({"--pin", "2468", "--unformatted"});
  boxes.QueueAnswer(IDYES);
  prompts.answers = {"1357", "2468"};
  EXPECT_TRUE(Edit(serial, {"bFormat"}));  // OpenTokenEditor answers true
  const std::vector<QString> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].contains(QString::fromStdString(serial))) << texts[0].toStdString();
  EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_TYPEMASK, foundation::MB_YESNO);
  EXPECT_EQ(texts[1], QStringLiteral("Format complete"));
  // The PIN prompts: an empty caption, the user PIN title, no help.
  ASSERT_EQ(prompts.entered.size(), 2u);
  EXPECT_EQ(prompts.entered[0].title, foundation::MsgText(35));
  EXPECT_EQ(prompts.entered[0].helpContext, 0);
  // The prompt after the wrong PIN opens empty, not with the PIN that was refused.
  EXPECT_EQ(prompts.enteredInitially, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(sim.Field(serial, "formatted"), "yes (1 times)");
  EXPECT_EQ(sim.Field(serial, "logged"), "on     no");
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
  const std::vector<std::string> calls = sim.Calls();
  EXPECT_EQ(Count(calls, "C1LogOn"), 2u);
  EXPECT_EQ(Count(calls, "C1Format"), 2u);
  EXPECT_EQ(Count(calls, "C1LogOff"), 1u);
  // Two editors: before the action and after it.
  EXPECT_EQ(editor.shown.size(), 2u);
}

TEST_F(Crystal1Editor, FormatDeclinedLeavesTheTokenAlone) {
  const std::string serial = sim.Create({"--unformatted"});
  boxes.QueueAnswer(IDNO);
  Edit(serial, {"bFormat"});
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(sim.Field(serial, "formatted"), "no (0 times)");
  EXPECT_EQ(Count(sim.Calls(), "C1Format"), 0u);
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
}

TEST_F(Crystal1Editor, ATokenLoggedOnElsewhereIsLoggedOffAndOnAgain) {
  const std::string serial = sim.Create({"--pin", "1111", "--logged-on"});
  sim.SetFaults("fail C1Format 2 1\n");  // the first Format wants a log-on all the same
  boxes.QueueAnswer(IDYES);
  prompts.answers = {"1111"};
  Edit(serial, {"bFormat"});
  std::vector<std::string> calls = sim.Calls();
  std::vector<std::string> logOns;
  for (const std::string& c : calls)
    if (c.rfind("C1LogOn", 0) == 0 || c.rfind("C1LogOff", 0) == 0) logOns.push_back(c.substr(0, c.find(' ')) + c.substr(c.rfind(' ')));
  const std::vector<std::string> expected = {"C1LogOn 2", "C1LogOff 0", "C1LogOn 0", "C1LogOff 0"};
  EXPECT_EQ(logOns, expected);
  EXPECT_EQ(BoxTexts().back(), QStringLiteral("Format complete"));
  EXPECT_EQ(sim.Field(serial, "logged"), "on     no");
}

TEST_F(Crystal1Editor, ALibraryErrorDuringLogOnIsShown) {
  const std::string serial = sim.Create({"--pin", "1111"});
  sim.SetFaults("fail C1LogOn 4\n");
  boxes.QueueAnswer(IDYES);
  prompts.answers = {"1111"};
  Edit(serial, {"bFormat"});
  const std::vector<QString> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], Message(206));
  EXPECT_EQ(Api().LastErrorCode(), 4);
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
}

TEST_F(Crystal1Editor, CancelledPinPromptEndsTheFormatSilently) {
  const std::string serial = sim.Create();
  boxes.QueueAnswer(IDYES);
  prompts.answers = {std::nullopt};
  Edit(serial, {"bFormat"});
  EXPECT_EQ(boxes.Count(), 1u);  // the question only
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
}

TEST_F(Crystal1Editor, AFailingActionIsShownReleasesTheDeviceAndTheEditorComesBack) {
  const std::string serial = sim.Create();
  struct ThrowingPrompt final : foundation::IEnterPasswordDlgRunner {
    int Run(foundation::TEnterPasswordParams&) override {
      throw foundation::TUnicodeException(WideString(u"The prompt broke"));
    }
    foundation::ScopedEnterPasswordDlgRunner scope{*this};
  } throwing;
  boxes.QueueAnswer(IDYES);
  Edit(serial, {"bFormat"});
  EXPECT_EQ(BoxTexts().back(), QStringLiteral("The prompt broke"));
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
  EXPECT_EQ(editor.shown.size(), 2u);
}

TEST_F(Crystal1Editor, SelfTestPassedOrItsCode) {
  const std::string serial = sim.Create();
  Edit(serial, {"bSelfTest"});
  ASSERT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Token self-test passed")});
  EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONINFORMATION);
  sim.Set(serial, {"--self-test", "10"});
  Edit(serial, {"bSelfTest"});
  EXPECT_EQ(BoxTexts().back(), Message(212));
  EXPECT_EQ(boxes.Shown().back().style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
}

TEST_F(Crystal1Editor, ARemovedTokenIsNamedInOneBox) {
  const std::string serial = sim.Create();
  sim.Set(serial, {"--absent"});
  Edit(serial, {"bSelfTest"});
  const QString expected = foundation::ToQString(
      foundation::FormatMsgW(foundation::MsgText(218), {foundation::AnsiToWide(serial)}));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{expected});
  EXPECT_TRUE(expected.contains(QString::fromStdString(serial)));
  EXPECT_EQ(editor.shown[0].name, QString());  // no name for a token that is not there
}

TEST_F(Crystal1Editor, ChangePinWritesTheNewPinAndLogsOff) {
  const std::string serial = sim.Create({"--pin", "1234"});
  prompts.answers = {"1234", "98765"};
  Edit(serial, {"bChangeUserPIN"});
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(sim.Field(serial, "pin"), "3938373635");
  EXPECT_EQ(sim.Field(serial, "logged"), "on     no");
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
  for (const std::string& call : sim.Calls())
    EXPECT_EQ(call.find("98765"), std::string::npos) << call;
}

TEST_F(Crystal1Editor, ChangePinWithAWrongPinOrAMissingTokenShowsOneBoxWithTheCause) {
  const std::string serial = sim.Create({"--pin", "1234"});
  prompts.answers = {"4321", "5555"};
  Edit(serial, {"bChangeUserPIN"});
  EXPECT_EQ(BoxTexts(), std::vector<QString>{Message(205)});
  EXPECT_EQ(sim.Field(serial, "pin"), "31323334");
  EXPECT_EQ(Api().LastErrorCode(), 3);

  bool wrongPin = false;
  EXPECT_FALSE(Api().ChangeUserPin(nullptr, serial, foundation::TShortString("0000"),
                                   foundation::TShortString("1"), wrongPin));
  EXPECT_TRUE(wrongPin);

  sim.Set(serial, {"--absent"});
  prompts.answers = {"1234", "5555"};
  Edit(serial, {"bChangeUserPIN"});
  const std::vector<QString> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 2u);  // the wrong PIN's box, then exactly one more
  EXPECT_TRUE(texts[1].contains(QString::fromStdString(serial))) << texts[1].toStdString();
  WideString text;
  Api().ErrorText(Api().LastErrorCode(), text);
  EXPECT_EQ(foundation::ToQString(text), texts[1]);
}

TEST_F(Crystal1Editor, ButtonsWithoutAnActionSaySoAndTheDeviceIsNotTouched) {
  const std::string serial = sim.Create();
  sim.ClearTrace();
  Edit(serial, {"bDeleteSoftPrivateKeys", "bDeleteHardPrivateKeys", "bEditSboxes"});
  EXPECT_EQ(BoxTexts(), std::vector<QString>(3, QStringLiteral("This operation is not supported.")));
  EXPECT_EQ(Count(sim.Calls(), "C1Format"), 0u);
  EXPECT_EQ(editor.shown.size(), 4u);
  EXPECT_TRUE(editor.shown[0].hidden.empty());  // 1B: every button shown
}

class Crystal1DEditor : public Crystal1Test {
 protected:
  Crystal1DEditor() : Crystal1Test("crystal1d") {}
};

TEST_F(Crystal1DEditor, HidesThePrivateKeyButtonsAndWorksOnTheDLibrary) {
  const std::string serial = sim.Create({"--name-hex", kCyrillicName1251});
  Edit(serial, {"bSelfTest"});
  ASSERT_FALSE(editor.shown.empty());
  std::vector<std::string> hidden = editor.shown[0].hidden;
  std::sort(hidden.begin(), hidden.end());
  const std::vector<std::string> expected = {"bDeleteSoftPrivateKeys", "bExportPvtKey", "bImportPvtKey"};
  EXPECT_EQ(hidden, expected);
  EXPECT_EQ(editor.shown[0].name, kCyrillicName);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Token self-test passed")});
  EXPECT_EQ(Count(sim.Calls(), "C1DSelfTest"), 1u);
  EXPECT_EQ(Api().GetTokenType(), 8);
  EXPECT_EQ(Api().GetCapabilities(), 0x0A);
  EXPECT_TRUE(Api().GetFlagF());
}

// ---- Faults of the library --------------------------------------------------------------

using Crystal1Faults = Crystal1Test;

TEST_F(Crystal1Faults, UnterminatedNamesAndSerialsAreReadOnlyToTheirBuffersEnd) {
  const std::string serial = sim.Create({"--serial", "S", "--name", "N"});
  sim.SetFaults("unterminated C1QueryName\nunterminated C1QuerySerialNumber\n");
  selection.steps = {Choose(0, kTokenSelCrystalOK)};
  EXPECT_TRUE(Api().SelectToken(nullptr, {}, {}));
  ASSERT_EQ(selection.shown[0].rows.size(), 1u);
  EXPECT_EQ(selection.shown[0].rows[0].first, QString(256, QLatin1Char('N')));
  EXPECT_EQ(selection.shown[0].rows[0].second, QString(256, QLatin1Char('S')));
  AnsiString chosen;
  Api().GetSerialNumber(chosen);
  EXPECT_EQ(chosen, std::string(256, 'S'));
  WideString label;
  Api().GetTokenLabel(chosen, label);
  EXPECT_EQ(label, WideString(256, u'N'));
}

// A library whose device list never ends: the list is cut at the bound, and a lookup
// that reaches the bound cannot know which devices are present, so it finds nothing
// (even the one device that is there). Every device opened is closed again.
TEST_F(Crystal1Faults, ADeviceWalkThatNeverEndsIsCutAndLeavesALookupUnsure) {
  sim.Create({"--serial", "ONLY", "--name", "Only"});
  sim.SetFaults("endless-devices\n");
  WideString label = u"old";
  Api().GetTokenLabel("ONLY", label);
  EXPECT_EQ(label, u"");
  EXPECT_EQ(Count(sim.Calls(), "C1OpenDevice"), static_cast<size_t>(tarnell::kMaxCrystal1Devices));
  EXPECT_EQ(Count(sim.Calls(), "C1QueryName"), 0u);
  selection.steps = {Answer(kTokenSelCrystalCancel)};
  EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
  EXPECT_EQ(selection.shown[0].rows.size(), static_cast<size_t>(tarnell::kMaxCrystal1Devices));
  EXPECT_EQ(sim.Field("ONLY", "open"), "handles  0");
}

// The list leaves out a device that cannot tell its serial number and lists the devices
// after it; a lookup that meets such a device cannot know whether it reports the serial
// sought, and finds nothing.
TEST_F(Crystal1Faults, ADeviceThatCannotTellItsSerialIsLeftOutOfTheListAndLeavesALookupUnsure) {
  sim.Create({"--serial", "FIRST"});
  sim.Create({"--serial", "SECOND", "--name", "Second"});
  sim.Create({"--serial", "THIRD", "--name", "Third"});
  sim.SetFaults("fail C1QuerySerialNumber 0 1\n");  // the first device's
  WideString label = u"old";
  Api().GetTokenLabel("THIRD", label);
  EXPECT_EQ(label, u"");
  sim.SetFaults("fail C1QuerySerialNumber 0 1\n");  // counted anew
  selection.steps = {Answer(kTokenSelCrystalCancel)};
  Api().SelectToken(nullptr, {}, {});
  ASSERT_EQ(selection.shown.size(), 1u);
  const std::vector<std::pair<QString, QString>> rows = {{QStringLiteral("Second"), QStringLiteral("SECOND")},
                                                         {QStringLiteral("Third"), QStringLiteral("THIRD")}};
  EXPECT_EQ(selection.shown[0].rows, rows);
  EXPECT_EQ(sim.BusyDevices(), std::vector<std::string>{});
}

// A lookup finds a token only when its walk read every device: each device opened
// tells its serial, the walk ends where the library opens no more devices, it read at
// least as many devices as EnumDevices counts (an answer of 1 to 256; others are no
// count), and at its end each device tells the same serial again and EnumDevices
// answers neither 0 nor a count above the devices read. Every device it opened is
// closed again.
TEST_F(Crystal1Faults, ALookupFindsATokenOnlyWhenItReadEveryDevice) {
  sim.Create({"--serial", "FIRST", "--name", "First"});
  sim.Create({"--serial", "TARGET", "--name", "Target"});
  sim.Create({"--serial", "LAST", "--name", "Last"});
  // The lookup's calls: EnumDevices, then OpenDevice and QuerySerialNumber for each
  // device, OpenDevice of the index after the last, each device's QuerySerialNumber
  // again, EnumDevices again.
  const std::pair<const char*, const char16_t*> cases[] = {
      {"", u"Target"},
      {"fail C1EnumDevices -1\n", u"Target"},   // no count
      {"fail C1EnumDevices 257\n", u"Target"},  // more than a walk visits: no count
      {"fail C1EnumDevices 1\n", u"Target"},    // fewer than there are: the walk goes on
      {"fail C1EnumDevices 2 1\n", u"Target"},
      {"fail C1EnumDevices 4\n", u""},          // a counted device that does not open
      {"fail C1EnumDevices 4 1\n", u""},        // the same, counted at the start only
      {"fail C1EnumDevices 4 2\n", u""},        // one put in during the walk
      {"fail C1EnumDevices 0 2\n", u""},        // none can be used at the end
      {"fail C1EnumDevices 0 1\n", u""},        // none can be used
      {"fail C1OpenDevice 0 1\n", u""},         // before the one sought
      {"fail C1OpenDevice 0 3\n", u""},         // after it
      {"fail C1QuerySerialNumber 0 1\n", u""},
      {"fail C1QuerySerialNumber 0 3\n", u""},
      {"fail C1QuerySerialNumber 0 4\n", u""},  // the first device, asked again
      {"fail C1QuerySerialNumber 1 5\n", u""},  // the one sought tells another serial (none) at the end
      {"fail C1QuerySerialNumber 1 6\n", u""},  // the last device does
      {"remove LAST 10\n", u""},                // pulled out after it was read
  };
  for (const auto& [rules, name] : cases) {
    SCOPED_TRACE(rules);
    sim.SetFaults(rules);
    WideString label = u"old";
    Api().GetTokenLabel("TARGET", label);
    EXPECT_EQ(label, name);
    EXPECT_EQ(sim.BusyDevices(), std::vector<std::string>{});
  }
}

TEST_F(Crystal1Faults, ATokenPulledOutDuringTheWalkIsNotFound) {
  const std::string serial = sim.Create({"--serial", "GONE"});
  sim.SetFaults("remove GONE 2\n");  // after EnumDevices and OpenDevice
  Edit("GONE", {});                  // the editor's name lookup finds it, then it is gone
  Edit("GONE", {"bSelfTest"});
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(BoxTexts()[0].contains(QStringLiteral("GONE")));
}

TEST(Crystal1Library, AFailedBindingFreesItsLibraryAndTheNextNeedTriesAgain) {
  foundation::SetDefaultMessages();
  const std::string partial = testsupport::Crystal1BLibraryWithoutErase();
  testsupport::ScopedCrystal1Simulator sim("crystal1b", partial);
  sim.Create();
  tarnell::TCrystal1BTokenAPI api;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      api.SelectToken(nullptr, {}, {});
      ADD_FAILURE() << "bound a library without C1EraseUserData";
    } catch (const tarnell::EOSErrorW& e) {
      EXPECT_NE(e.WideMessage().find(u"C1EraseUserData"), WideString::npos);
    }
    // The library of the failed binding is no longer loaded.
    void* loaded = ::dlopen(partial.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(loaded, nullptr) << "attempt " << attempt;
    if (loaded != nullptr) ::dlclose(loaded);
  }
  EXPECT_EQ(sim.Trace(), "");  // no entry of a half-bound library was called
}

TEST(Crystal1Library, LoadedOnFirstNeedAndKeptForTheBackEndsLife) {
  foundation::SetDefaultMessages();
  testsupport::ScopedCrystal1Simulator sim;
  const std::string library = testsupport::Crystal1BLibrary();
  {
    tarnell::TCrystal1BTokenAPI api;
    EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_TRUE(api.InitLibrary());
    void* loaded = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded != nullptr) ::dlclose(loaded);
    EXPECT_TRUE(api.InitLibrary());
  }
  EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// ---- Texts, references and constants ------------------------------------------------------

TEST(Crystal1ErrorText, EveryCodeHasItsText) {
  foundation::SetDefaultMessages();
  WideString text;
  for (int32_t code = 0; code <= 14; ++code) {
    tarnell::Crystal1ErrorText(code, text);
    EXPECT_EQ(text, foundation::MsgText(static_cast<uint8_t>(202 + code))) << code;
    EXPECT_FALSE(text.empty()) << code;
  }
  tarnell::Crystal1ErrorText(3, text);
  EXPECT_EQ(text, foundation::MsgText(205));
  tarnell::Crystal1ErrorText(-1, text);
  EXPECT_EQ(text, foundation::MsgText(217));
  const std::pair<int32_t, const char16_t*> others[] = {
      {15, u"Crystal1 Error 15"},
      {-2, u"Crystal1 Error 4294967294"},
      {INT32_MAX, u"Crystal1 Error 2147483647"},
      {-1000, u"Crystal1 Error 4294966296"},
  };
  for (const auto& [code, expected] : others) {
    tarnell::Crystal1ErrorText(code, text);
    EXPECT_EQ(text, expected) << code;
  }
  tarnell::TCrystal1DTokenAPI api;
  api.ErrorText(-2, text);
  EXPECT_EQ(text, u"Crystal1 Error 4294967294");
  EXPECT_EQ(api.ErrorDomain(), tokens::kErrorDomainCrystal1);
  EXPECT_EQ(api.LastErrorCode(), 0);
}

TEST(Crystal1SameSerial, ReadsTheHashOfAReferenceAndRefusesOneWithout) {
  tarnell::TCrystal1BTokenAPI api;
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"C1B-1", "C1B-1", true},
      {"C1B-1", "c1b-1", false},
      {"", "", true},
      {"C1B-1", "dev&hash=C1B-1&location=A", true},
      {"C1B-1", "dev&location=A&hash=C1B-1", true},
      {"C1B-1", "hash=C1B-1&location=A", false},   // the first field means nothing
      {"C1B-1", "dev&hash=C1B-1&location=", false},  // an empty location: the whole text is compared
      {"dev&hash=C1B-1&location=", "dev&hash=C1B-1&location=", true},
      {"", "dev&location=A", false},               // no hash: no token
      {"", "dev&hash=&location=A", false},
      {"C1B-1", "dev&&hash=C1B-1", false},         // the fields end at the empty one
  };
  for (const Case& c : cases) EXPECT_EQ(api.SameSerial(c.a, c.b), c.same) << c.a << " / " << c.b;
  AnsiString hash;
  char location = 0;
  EXPECT_TRUE(tarnell::ParseTokenReference("x&hash=H&location=Zq", hash, location));
  EXPECT_EQ(hash, "H");
  EXPECT_EQ(location, 'Z');
}

TEST(Crystal1Constants, TypesCapabilitiesAndDefaults) {
  tarnell::TCrystal1BTokenAPI b;
  tarnell::TCrystal1DTokenAPI d;
  EXPECT_EQ(b.GetTokenType(), 7);
  EXPECT_EQ(b.GetCapabilities(), 0x0E);
  EXPECT_FALSE(b.GetFlagF());
  EXPECT_TRUE(b.GetFlagA());
  EXPECT_TRUE(d.GetFlagA());
  EXPECT_FALSE(b.IsDriverPresent());
  EXPECT_TRUE(b.ResetSecurityState());
  bool flag = true;
  EXPECT_FALSE(b.ReservedOpA(0, 0, 0, 0, flag, 0));
  EXPECT_TRUE(flag);  // untouched
  EXPECT_EQ(b.GetLibraryName(), "EKeyCr1.dll");
  EXPECT_EQ(d.GetLibraryName(), "EKeyC1D.dll");
}

}  // namespace
