// Kelvane's main window on simulated iKey devices: which device an operation may ask
// for a PIN, what the device's security state is while a PIN prompt is open and after
// an operation ends, a cancelled listing prompt, and Delete ID of two rows that show
// one name.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <deque>
#include <functional>
#include <optional>

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

// The Enter Password dialog answered from a script while the object lives: an answer
// of nullopt cancels, past the script's end each prompt is answered "1234". Every
// prompt is kept with the device's security line as simtoken shows it while that
// prompt is open.
struct ScriptedPinPrompts final : foundation::IEnterPasswordDlgRunner {
  struct TPrompt {
    std::string caption, title, security;
  };
  ScriptedPinPrompts(testsupport::ScopedIKeySimulator& simulator, const std::string& device,
                     std::deque<std::optional<std::string>> answers = {})
      : sim(simulator), serial(device), script(std::move(answers)) {}

  int Run(foundation::TEnterPasswordParams& params) override {
    prompts.push_back({foundation::ToQString(params.caption).toStdString(),
                       foundation::ToQString(params.title).toStdString(), SecurityLine()});
    std::optional<std::string> answer = "1234";
    if (!script.empty()) {
      answer = script.front();
      script.pop_front();
    }
    if (!answer) return foundation::kPswResultCancel;
    params.password->Assign(*answer);
    return foundation::kPswResultOK;
  }
  std::string SecurityLine() {
    const std::string show = sim.Show(serial);
    const size_t at = show.find("security ");
    return at == std::string::npos ? show : show.substr(at, show.find('\n', at) - at);
  }

  testsupport::ScopedIKeySimulator& sim;
  const std::string& serial;
  std::deque<std::optional<std::string>> script;
  std::vector<TPrompt> prompts;
  foundation::ScopedEnterPasswordDlgRunner scope{*this};
};

// Message boxes answered by the test's function, which may act on the devices first
// (as a user who puts a token back while the box is open). Every box is kept.
struct ActingMessageBoxes final : foundation::IMessageBoxPresenter {
  explicit ActingMessageBoxes(std::function<int(size_t index)> answer) : act(std::move(answer)) {}
  int Show(const foundation::TMsgBoxRequest& request) override {
    shown.push_back(request);
    return act(shown.size() - 1);
  }
  std::string Text(size_t i) const { return foundation::ToQString(shown.at(i).text).toStdString(); }

  std::function<int(size_t)> act;
  std::vector<foundation::TMsgBoxRequest> shown;
  foundation::ScopedMessageBoxPresenter scope{*this};
};

// The context of a trace line: the first argument of the call.
std::string ContextOf(const std::string& call) {
  const size_t open = call.find('(');
  return call.substr(open + 1, call.find_first_of(",)", open) - open - 1);
}

// The context that verified the last PIN in the trace is reset (with success) before
// it is closed and before it is deleted (or cleaned up), and it is deleted.
void ExpectResetBeforeTheLastVerifiedContextEnds(const std::string& trace) {
  const std::vector<std::string> calls = testsupport::TraceCalls(trace);
  size_t verify = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind("ikey_Verify(", 0) == 0) verify = i;
  ASSERT_LT(verify, calls.size()) << "no PIN was verified:\n" << trace;
  const std::string context = ContextOf(calls[verify]);
  std::optional<size_t> reset, close, deleted;
  for (size_t i = verify + 1; i < calls.size(); ++i) {
    if (ContextOf(calls[i]) != context) continue;
    if (!reset && calls[i].rfind("ikey_ResetSecurityState(", 0) == 0 &&
        calls[i].ends_with(") = 0"))
      reset = i;
    if (!close && calls[i].rfind("ikey_CloseDevice(", 0) == 0) close = i;
    if (!deleted && (calls[i].rfind("ikey_DeleteContext(", 0) == 0 ||
                     calls[i].rfind("ikey_Cleanup(", 0) == 0))
      deleted = i;
  }
  ASSERT_TRUE(deleted.has_value()) << trace;
  ASSERT_TRUE(reset.has_value()) << trace;
  EXPECT_LT(*reset, *deleted) << trace;
  if (close) {
    EXPECT_LT(*reset, *close) << trace;
  }
}

