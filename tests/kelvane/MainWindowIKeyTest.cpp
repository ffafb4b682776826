// Kelvane's main window with both token kinds installed: SoftHSM2 for the PKCS#11
// kind and the simulated iKey library. Browse offers the chooser; on the iKey device
// New ID, Copy ID to Token, Copy ID to File and Delete ID are checked against what
// simtoken shows of the device and against the store file as OpenSSL decrypts it.
#include "tests/kelvane/MainWindowIKeySupport.h"

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

TEST_F(MainWindowIKey, TheChooserThenTheWholeRoadOnASimulatedIKey) {
  hsm_.InitToken("Soft token");
  serial_ = sim_.Create({"--name", "Road iKey", "--user-pin", "1234"});
  sim_.Create({"--slot", "5", "--name", "Other iKey"});
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");

  // Browse: both kinds are installed, so the chooser asks; then the iKey selection.
  bool chooserShown = false, selected = false;
  testsupport::WhenModalAppears([&](QWidget* chooser) {
    ASSERT_EQ(chooser->objectName(), "TokenTypeChoice");
    chooserShown = true;
    auto* list = chooser->findChild<QTreeWidget*>("ListView");
    ASSERT_EQ(Rows(list), QStringList({"Aladdin eToken Pro", "Rainbow iKey1000"}));
    list->setCurrentItem(list->topLevelItem(1));
    testsupport::WhenModalAppears([&](QWidget* selection) {
      ASSERT_EQ(selection->windowTitle(), "Select iKey Token");
      selected = true;
      PickDevice(selection, serial_);
    });
    testsupport::ClickButton(chooser, "bOK");
  });
  Find<QPushButton>("biKeyBrowse")->click();
  WaitForRefresh();
  ASSERT_TRUE(chooserShown && selected);
  ASSERT_NE(tokens::CurrentTokenAPI(), nullptr);
  EXPECT_EQ(tokens::CurrentTokenAPI()->GetTokenType(), tokens::kTokenTypeIKey1000);
  EXPECT_EQ(form_->SerialNumber(), serial_);
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(Find<QLineEdit>("eiKeySerNum")->text(), QString::fromStdString(serial_));
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "Road iKey");
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);

  // New ID, then Copy ID to Token: a directory on the device with both files.
  {
    testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
    NewId("carol", "Carol's key");
  }
  Select(StoreList(), "carol");
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"carol"}));
  ASSERT_TRUE(OnDevice("carol")) << Show();
  EXPECT_NE(Show().find("file 1 size"), std::string::npos);
  // The device was left closed and with no PIN verified.
  EXPECT_NE(Show().find("opened by     0 context(s)"), std::string::npos);
  EXPECT_NE(Show().find("security      user not verified"), std::string::npos);

  // An ID written to the device by the iKey routines themselves, then Copy ID to File.
  WriteIdOn(serial_, "dave", KeyData(kKeyBob), Ia5("Dave's key"));
  Find<QPushButton>("biKeyRefresh")->click();
  WaitForRefresh();
  QStringList names = Rows(TokenList());
  names.sort();
  EXPECT_EQ(names, QStringList({"carol", "dave"}));
  Select(TokenList(), "dave");
  ASSERT_TRUE(Enabled("bCopyIdToDisk"));
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(Rows(StoreList()),
            QStringList({"ann_lee|Sales office", "carol|Carol's key", "dave|Dave's key"}));
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "dave", "Dave's key", 0x16)), std::string::npos);

  // Delete ID: the directory is gone from the device, the ID stays in the store.
  Select(TokenList(), "dave");
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
  Find<QPushButton>("bDeleteIdIKEY")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"carol"}));
  EXPECT_FALSE(OnDevice("dave")) << Show();
  EXPECT_TRUE(OnDevice("carol"));
  EXPECT_EQ(store_.IdStoreList().size(), 3u);
  EXPECT_EQ(pin.prompts > 0, true);
}

