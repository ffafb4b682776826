// Kelvane's main window on simulated iKey devices: what the device's security state is
// while a PIN prompt is open and after an operation ends.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <deque>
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

constexpr char kNothingVerified[] = "security      user not verified, SO not verified";

std::vector<std::string> BoxTexts(const testsupport::ScriptedMessageBoxes& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes.Shown()) texts.push_back(foundation::ToQString(box.text).toStdString());
  return texts;
}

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

}  // namespace
