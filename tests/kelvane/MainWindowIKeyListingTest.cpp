// Kelvane's main window over a simulated iKey whose listing meets library errors, and
// over IDs that a write cut short left behind. A listing that cannot read an ID shows
// the token as not read, with the failure, rather than as read with the ID missing; a
// half-written ID is not listed, and Copy ID to Token of its name replaces it.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <algorithm>

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

// A library error while the IDs are read (the description file failing to open or to
// read, once or on every read), a description size no ID file has and directory names
// without their terminating zero: an error box, "<Error>" as the token name with the
// failure as its hint, no list, and Copy ID to Token not offered on the strength of a
// list the token did not give. A key file alone that cannot be read leaves its ID
// listed, its key unknown.
TEST_F(MainWindowIKey, LibraryErrorsWhileListingAreShownNotSwallowed) {
  serial_ = sim_.Create({"--name", "Desk"});
  WriteIdOn(serial_, "ann_lee", KeyData(kKeyAnn), Ia5("a"));
  WriteIdOn(serial_, "bob", KeyData(kKeyBob), Ia5("b"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office") + KeyBag(kKeyBob, "carol", "c")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  ASSERT_EQ(Rows(TokenList()), QStringList({"ann_lee", "bob"}));
  struct Case {
    const char* rule;  // reads and opens counted from the refresh, ann_lee's files first
    std::string text;  // the box's; empty: the token is listed
  };
  const Case cases[] = {
      {"fail ikey_OpenFile 12 1", kHardwareError},
      {"fail ikey_OpenFile 7 1", kDisconnected},
      {"fail ikey_Read 12 1", kHardwareError},
      {"fail ikey_Read 7 1", kDisconnected},
      {"fail ikey_Read 12", kHardwareError},
      {"absurd-size 100000", kInvalidResponse},
      {"unterminated-names", kInvalidResponse},
      {"fail ikey_Read 12 2", ""},  // ann_lee's key file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    testsupport::ScriptedMessageBoxes boxes;
    RefreshWithFaults(c.rule);
    Select(StoreList(), "carol");
    if (c.text.empty()) {
      EXPECT_EQ(boxes.Count(), 0u);
      EXPECT_TRUE(form_->TokenReady());
      EXPECT_EQ(Rows(TokenList()), QStringList({"ann_lee", "bob"}));
      EXPECT_TRUE(Enabled("bCopyToIKey"));
      Select(TokenList(), "ann_lee");
      EXPECT_FALSE(Enabled("bDeleteIdIKEY"));
      continue;
    }
    EXPECT_EQ(boxes.OnlyText().toStdString(), c.text);
    ExpectShownAsNotRead();
    EXPECT_EQ(Find<QLineEdit>("eiKeyName")->toolTip().toStdString(), c.text);
    EXPECT_FALSE(Enabled("bCopyToIKey"));
  }
}

// What a write cut short leaves (Kelvane killed, or the token pulled out, after the key
// file was made and before its bytes were all written) is not listed, and Copy ID to
// Token of that name replaces it with the whole ID: a key file of none of its bytes, of
// zeros, of a key cut short, and the one a token pulled out during Copy ID to Token
// left. The replacement asks the user PIN to read the key file (before anything else on
// a token whose root lets anyone create), and the SO PIN only on a token whose root
// needs it for deleting.
TEST_F(MainWindowIKey, CopyIdToTokenReplacesWhatAKillOrAPulledTokenLeft) {
  const std::string key = KeyData(kKeyBob);
  const char* halfWritten[] = {"unwritten", "zeros", "cut", "pulled"};
  std::string bags = KeyBag(kKeyAnn, "probe", "p");
  for (const char* name : halfWritten) bags += KeyBag(kKeyBob, name, name);
  Start(StoreOf(bags));
  PinsByTitle pins;
  int slot = 0;
  const struct {
    const char* create;
    const char* remove;
  } accesses[] = {{"1", "0"}, {"1", "2"}, {"0", "0"}};
  for (const auto& access : accesses) {
    SCOPED_TRACE(std::string("create access ") + access.create + ", delete access " + access.remove);
    const std::string deleteAccess = access.remove;
    const std::string serial = sim_.Create({"--slot", std::to_string(++slot), "--create-access", access.create,
                                            "--delete-access", deleteAccess, "--so-pin", "officer"});
    // A kill's leavings: a key file made and none of it written, or one that reads
    // whole and holds zeros or a key cut short.
    const auto put = [&](const std::string& name, const std::string& bytes, size_t size) {
      const std::string label = tokens::MakeTokenObjectLabel(name);
      sim_.Mkdir(serial, label, 128);
      sim_.Put(serial, label, 0, Ia5(name));
      sim_.Put(serial, label, 1, bytes, {"--size", std::to_string(size), "--access", "1"});
    };
    put("unwritten", "", key.size());
    put("zeros", std::string(key.size(), '\0'), key.size());
    put("cut", key.substr(0, key.size() - 4), key.size() - 4);
    BrowseTo(serial);
    EXPECT_EQ(TokenList()->topLevelItemCount(), 0);

    // The token pulled out right after the key file was made: the calls that a Copy ID
    // to Token makes up to that point are counted on another ID first.
    sim_.ClearTrace();
    Select(StoreList(), "probe");
    Find<QPushButton>("bCopyToIKey")->click();
    WaitForRefresh();
    ASSERT_EQ(Rows(TokenList()), QStringList({"probe"}));
    const std::vector<std::string> calls = testsupport::TraceCalls(sim_.Trace());
    size_t made = 0, creates = 0;
    while (made < calls.size() && creates < 2)
      if (calls[made++].rfind("ikey_CreateFile(", 0) == 0) ++creates;
    ASSERT_EQ(creates, 2u);
    sim_.SetFaults("remove " + serial + " " + std::to_string(made));
    {
      testsupport::ScriptedMessageBoxes boxes;
      Select(StoreList(), "pulled");
      Find<QPushButton>("bCopyToIKey")->click();
      WaitForRefresh();
      EXPECT_EQ(boxes.OnlyText().toStdString(), kDisconnected);
    }
    EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "<Token not found>");
    sim_.SetFaults("");
    sim_.SimToken({"set", serial, "--present"});
    const std::string unwritten = "file 1 size " + std::to_string(key.size()) + " written 0";
    ASSERT_NE(Show().find(unwritten), std::string::npos) << Show();
    Find<QPushButton>("biKeyRefresh")->click();
    WaitForRefresh();
    EXPECT_EQ(Rows(TokenList()), QStringList({"probe"}));

    testsupport::ScriptedMessageBoxes none;
    for (const char* name : halfWritten) {
      SCOPED_TRACE(name);
      pins.titles.clear();
      Select(StoreList(), name);
      ASSERT_TRUE(Enabled("bCopyToIKey"));
      Find<QPushButton>("bCopyToIKey")->click();
      WaitForRefresh();
      EXPECT_EQ(none.Count(), 0u);
      EXPECT_EQ(pins.SoPrompts(), deleteAccess == "2" ? 1 : 0);
      // The user PIN once for the copy, once for the listing after it.
      EXPECT_EQ(pins.titles.size() - pins.SoPrompts(), 2u);
      // Listed with the store's key: Delete ID is offered for it.
      Select(TokenList(), name);
      EXPECT_TRUE(Enabled("bDeleteIdIKEY"));
    }
    EXPECT_EQ(TokenList()->topLevelItemCount(), 5);
    EXPECT_EQ(Show().find("written 0"), std::string::npos) << Show();
  }
}

// A key file that gives back fewer bytes than its size: what it gave is never taken
// for the key, not even when it is a whole key. Copy ID to File of an ID listed whole
// and cut short since says the ID is not whole there and stores nothing; the listing
// that follows passes it over.
TEST_F(MainWindowIKey, AKeyReadShortIsNeverTakenForTheKey) {
  serial_ = sim_.Create();
  const std::string key = KeyData(kKeyBob);
  WriteIdOn(serial_, "kim", key, Ia5("k"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  ASSERT_EQ(Rows(TokenList()), QStringList({"kim"}));

  // The key file now holds the whole key and reports four bytes more.
  RemoveIdFrom(serial_, "kim");
  const std::string label = tokens::MakeTokenObjectLabel("kim");
  sim_.Mkdir(serial_, label, 128);
  sim_.Put(serial_, label, 0, Ia5("k"));
  sim_.Put(serial_, label, 1, key, {"--size", std::to_string(key.size() + 4), "--access", "1"});
  {
    testsupport::ScriptedMessageBoxes boxes({foundation::IDCANCEL});
    Select(TokenList(), "kim");
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    Find<QPushButton>("bCopyIdToDisk")->click();
    EXPECT_EQ(boxes.OnlyText().toStdString(),
              "The ID \"kim\" is no longer on the token with the serial number " + serial_ +
                  ", or it is not whole there: it was deleted or cut short since the token was read.");
  }
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
  EXPECT_EQ(StorePlaintext().find("kim"), std::string::npos);

  Find<QPushButton>("biKeyRefresh")->click();
  WaitForRefresh();
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);
}

}  // namespace