// Two devices hold "twin"; Browse chose Beta, which is then pulled out. Copy ID to
// File asks Beta alone: the box asking for the token, no PIN prompt and no call on
// Alpha, whose PIN has all its tries left. Once Beta is back, Retry reads Beta's key.
TEST_F(MainWindowIKey, CopyIdToFileAsksNoDeviceButTheBrowsedOne) {
  const std::string alpha = sim_.Create({"--slot", "0", "--name", "Alpha Key"});
  const std::string beta = sim_.Create({"--slot", "1", "--name", "Beta Key"});
  WriteIdOn(alpha, "twin", KeyData(kKeyAnn), Ia5("twin"));
  WriteIdOn(beta, "twin", KeyData(kKeyBob), Ia5("twin"));
  sim_.SimToken({"set", alpha, "--user-pin", "5678"});
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  ScriptedPinPrompts pins(sim_, serial_);
  BrowseTo(beta);
  ASSERT_EQ(Rows(TokenList()), QStringList({"twin"}));

  sim_.SimToken({"set", beta, "--absent"});
  sim_.ClearTrace();
  const size_t promptsBefore = pins.prompts.size();
  size_t promptsWhileOut = 0;
  ActingMessageBoxes boxes([&](size_t index) {
    if (index == 0) return foundation::IDRETRY;  // Beta still out: asked again
    if (index == 1) {
      promptsWhileOut = pins.prompts.size();
      sim_.SimToken({"set", beta, "--present"});
      return foundation::IDRETRY;
    }
    return foundation::IDCANCEL;
  });
  Select(TokenList(), "twin");
  ASSERT_TRUE(Enabled("bCopyIdToDisk"));
  Find<QPushButton>("bCopyIdToDisk")->click();

  ASSERT_EQ(boxes.shown.size(), 2u) << boxes.Text(boxes.shown.size() - 1);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(boxes.Text(i),
              "The token could not be found.\r\n\r\nPlease insert a token containing Vesperon ID "
              "for \"twin\".");
    EXPECT_EQ(boxes.shown[i].style & foundation::MB_TYPEMASK, foundation::MB_RETRYCANCEL);
  }
  EXPECT_EQ(promptsWhileOut, promptsBefore) << "a PIN was asked while the browsed token was out";
  // Beta's PIN, asked once Beta was back.
  ASSERT_EQ(pins.prompts.size(), promptsBefore + 1);
  EXPECT_EQ(pins.prompts.back().caption, "Vesperon Startup");
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "twin", "twin", 0x16)), std::string::npos);
  EXPECT_EQ(StorePlaintext().find(KeyBag(kKeyAnn, "twin", "twin", 0x16)), std::string::npos);

  std::string alphaHex = alpha;
  std::erase(alphaHex, '-');
  const std::string trace = sim_.Trace();
  EXPECT_EQ(trace.find(alphaHex), std::string::npos) << trace;
  EXPECT_NE(trace.find("ikey_OpenDevice("), std::string::npos) << trace;
  for (const std::string& call : testsupport::TraceCalls(trace)) {
    if (call.rfind("ikey_OpenDevice(", 0) == 0) {
      EXPECT_NE(call.find(", 3, "), std::string::npos) << "a device walk: " << call;
    }
  }
  EXPECT_NE(sim_.Show(alpha).find("user PIN      5 of 5 tries left"), std::string::npos)
      << sim_.Show(alpha);
}