// Two devices hold an ID "twin" with different keys and Browse picked the second:
// Copy ID to File stores the second device's key, or, while that device is pulled out
// (the first still holding "twin"), nothing, with the box that asks for the token.
TEST_F(MainWindowIKey, CopyIdToFileTakesTheBrowsedDevicesKeyOrNothing) {
  const std::string first = sim_.Create({"--slot", "1", "--name", "First"});
  const std::string second = sim_.Create({"--slot", "2", "--name", "Second"});
  WriteIdOn(first, "twin", KeyData(kKeyAnn), Ia5("twin"));
  WriteIdOn(second, "twin", KeyData(kKeyBob), Ia5("twin"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(second);
  EXPECT_EQ(Rows(TokenList()), QStringList({"twin"}));

  sim_.SimToken({"set", second, "--absent"});
  {
    testsupport::ScriptedMessageBoxes boxes({foundation::IDCANCEL});
    Select(TokenList(), "twin");
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    Find<QPushButton>("bCopyIdToDisk")->click();
    EXPECT_EQ(boxes.OnlyText().toStdString(),
              "The token could not be found.\r\n\r\nPlease insert a token containing Vesperon "
              "ID for \"twin\".");
  }
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
  EXPECT_EQ(StorePlaintext().find("twin"), std::string::npos);

  sim_.SimToken({"set", second, "--present"});
  testsupport::ScriptedMessageBoxes none;
  Select(TokenList(), "twin");
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "twin|twin"}));
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "twin", "twin", 0x16)), std::string::npos);
  // The next refresh finds the stored key equal to the browsed device's: no warning.
  Find<QPushButton>("biKeyRefresh")->click();
  WaitForRefresh();
  EXPECT_EQ(none.Count(), 0u);
}

// An ID whose key file cannot be read, listed before one whose key the store holds: the
// keys stay paired with their IDs (no warning for the store's other key of the first
// name), and the unreadable one no longer keeps Delete ID off for the other name.
TEST_F(MainWindowIKey, DeleteIdIsDecidedPerNameBesideAnUnreadableKey) {
  serial_ = sim_.Create({"--name", "Desk"});
  Start(StoreOf(KeyBag(kKeyAnn, "keep", "k") + KeyBag(kKeyAnn, "locked", "l")));
  PutUnreadableId("locked");
  WriteIdOn(serial_, "keep", KeyData(kKeyAnn), Ia5("k"));
  AnsweredPasswordPrompt pin("1234");
  testsupport::ScriptedMessageBoxes boxes;
  BrowseTo(serial_);
  EXPECT_EQ(Rows(TokenList()), QStringList({"locked", "keep"}));
  EXPECT_EQ(boxes.Count(), 0u) << boxes.OnlyText().toStdString();
  Select(TokenList(), "locked");
  EXPECT_FALSE(Enabled("bDeleteIdIKEY"));
  Select(TokenList(), "keep");
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
  Find<QPushButton>("bDeleteIdIKEY")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"locked"}));
  EXPECT_FALSE(OnDevice("keep"));
  EXPECT_TRUE(OnDevice("locked"));
}

