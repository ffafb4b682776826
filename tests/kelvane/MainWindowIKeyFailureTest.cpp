// Kelvane's main window on a simulated iKey whose state changes or fails under an
// operation: a key file rewritten between the listing and Delete ID, a reset of the
// security state that fails (also only the one that ends an operation whose change is
// made), and a token pulled out at each step of replacing a half-written ID.
#include "tests/kelvane/MainWindowIKeySupport.h"

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

const std::string kMismatch =
    "Warning! The following ID(s) have the same names but different encryption keys:\r\n\r\ndave\r\n";

class MainWindowIKeyFailures : public MainWindowIKey {
 protected:
  void Click(const char* button) {
    ASSERT_TRUE(Enabled(button)) << button;
    Find<QPushButton>(button)->click();
    WaitForRefresh();
  }
  void Refresh() { Click("biKeyRefresh"); }
  bool NothingVerified() { return Show().find(kNothingVerified) != std::string::npos; }
};

// Delete ID decides on the key file as it is when the user deletes: a key file that
// another program rewrote after the listing (another key, the store's key cut short or
// followed by more bytes) is left on the token with a warning, and keeps its bytes.
TEST_F(MainWindowIKeyFailures, DeleteIdReadsTheKeyFileAgainAndLeavesAnotherKey) {
  serial_ = sim_.Create({"--name", "Desk"});
  const std::string key = KeyData(kKeyBob);
  Start(StoreOf(KeyBag(kKeyBob, "dave", "d")));
  AnsweredPasswordPrompt pin("1234");
  const struct {
    const char* what;
    std::string keyFile;
    bool mismatch;  // listed afterwards with a key other than the store's
  } rewrites[] = {
      {"another key", KeyData(kKeyAnn), true},
      {"cut short", key.substr(0, key.size() - 1), false},
      {"followed by more bytes", key + std::string(2, '\0'), false},
  };
  const std::string label = tokens::MakeTokenObjectLabel("dave");
  const auto rewrite = [&](const std::string& keyFile) {
    RemoveIdFrom(serial_, "dave");
    sim_.Mkdir(serial_, label, 160);
    sim_.Put(serial_, label, 0, Ia5("d"));
    sim_.Put(serial_, label, 1, keyFile, {"--access", "1"});
  };
  WriteIdOn(serial_, "dave", key, Ia5("d"));
  BrowseTo(serial_);
  for (const auto& r : rewrites) {
    SCOPED_TRACE(r.what);
    Select(TokenList(), "dave");
    ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
    rewrite(r.keyFile);
    testsupport::ScriptedMessageBoxes boxes;
    Click("bDeleteIdIKEY");
    // The refusal; then the refresh lists what the token holds, another key with the
    // warning that says so.
    std::vector<std::string> expected = {
        "The ID \"dave\" was left on the token: the key it holds now is not a key that the ID store holds for "
        "this name."};
    if (r.mismatch) expected.push_back(kMismatch);
    EXPECT_EQ(BoxTexts(boxes), expected);
    EXPECT_TRUE(OnDevice("dave")) << Show();
    EXPECT_TRUE(NothingVerified()) << Show();
    // Back to the store's key for the next case.
    rewrite(key);
    Refresh();
  }
  // The key the listing read, unchanged: deleted.
  testsupport::ScriptedMessageBoxes none;
  Select(TokenList(), "dave");
  Click("bDeleteIdIKEY");
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_FALSE(OnDevice("dave"));
}