// Copy ID to Token of a half-written ID on a device whose root needs the SO PIN to
// delete: the user PIN, then the SO PIN. While each prompt is open nothing is verified
// on the device, and however the operation ends (Cancel at the SO PIN, a failing SO PIN
// check, success) the context that verified a PIN is reset before it is closed and
// deleted, and the device is left with nothing verified.
TEST_F(MainWindowIKey, NoPinStaysVerifiedWhileAPromptIsOpenOrAfterTheWriteEnds) {
  serial_ = sim_.Create({"--name", "Desk", "--so-pin", "officer", "--delete-access", "2"});
  const std::string label = tokens::MakeTokenObjectLabel("empty");
  sim_.Mkdir(serial_, label, 64);
  Start(StoreOf(KeyBag(kKeyAnn, "empty", "e")));
  ScriptedPinPrompts pins(sim_, serial_);
  BrowseTo(serial_);
  ASSERT_EQ(TokenList()->topLevelItemCount(), 0);

  struct Case {
    const char* what;
    std::deque<std::optional<std::string>> answers;  // user PIN, SO PIN
    const char* faults;
    std::vector<std::string> boxes;
    bool written;
  };
  const Case cases[] = {
      {"cancel at the SO PIN", {"1234", std::nullopt}, "", {}, false},
      {"the SO PIN check fails",
       {"1234", "officer"},
       "fail ikey_Verify 12 2",
       {"Internal hardware error. Should not occur; try again, clear the token contents and "
        "reinstall the token. The token may be defective."},
       false},
      {"both PINs given", {"1234", "officer"}, "", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pins.script = c.answers;
    pins.prompts.clear();
    sim_.ClearTrace();
    sim_.SetFaults(c.faults);
    testsupport::ScriptedMessageBoxes boxes;
    Select(StoreList(), "empty");
    ASSERT_TRUE(Enabled("bCopyToIKey"));
    Find<QPushButton>("bCopyToIKey")->click();
    // Read before the refresh lists the device again.
    const std::string trace = sim_.Trace();
    const std::string show = Show();
    sim_.SetFaults("");

    ASSERT_EQ(pins.prompts.size(), 2u);
    EXPECT_EQ(pins.prompts[0].title, "Please enter current Token User PIN");
    EXPECT_EQ(pins.prompts[1].title, "Please enter current Token Security Officer PIN");
    for (const auto& prompt : pins.prompts) {
      EXPECT_EQ(prompt.caption, "Copy ID to Token");
      EXPECT_EQ(prompt.security, kNothingVerified) << prompt.title;
    }
    EXPECT_EQ(BoxTexts(boxes), c.boxes);
    ExpectResetBeforeTheLastVerifiedContextEnds(trace);
    EXPECT_NE(show.find(kNothingVerified), std::string::npos) << show;
    EXPECT_NE(show.find("opened by     0 context(s)"), std::string::npos) << show;

    WaitForRefresh();
    EXPECT_EQ(TokenList()->findItems("empty", Qt::MatchExactly).size(), c.written ? 1 : 0);
  }
}

// Cancel at the listing's PIN prompt (after a Browse) shows the device as not read:
// its name, the hint that the PIN is required, no box about the PIN's form, and none
// of the token's IDs or buttons. A later listing with the PIN reads it again.
TEST_F(MainWindowIKey, CancelAtTheListingsPinPromptShowsTheTokenAsNotRead) {
  serial_ = sim_.Create({"--name", "Desk iKey"});
  WriteIdOn(serial_, "ann_lee", KeyData(kKeyAnn), Ia5("a"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  ScriptedPinPrompts pins(sim_, serial_);
  BrowseTo(serial_);
  ASSERT_EQ(Rows(TokenList()), QStringList({"ann_lee"}));

  pins.script = {std::nullopt};
  testsupport::ScriptedMessageBoxes boxes;
  testsupport::WhenModalAppears([this](QWidget* selection) { PickDevice(selection, serial_); });
  Find<QPushButton>("biKeyBrowse")->click();
  WaitForRefresh();
  EXPECT_EQ(pins.prompts.back().title, "Please enter current Token User PIN");
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{});
  EXPECT_FALSE(form_->TokenReady());
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text().toStdString(), "Desk iKey");
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->toolTip().toStdString(), "PIN required");
  EXPECT_FALSE(Shown("lvIKEY"));
  EXPECT_FALSE(Shown("bCopyIdToDisk"));
  EXPECT_FALSE(Shown("bDeleteIdIKEY"));
  Select(StoreList(), "ann_lee");
  EXPECT_FALSE(Enabled("bCopyToIKey"));

  Find<QPushButton>("biKeyRefresh")->click();
  WaitForRefresh();
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->toolTip().toStdString(), "");
  EXPECT_EQ(Rows(TokenList()), QStringList({"ann_lee"}));
}

// Two directories that show the same name (their labels differ in the character the
// label rule does not look at), both holding the store's key: Delete ID removes the
// directory its row was read from, then the other row's.
TEST_F(MainWindowIKey, DeleteIdRemovesTheDirectoryItsRowWasReadFrom) {
  serial_ = sim_.Create({"--name", "Desk"});
  const std::string spaced = tokens::MakeTokenObjectLabel("twin");
  std::string underscored = spaced;
  underscored[7] = '_';
  for (const std::string& label : {spaced, underscored}) {
    sim_.Mkdir(serial_, label, 128);
    sim_.Put(serial_, label, 0, Ia5("twin"));
    sim_.Put(serial_, label, 1, KeyData(kKeyAnn), {"--access", "1"});
  }
  Start(StoreOf(KeyBag(kKeyAnn, "twin", "t")));
  AnsweredPasswordPrompt pin("1234");
  testsupport::ScriptedMessageBoxes boxes;
  BrowseTo(serial_);
  ASSERT_EQ(Rows(TokenList()), QStringList({"twin", "twin"}));
  const auto onDevice = [this](const std::string& label) {
    return Show().find("\"" + label + "\"") != std::string::npos;
  };

  // The second row, read from the second directory.
  Select(TokenList(), "twin", 1);
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
  sim_.ClearTrace();
  Find<QPushButton>("bDeleteIdIKEY")->click();
  // The PIN the removal needed is reset before the context ends.
  ExpectResetBeforeTheLastVerifiedContextEnds(sim_.Trace());
  WaitForRefresh();
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{});
  EXPECT_FALSE(onDevice(underscored)) << Show();
  EXPECT_TRUE(onDevice(spaced)) << Show();
  ASSERT_EQ(Rows(TokenList()), QStringList({"twin"}));

  Select(TokenList(), "twin");
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
  Find<QPushButton>("bDeleteIdIKEY")->click();
  WaitForRefresh();
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{});
  EXPECT_FALSE(onDevice(spaced)) << Show();
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);
}

}  // namespace