// A directory name that cannot be read (other than "no name") or a file that cannot be
// closed during the listing: the token is shown as not read, with the failure, rather
// than as read with an ID missing.
TEST_F(MainWindowIKey, ListingFailuresAreShownNotSwallowed) {
  serial_ = sim_.Create({"--name", "Desk"});
  WriteIdOn(serial_, "ann_lee", KeyData(kKeyAnn), Ia5("a"));
  WriteIdOn(serial_, "bob", KeyData(kKeyBob), Ia5("b"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  ASSERT_EQ(TokenList()->topLevelItemCount(), 2);
  struct Case {
    const char* rule;  // counted from the refresh: property 11, 1, then 4 per directory
    const char* text;
  };
  const Case cases[] = {
      {"fail ikey_GetProperty 13 3",
       "Insufficient response size. Originates from the token; should not occur. Try again, "
       "reload the driver, and reboot the OS."},
      {"fail ikey_CloseFile 12 1",
       "Internal hardware error. Should not occur; try again, clear the token contents and "
       "reinstall the token. The token may be defective."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    testsupport::ScriptedMessageBoxes boxes;
    RefreshWithFaults(c.rule);
    EXPECT_EQ(boxes.OnlyText().toStdString(), c.text);
    ExpectShownAsNotRead();
  }
}

// What a write cut short leaves (an empty directory, or one without its key file) is
// not listed, and Copy ID to Token of that name replaces it with the whole ID.
TEST_F(MainWindowIKey, CopyIdToTokenReplacesAHalfWrittenId) {
  serial_ = sim_.Create();
  Start(StoreOf(KeyBag(kKeyAnn, "empty", "e") + KeyBag(kKeyBob, "keyless", "k")));
  sim_.Mkdir(serial_, tokens::MakeTokenObjectLabel("empty"), 64);
  sim_.Mkdir(serial_, tokens::MakeTokenObjectLabel("keyless"), 64);
  sim_.Put(serial_, tokens::MakeTokenObjectLabel("keyless"), 0, Ia5("keyless"));
  AnsweredPasswordPrompt pin("1234");
  testsupport::ScriptedMessageBoxes boxes;
  BrowseTo(serial_);
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);
  for (const char* name : {"empty", "keyless"}) {
    SCOPED_TRACE(name);
    Select(StoreList(), name);
    ASSERT_TRUE(Enabled("bCopyToIKey"));
    Find<QPushButton>("bCopyToIKey")->click();
    WaitForRefresh();
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(TokenList()->findItems(name, Qt::MatchExactly).size(), 1);
    // The token's key is the store's: Delete ID is offered for it.
    Select(TokenList(), name);
    EXPECT_TRUE(Enabled("bDeleteIdIKEY"));
  }
  EXPECT_EQ(Show().find("written 0"), std::string::npos) << Show();
}

// Copy ID to File of an ID whose key file cannot be read: one box, with the ID's name
// in it; nothing stored.
TEST_F(MainWindowIKey, AnUnreadableKeyIsReportedOnceWithItsName) {
  serial_ = sim_.Create();
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  PutUnreadableId("kim");
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  testsupport::ScriptedMessageBoxes boxes({foundation::IDCANCEL});
  Select(TokenList(), "kim");
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(boxes.OnlyText().toStdString(), "Cannot read Vesperon ID for \"kim\" from the token.");
  EXPECT_EQ(store_.IdStoreList().size(), 1u);
}

// The listed ID removed, or its key file left with bytes missing, behind the window's
// back while the browsed token stays inserted: Copy ID to File says so in one error
// box, naming the ID and the token, with no Retry (which could not bring it back), and
// the token's list is read again without the row. The store is unchanged.
TEST_F(MainWindowIKey, CopyIdToFileOfAnIdGoneSinceTheListingSaysSoAndReadsTheTokenAgain) {
  serial_ = sim_.Create({"--name", "Desk"});
  const std::string key = KeyData(kKeyBob);
  struct Case {
    const char* name;
    std::optional<std::string> keyFile;  // the directory made again with this key file; none: removed
    std::vector<std::string> options;    // simtoken put's options for it
    bool description = true;             // the directory made again with its description
  };
  const Case cases[] = {
      {"removed", std::nullopt, {}, false},
      {"keyless", std::nullopt, {}},
      {"empty", "", {}},
      {"cut", key.substr(0, key.size() - 1), {}},
      {"part", key, {"--size", std::to_string(key.size() + 4)}},
      {"zeros", std::string(key.size(), '\0'), {}},
  };
  QStringList listed;
  for (const Case& c : cases) {
    WriteIdOn(serial_, c.name, key, Ia5(c.name));
    listed << c.name;
  }
  listed.sort();
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  QStringList rows = Rows(TokenList());
  rows.sort();
  ASSERT_EQ(rows, listed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(TokenList(), c.name);
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    RemoveIdFrom(serial_, c.name);
    const std::string label = tokens::MakeTokenObjectLabel(c.name);
    if (c.description || c.keyFile) {
      sim_.Mkdir(serial_, label, 128);
      sim_.Put(serial_, label, 0, Ia5(c.name));
    }
    if (c.keyFile) {
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--access", "1"});
      sim_.Put(serial_, label, 1, *c.keyFile, options);
    }
    // Every box answered Retry: a box that offered it would be shown again.
    testsupport::ScriptedMessageBoxes boxes({foundation::IDRETRY, foundation::IDRETRY, foundation::IDCANCEL});
    Find<QPushButton>("bCopyIdToDisk")->click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.OnlyText().toStdString(),
              std::string("The ID \"") + c.name + "\" is no longer on the token \"Desk\" (serial number " + serial_ +
                  "), or it is not whole there: it was deleted or cut short since the token was read.");
    EXPECT_EQ(boxes.Shown()[0].style & (foundation::MB_ICONMASK | foundation::MB_TYPEMASK),
              foundation::MB_ICONERROR | foundation::MB_OK);
    EXPECT_EQ(boxes.Shown()[0].owner, form_.get());
    EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
    EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);
    EXPECT_TRUE(form_->RefreshPending());
    WaitForRefresh();
    listed.removeOne(c.name);
    rows = Rows(TokenList());
    rows.sort();
    EXPECT_EQ(rows, listed);
  }
  // No PIN stays verified on the token.
  EXPECT_NE(Show().find("security      user not verified"), std::string::npos) << Show();
}