// A reset of the security state that fails once is tried again: the operation ends as
// it would have, with nothing verified on the token. One that keeps failing is never
// passed in silence: the operation reports the reset's failure in one box (the listing
// shows the token as not read, Copy ID to File stores nothing, Copy ID to Token and
// Delete ID change nothing).
TEST_F(MainWindowIKeyFailures, AFailingResetIsTriedAgainAndNeverPassesInSilence) {
  serial_ = sim_.Create({"--name", "Desk"});
  for (const char* name : {"dave", "erin", "fred", "gina"}) WriteIdOn(serial_, name, KeyData(kKeyBob), Ia5(name));
  Start(StoreOf(KeyBag(kKeyBob, "carol", "c") + KeyBag(kKeyBob, "erin", "e") + KeyBag(kKeyBob, "gina", "g") +
                KeyBag(kKeyBob, "hank", "h")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  struct Case {
    const char* what;
    std::string rule;
    std::function<void()> select;  // then the button is clicked
    const char* button;
    std::string box;               // the one box; none when empty
    std::function<bool()> done;    // what the operation did, or did not do
  };
  const auto inStore = [this](const std::string& name) {
    return StorePlaintext().find(KeyBag(kKeyBob, name, name, 0x16)) != std::string::npos;
  };
  // The reset that fails once is the one after the PIN was verified: the listing's
  // first, the third of the others (the start, the prompt's, the end).
  const Case cases[] = {
      {"refresh, once", "fail ikey_ResetSecurityState 12 1", [] {}, "biKeyRefresh", "",
       [this] { return form_->TokenReady() && TokenList()->topLevelItemCount() == 4; }},
      {"copy to file, once", "fail ikey_ResetSecurityState 12 3", [this] { Select(TokenList(), "dave"); },
       "bCopyIdToDisk", "", [&] { return inStore("dave"); }},
      {"copy to token, once", "fail ikey_ResetSecurityState 12 3", [this] { Select(StoreList(), "carol"); },
       "bCopyToIKey", "", [this] { return OnDevice("carol"); }},
      {"delete, once", "fail ikey_ResetSecurityState 12 3", [this] { Select(TokenList(), "erin"); },
       "bDeleteIdIKEY", "", [this] { return !OnDevice("erin"); }},
      {"refresh, always", "fail ikey_ResetSecurityState 12", [] {}, "biKeyRefresh", kHardwareError,
       [this] { return !form_->TokenReady() && Find<QLineEdit>("eiKeyName")->text() == "<Error>"; }},
      {"copy to file, always", "fail ikey_ResetSecurityState 12", [this] { Select(TokenList(), "fred"); },
       "bCopyIdToDisk", kHardwareError + "\r\n\r\nCannot read Vesperon ID for \"fred\" from the token.",
       [&] { return !inStore("fred"); }},
      {"copy to token, always", "fail ikey_ResetSecurityState 12", [this] { Select(StoreList(), "hank"); },
       "bCopyToIKey", kHardwareError, [this] { return !OnDevice("hank"); }},
      {"delete, always", "fail ikey_ResetSecurityState 12", [this] { Select(TokenList(), "gina"); },
       "bDeleteIdIKEY", kHardwareError, [this] { return OnDevice("gina"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.select();
    testsupport::ScriptedMessageBoxes boxes({foundation::IDCANCEL});
    sim_.ClearTrace();
    sim_.SetFaults(c.rule);
    // The rule holds for the operation alone; for Refresh that is the listing.
    const bool refresh = std::string(c.button) == "biKeyRefresh";
    Find<QPushButton>(c.button)->click();
    if (!refresh) sim_.SetFaults("");
    WaitForRefresh();
    sim_.SetFaults("");
    EXPECT_NE(sim_.Trace().find("ikey_ResetSecurityState(") , std::string::npos);
    EXPECT_NE(sim_.Trace().find(" = 12\n"), std::string::npos) << "the rule did not apply";
    EXPECT_EQ(BoxTexts(boxes), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_TRUE(c.done());
    if (c.box.empty()) {
      EXPECT_TRUE(NothingVerified()) << Show();
    }
    // The token as the next operation finds it: nothing verified, listed.
    int32_t status = -1;
    tokens::IKeyResetSecurityState(ikeytest::Serial(serial_), status);
    ASSERT_EQ(status, 0);
    if (!form_->TokenReady()) Refresh();
  }
}

// Copy ID to Token and Delete ID whose change is made but whose ending reset of the
// token's security state fails twice (the reset and its retry): the ID is written or
// removed, and the one box says so, that the token's PIN state could not be cleared and
// the token is to be pulled out, with the code for reference, never the library's
// advice to clear the token (which would risk its other IDs). The user PIN the
// operation verified is still verified when it ends, as the box says.
TEST_F(MainWindowIKeyFailures, AnOperationDoneWhoseEndingResetFailsSaysWhatWasDone) {
  serial_ = sim_.Create({"--name", "Desk"});
  WriteIdOn(serial_, "erin", KeyData(kKeyBob), Ia5("e"));
  Start(StoreOf(KeyBag(kKeyBob, "carol", "c") + KeyBag(kKeyBob, "erin", "e")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  const std::string tail =
      ", but the token's PIN state could not be cleared afterwards (error code 12): a PIN may still be verified "
      "on it. Pull the token out of the computer now.";
  struct Case {
    const char* what;
    std::function<void()> select;  // then the button is clicked
    const char* button;
    const char* change;  // the call that made the change; the failing resets follow it
    std::string box;
    std::function<bool()> done;
  };
  // The resets of either operation: at its start, before the PIN prompt, at its end
  // (the 3rd) and the end's retry (the 4th).
  const Case cases[] = {
      {"copy to token", [this] { Select(StoreList(), "carol"); }, "bCopyToIKey", "ikey_Write(",
       "The ID \"carol\" was written to the token" + tail, [this] { return OnDevice("carol"); }},
      {"delete", [this] { Select(TokenList(), "erin"); }, "bDeleteIdIKEY", "ikey_DeleteDir(",
       "The ID \"erin\" was removed from the token" + tail, [this] { return !OnDevice("erin"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.select();
    testsupport::ScriptedMessageBoxes boxes;
    sim_.ClearTrace();
    sim_.SetFaults("fail ikey_ResetSecurityState 12 3\nfail ikey_ResetSecurityState 12 4\n");
    ASSERT_TRUE(Enabled(c.button));
    Find<QPushButton>(c.button)->click();
    sim_.SetFaults("");
    // The operation has ended; the refresh it asked for has not run yet.
    const std::string security = Show();
    const std::vector<std::string> calls = testsupport::TraceCalls(sim_.Trace());
    WaitForRefresh();

    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{c.box});
    EXPECT_TRUE(c.done()) << Show();
    EXPECT_EQ(tokens::CurrentTokenAPI()->LastErrorCode(), 12);
    EXPECT_NE(security.find("security      user verified"), std::string::npos) << security;
    // The resets that failed are the two after the change, and nothing was changed
    // after them.
    size_t changed = 0, failed = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].rfind(c.change, 0) == 0) changed = i;
      if (calls[i].rfind("ikey_ResetSecurityState(", 0) == 0 && calls[i].ends_with(") = 12")) {
        EXPECT_GT(i, changed) << calls[i];
        ++failed;
      }
    }
    EXPECT_EQ(failed, 2u) << sim_.Trace();
    EXPECT_NE(changed, 0u) << sim_.Trace();
    // The refresh lists what the token holds, with nothing verified after it.
    EXPECT_TRUE(form_->TokenReady());
    EXPECT_TRUE(NothingVerified()) << Show();
  }
  EXPECT_EQ(Rows(TokenList()), QStringList({"carol"}));
}

// Copy ID to Token replacing a half-written ID on a token whose root needs the SO PIN
// to delete, with the token pulled out after each call from its first look at the
// existing directory to the creation of the new one: whatever fails after the token
// went, the one box shows the first failing call's code (the token was disconnected),
// never a later call's.
TEST_F(MainWindowIKeyFailures, ATokenPulledOutWhileAnIdIsReplacedShowsTheFirstFailure) {
  serial_ = sim_.Create({"--name", "Desk", "--delete-access", "2", "--so-pin", "officer"});
  const std::string key = KeyData(kKeyBob);
  const std::string label = tokens::MakeTokenObjectLabel("halfway");
  const auto halfWritten = [&] {
    sim_.SimToken({"delete", serial_});
    ASSERT_EQ(sim_.Create({"--serial", serial_, "--name", "Desk", "--delete-access", "2", "--so-pin", "officer"}),
              serial_);
    sim_.Mkdir(serial_, label, 160);
    sim_.Put(serial_, label, 0, Ia5("h"));
    sim_.Put(serial_, label, 1, key.substr(0, key.size() - 3), {"--access", "1"});
  };
  halfWritten();
  Start(StoreOf(KeyBag(kKeyBob, "halfway", "h")));
  PinsByTitle pins;
  BrowseTo(serial_);
  ASSERT_EQ(TokenList()->topLevelItemCount(), 0);

  // The calls of one replacement, counted from the click.
  sim_.ClearTrace();
  Select(StoreList(), "halfway");
  Click("bCopyToIKey");
  ASSERT_EQ(Rows(TokenList()), QStringList({"halfway"}));
  const std::vector<std::string> calls = testsupport::TraceCalls(sim_.Trace());
  size_t first = calls.size(), last = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (first == calls.size() && calls[i].rfind("ikey_CreateDir(", 0) == 0 && calls[i].ends_with(") = 15"))
      first = i;
    if (calls[i].rfind("ikey_CreateDir(", 0) == 0 && calls[i].ends_with(") = 0")) last = i;
  }
  ASSERT_LT(first, last) << sim_.Trace();

  for (size_t n = first + 1; n <= last; ++n) {
    SCOPED_TRACE("pulled out after call " + std::to_string(n) + ", before " + calls[n]);
    halfWritten();
    Refresh();
    ASSERT_EQ(TokenList()->topLevelItemCount(), 0);
    testsupport::ScriptedMessageBoxes boxes;
    sim_.ClearTrace();
    sim_.SetFaults("remove " + serial_ + " " + std::to_string(n));
    Select(StoreList(), "halfway");
    ASSERT_TRUE(Enabled("bCopyToIKey"));
    Find<QPushButton>("bCopyToIKey")->click();
    sim_.SetFaults("");
    WaitForRefresh();
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{kDisconnected}) << sim_.Trace();
  }
}

}  // namespace