// A process killed while the user PIN was verified left the device verified: Copy ID to
// File still asks for the PIN before it reads the key.
TEST_F(MainWindowIKey, CopyIdToFileAsksForThePinAKilledProcessLeftVerified) {
  serial_ = sim_.Create();
  WriteIdOn(serial_, "dave", KeyData(kKeyBob), Ia5("d"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  ikeytest::LeaveUserVerified(serial_);
  const int before = pin.prompts;
  Select(TokenList(), "dave");
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(pin.prompts, before + 1);
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "dave", "d", 0x16)), std::string::npos);
  EXPECT_NE(Show().find("security      user not verified"), std::string::npos);
}

// A process killed while the user PIN was verified left the device verified: Copy ID to
// Token and Delete ID still ask for the PIN before they change the device, and leave it
// unverified.
TEST_F(MainWindowIKey, WriteAndDeleteAskForThePinAKilledProcessLeftVerified) {
  serial_ = sim_.Create();
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  struct Case {
    const char* button;
    bool fromStore;  // the ID is selected in the store's list, else in the token's
    const char* caption;
    bool onDevice;  // the ID is on the device afterwards
  };
  const Case cases[] = {
      {"bCopyToIKey", true, "Copy ID to Token", true},
      {"bDeleteIdIKEY", false, "Delete ID from Token", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ikeytest::LeaveUserVerified(serial_);
    pin.captions.clear();
    Select(c.fromStore ? StoreList() : TokenList(), "ann_lee");
    ASSERT_TRUE(Enabled(c.button));
    Find<QPushButton>(c.button)->click();
    WaitForRefresh();
    // The operation's own prompt, then the refresh's.
    EXPECT_EQ(pin.captions, std::vector<std::string>({c.caption, "Vesperon Startup"}));
    EXPECT_EQ(OnDevice("ann_lee"), c.onDevice) << Show();
    EXPECT_NE(Show().find("security      user not verified"), std::string::npos) << Show();
  }
}

// An ID whose key data the token could not give back is refused before anything is
// written: a box, and no directory made (only the refresh's listing reached the token).
TEST_F(MainWindowIKey, CopyIdToTokenRefusesAnIdTooLargeToReadBack) {
  serial_ = sim_.Create({"--memory", "200000"});
  Start(StoreOf(KeyBag(std::string(70000, '\x5a'), "huge", "h")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  sim_.ClearTrace();
  testsupport::ScriptedMessageBoxes boxes;
  Select(StoreList(), "huge");
  ASSERT_TRUE(Enabled("bCopyToIKey"));
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  EXPECT_EQ(boxes.OnlyText().toStdString(),
            "The ID \"huge\" was not copied to the token: its key data or description is larger "
            "than the 65536 bytes an iKey token can give back.");
  EXPECT_FALSE(OnDevice("huge"));
  EXPECT_EQ(sim_.Trace().find("ikey_CreateDir("), std::string::npos);
}

}  // namespace
