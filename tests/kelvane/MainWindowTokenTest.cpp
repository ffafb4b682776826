// Kelvane's main window on a software token: SoftHSM2 through the PKCS#11 back-end's
// module override (directly, or through the pass-through test module that counts the
// calls and pulls the token), pkcs11-tool and OpenSSL as the outside peers.
#include "kelvane/IdBags.h"
#include "tests/kelvane/MainWindowTokenSupport.h"

#include <openssl/pkcs12.h>

#include <array>
#include <optional>

namespace {

using namespace mainwindowtest;
using pkcs11test::Quote;
using storefile::KeyBag;
using storefile::Seq;

using B = std::array<bool, 3>;

// The whole road: first start, Browse, New ID, Copy ID to Token, Copy ID to File of an
// ID that pkcs11-tool wrote, Delete ID and Refresh, each checked against pkcs11-tool
// and against the store file as OpenSSL decrypts it.
TEST_F(MainWindowToken, WholeRoadOnSoftHsm) {
  StartWithToken();
  EXPECT_EQ(Find<QStackedWidget>("nbCurIKey")->currentIndex(), 1);
  EXPECT_FALSE(Enabled("biKeyRefresh"));

  Browse();
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(Find<QStackedWidget>("nbCurIKey")->currentIndex(), 0);
  EXPECT_EQ(Find<QLineEdit>("eiKeySerNum")->text(), QString::fromStdString(serial_));
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "Road token");
  for (const char* shown : {"lIdsIKey", "lvIKEY", "bDeleteIdIKEY", "bCopyIdToDisk"}) EXPECT_TRUE(Shown(shown)) << shown;
  EXPECT_TRUE(Enabled("biKeyRefresh"));
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);
  EXPECT_EQ(IdButtons(), B({false, false, false}));
  Select(StoreList(), "ann_lee");
  EXPECT_EQ(IdButtons(), B({true, false, false}));

  // New ID: in the store only; the token side is not read again.
  {
    testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
    NewId("carol", "Carol's key");
    EXPECT_EQ(boxes.Count(), 1u);
  }
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "carol|Carol's key"}));
  ASSERT_EQ(store_.IdStoreList().size(), 2u);
  const std::string carolKey(store_.IdStoreList()[1]->KeyInfo->PrivateKey.view());

  // Copy ID to Token: pkcs11-tool finds the object under the ID's label with the key
  // data written by hand.
  Select(StoreList(), "carol");
  EXPECT_EQ(IdButtons(), B({true, false, false}));
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  ASSERT_EQ(Rows(TokenList()), QStringList({"carol"}));
  // Only the name is shown; the item keeps the description the listing gave (for a
  // PKCS#11 token, the name).
  EXPECT_EQ(TokenList()->columnCount(), 1);
  EXPECT_EQ(TokenList()->topLevelItem(0)->text(1), "carol");
  EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel("carol")), KeyData(carolKey));
  EXPECT_EQ(IdButtons(), B({false, false, false}));  // carol is on the token now
  Select(TokenList(), "carol");
  EXPECT_EQ(IdButtons(), B({false, false, true}));  // same name, same key: may be deleted

  // Copy ID to File of an ID that pkcs11-tool wrote: the store file, decrypted by
  // OpenSSL, holds it with its description as the listing gave it (IA5String, the name).
  ToolWriteId("dave", KeyData(kKeyBob));
  Refresh();
  EXPECT_EQ(TokenNames(), QStringList({"carol", "dave"}));
  Select(TokenList(), "dave");
  EXPECT_EQ(IdButtons(), B({false, true, false}));
  CopyToFile([&] { Find<QPushButton>("bCopyIdToDisk")->click(); });
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "carol|Carol's key", "dave|dave"}));
  const std::string daveBag = KeyBag(kKeyBob, "dave", "dave", 0x16);
  EXPECT_NE(StorePlaintext().find(daveBag), std::string::npos);
  EXPECT_EQ(IdButtons(), B({false, false, true}));

  // Delete ID: gone from the token as pkcs11-tool sees it, still in the store.
  Find<QPushButton>("bDeleteIdIKEY")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"carol"}));
  EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel("dave")), "");
  EXPECT_NE(StorePlaintext().find(daveBag), std::string::npos);
  EXPECT_EQ(store_.IdStoreList().size(), 3u);

  // Refresh finds what pkcs11-tool changed behind the window's back.
  ToolWriteId("erin", KeyData(kKeyAnn));
  Refresh();
  EXPECT_EQ(TokenNames(), QStringList({"carol", "erin"}));
  EXPECT_TRUE(Enabled("biKeyRefresh"));
}

// The same name with another key on the token: the warning names it (once per
// differing store bag), and neither Copy ID to File nor Delete ID is offered for it.
TEST_F(MainWindowToken, SameNameWithAnotherKeyIsWarnedAndCannotBeDeleted) {
  StartWithToken(false, KeyBag(kKeyAnn, "ann_lee", "Sales office") + KeyBag(kKeyAnn, "bob", "one") +
                            KeyBag(std::string(8, '\x07'), "bob", "two") + KeyBag(kKeyAnn, "Carol", "c"));
  ToolWriteId("ann_lee", KeyData(kKeyBob));
  ToolWriteId("bob", KeyData(kKeyBob));
  ToolWriteId("carol", KeyData(kKeyBob));  // another letter case: no key comparison
  testsupport::ScriptedMessageBoxes boxes;
  Browse();
  ASSERT_EQ(boxes.Count(), 1u);
  const auto warning = boxes.Shown()[0];
  // The names in the token's listing order, each followed by a line break.
  const QString prefix = "Warning! The following ID(s) have the same names but different encryption keys:\r\n\r\n";
  const QString text = foundation::ToQString(warning.text);
  ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
  ASSERT_TRUE(text.endsWith("\r\n")) << text.toStdString();
  QStringList names = text.mid(prefix.size()).chopped(2).split("\r\n");
  names.sort();
  EXPECT_EQ(names, QStringList({"ann_lee", "bob", "bob"}));
  EXPECT_EQ(warning.style & foundation::MB_ICONMASK, foundation::MB_ICONWARNING);
  EXPECT_EQ(warning.owner, form_.get());
  for (const char* name : {"ann_lee", "bob", "carol"}) {
    SCOPED_TRACE(name);
    Select(TokenList(), name);
    EXPECT_EQ(IdButtons(), B({false, false, false}));
  }
  // A second object of ann_lee, with the store's key: the store holds the key of only
  // one of the two, and Delete ID (which removes both) stays off on either row.
  ToolWriteId("ann_lee", KeyData(kKeyAnn));
  boxes.QueueAnswer(foundation::IDOK);
  Refresh();
  ASSERT_EQ(TokenList()->findItems("ann_lee", Qt::MatchExactly).size(), 2);
  for (int row = 0; row < 2; ++row) {
    Select(TokenList(), "ann_lee", row);
    EXPECT_FALSE(Enabled("bDeleteIdIKEY")) << "row " << row;
  }
  Select(TokenList(), "bob");
  EXPECT_FALSE(Enabled("bDeleteIdIKEY"));
}

// New ID refuses a name that only the token holds, in any letter case (the dialog
// gives lower case only): message 61, and neither the store nor the token changes.
TEST_F(MainWindowToken, NewIdRefusesANameThatIsOnTheToken) {
  StartWithToken();
  ToolWriteId("Bob", KeyData(kKeyBob));
  ToolWriteId("dave", KeyData(kKeyBob));
  Browse();
  ASSERT_EQ(TokenNames(), QStringList({"Bob", "dave"}));
  const std::string before = testsupport::ReadFile(config_.IdStoreFileName());
  for (const char* name : {"bob", "dave"}) {
    SCOPED_TRACE(name);
    testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
    NewId(name, "d");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.OnlyText(), QString("User Name \"%1\" already exists").arg(name));
    EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
    EXPECT_EQ(boxes.Shown()[0].owner, form_.get());
  }
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
  EXPECT_EQ(store_.IdStoreList().size(), 1u);
  EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), before);
  Refresh();
  EXPECT_EQ(TokenNames(), QStringList({"Bob", "dave"}));
}

// Browse to another token: until its listing has run, the old token's entries are gone
// and Delete ID is off, so a click in between deletes nothing on the new token, whose
// ID of the same name has a key the store lacks.
TEST_F(MainWindowToken, DeleteRightAfterBrowseToAnotherTokenDeletesNothing) {
  StartWithToken();
  const std::string other = hsm_->InitToken("Other token", "87654321", kUserPin);
  ASSERT_FALSE(other.empty());
  ToolWriteId("ann_lee", KeyData(kKeyAnn));
  ToolWriteId("ann_lee", KeyData(kKeyBob), "Other token");
  Browse();
  Select(TokenList(), "ann_lee");
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));

  serial_ = other;
  bool selected = false;
  PickTokenWhenAsked(selected);
  AnsweredPasswordPrompt pin(kUserPin);
  testsupport::ScriptedMessageBoxes boxes;
  Find<QPushButton>("biKeyBrowse")->click();
  ASSERT_TRUE(selected);
  ASSERT_TRUE(form_->RefreshPending());
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);
  EXPECT_EQ(IdButtons(), B({false, false, false}));
  Find<QPushButton>("bDeleteIdIKEY")->click();  // a click that was already queued
  WaitForRefresh();
  EXPECT_EQ(form_->SerialNumber(), other);
  EXPECT_EQ(Rows(TokenList()), QStringList({"ann_lee"}));
  int status = 0;
  const std::string listed = hsm_->Tool("--token-label 'Other token' --login --pin " + kUserPin +
                                            " --list-objects --type data", &status);
  EXPECT_NE(listed.find(tokens::MakeTokenObjectLabel("ann_lee")), std::string::npos) << listed;
}

// Many refresh requests in one turn of the event loop give one listing of the token,
// and Browse is ignored while a refresh is pending.
TEST_F(MainWindowToken, RequestsBeforeTheTimerGiveOneListing) {
  StartWithToken(true);
  Browse();
  ToolWriteId("ann_lee", KeyData(kKeyAnn));

  hsm_->ClearLog();
  Refresh();
  const size_t oneListing = hsm_->CallCount("C_FindObjectsInit");
  ASSERT_GT(oneListing, 0u);

  hsm_->ClearLog();
  bool dialogShown = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogShown = true;
      modal->close();
    }
  });
  for (int i = 0; i < 5; ++i) form_->PostRefresh();
  for (int i = 0; i < 3; ++i) Find<QPushButton>("biKeyRefresh")->click();
  Find<QPushButton>("biKeyBrowse")->click();  // pending: no selection dialog
  EXPECT_TRUE(form_->RefreshPending());
  WaitForRefresh();
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(hsm_->CallCount("C_FindObjectsInit"), oneListing);
  EXPECT_EQ(hsm_->CallCount("C_FindObjectsFinal"), hsm_->CallCount("C_FindObjectsInit"));
  EXPECT_EQ(Rows(TokenList()), QStringList({"ann_lee"}));
}

// Dragging a store ID onto the token list copies it to the token, dragging a token ID
// onto the store list copies it into the store; a drop whose button is disabled, and
// a drop on the list it came from, do nothing.
TEST_F(MainWindowToken, DragAndDropBetweenTheLists) {
  StartWithToken(true);
  Browse();
  ToolWriteId("dave", KeyData(kKeyBob));
  Refresh();

  Select(StoreList(), "ann_lee");
  DragAndDrop(StoreList(), TokenList());
  EXPECT_TRUE(lastDropAccepted_);
  WaitForRefresh();
  EXPECT_EQ(TokenNames(), QStringList({"ann_lee", "dave"}));
  EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel("ann_lee")), KeyData(kKeyAnn));

  Select(TokenList(), "dave");
  CopyToFile([&] { DragAndDrop(TokenList(), StoreList()); });
  EXPECT_TRUE(lastDropAccepted_);
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "dave|dave"}));

  // Now both are in both lists: the buttons are disabled and a drop does nothing.
  hsm_->ClearLog();
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());
  const std::pair<QTreeWidget*, QTreeWidget*> drops[] = {
      {StoreList(), TokenList()}, {TokenList(), StoreList()}, {StoreList(), StoreList()}, {TokenList(), TokenList()}};
  for (const auto& [from, to] : drops) {
    Select(from, "dave");
    DragAndDrop(from, to);
    EXPECT_FALSE(lastDropAccepted_);
  }
  QTest::qWait(30);
  EXPECT_EQ(hsm_->CallCount("C_CreateObject"), 0u);
  EXPECT_EQ(hsm_->CallCount("C_GetAttributeValue"), 0u);
  EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);
  EXPECT_EQ(store_.IdStoreList().size(), 2u);
}

// The token is pulled after the listing: Copy ID to File and Copy ID to Token fail with
// the back-end's error boxes, nothing is lost, and once the token is back the window
// works on.
TEST_F(MainWindowToken, TokenPulledBetweenListingAndCopying) {
  StartWithToken(true);
  Browse();
  ToolWriteId("dave", KeyData(kKeyBob));
  Refresh();
  ASSERT_EQ(TokenNames(), QStringList({"dave"}));
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());

  // Every call on the token answers "device removed" or "token not present".
  hsm_->Control(
      "rv C_OpenSession e0\nrv C_GetTokenInfo e0\nrv C_Login 32\nrv C_FindObjectsInit 32\n"
      "rv C_FindObjects 32\nrv C_GetAttributeValue 32\nrv C_CreateObject 32\nrv C_DestroyObject 32\n");
  {
    testsupport::ScriptedMessageBoxes boxes;  // every box answered OK (not Retry)
    ModalCanceller dialogs;
    Select(TokenList(), "dave");
    Find<QPushButton>("bCopyIdToDisk")->click();
    // The back-end asks to insert the browsed token (the user cancels) or reports the
    // failure.
    EXPECT_GE(boxes.Count() + static_cast<size_t>(dialogs.closed), 1u);
    EXPECT_EQ(store_.IdStoreList().size(), 1u);
    EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));

    const size_t before = boxes.Count();
    Select(StoreList(), "ann_lee");
    ASSERT_TRUE(Enabled("bCopyToIKey"));
    Find<QPushButton>("bCopyToIKey")->click();
    WaitForRefresh();
    EXPECT_GT(boxes.Count(), before);
  }
  // The failed refresh hides the token's IDs; the store is untouched and usable.
  EXPECT_FALSE(form_->TokenReady());
  EXPECT_FALSE(Shown("lvIKEY"));
  EXPECT_FALSE(Enabled("bCopyToIKey"));
  EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);
  EXPECT_TRUE(Enabled("bNewID"));
  EXPECT_TRUE(Enabled("biKeyRefresh"));

  // The token is back.
  hsm_->Control("");
  {
    testsupport::ScriptedMessageBoxes boxes;
    AnsweredPasswordPrompt pin(kUserPin);
    Refresh();
  }
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(TokenNames(), QStringList({"dave"}));
  EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel("ann_lee")), "");
  Select(StoreList(), "ann_lee");
  AnsweredPasswordPrompt pin(kUserPin);
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel("ann_lee")), KeyData(kKeyAnn));
  EXPECT_EQ(TokenNames(), QStringList({"ann_lee", "dave"}));
}

// Two objects of one name with different keys: either row could be meant and the
// back-end cannot tell which, so Copy ID to File says so and stores nothing. Objects
// of one name with the same key copy as one.
TEST_F(MainWindowToken, CopyToFileOfANameHoldingDifferentKeys) {
  StartWithToken();
  ToolWriteId("twin", KeyData(kKeyAnn));
  ToolWriteId("twin", KeyData(kKeyBob));
  ToolWriteId("pair", KeyData(kKeyBob));
  ToolWriteId("pair", KeyData(kKeyBob));
  Browse();
  ASSERT_EQ(TokenNames(), QStringList({"pair", "pair", "twin", "twin"}));
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    Select(TokenList(), "twin", row);
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    testsupport::ScriptedMessageBoxes boxes;
    CopyToFile([&] { Find<QPushButton>("bCopyIdToDisk")->click(); });
    EXPECT_EQ(boxes.OnlyText(),
              "Cannot read Vesperon ID for \"twin\" from the token.\r\n\r\nThe token holds several different keys "
              "under this name.");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].owner, form_.get());
    EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
    EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);
  }

  Select(TokenList(), "pair", 1);
  testsupport::ScriptedMessageBoxes boxes;
  CopyToFile([&] { Find<QPushButton>("bCopyIdToDisk")->click(); });
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "pair|pair"}));
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "pair", "pair", 0x16)), std::string::npos);
}

// Key data longer than the token's ID can give back: Copy ID to Token refuses it with
// a box before anything is written, and an object that large written by another tool
// is passed over by the listing without hiding the token's other IDs.
TEST_F(MainWindowToken, KeyDataTooLargeToReadBack) {
  const std::string bigKey(1200, '\x5A');
  StartWithToken(false, KeyBag(kKeyAnn, "ann_lee", "Sales office") + KeyBag(bigKey, "big", "Big key"));
  ToolWriteId("dave", KeyData(kKeyBob));
  Browse();
  ASSERT_EQ(TokenNames(), QStringList({"dave"}));

  Select(StoreList(), "big");
  ASSERT_TRUE(Enabled("bCopyToIKey"));
  {
    testsupport::ScriptedMessageBoxes boxes;
    Find<QPushButton>("bCopyToIKey")->click();
    WaitForRefresh();
    EXPECT_EQ(boxes.OnlyText(), QString::fromStdString("Cannot write data to the token\r\n\r\nThe key data of \"big\" is " +
                                                      std::to_string(KeyData(bigKey).size()) +
                                                      " bytes long; at most 1000 bytes can be read back from the token."));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].owner, form_.get());
  }
  EXPECT_EQ(ToolListObjects().find(tokens::MakeTokenObjectLabel("big")), std::string::npos);
  EXPECT_EQ(TokenNames(), QStringList({"dave"}));

  // Objects of 1,001 and 1,100 bytes beside the IDs: not listed, the IDs are.
  ToolWriteId("huge", std::string(1100, 'h'));
  ToolWriteId("over", std::string(1001, 'o'));
  ToolWriteId("erin", KeyData(kKeyAnn));
  testsupport::ScriptedMessageBoxes boxes;
  Refresh();
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(TokenNames(), QStringList({"dave", "erin"}));
  EXPECT_EQ(boxes.Count(), 0u);
}

// An RSA key exported by the openssl command into a store without encryption loads
// and is listed; its key data is too large for a PKCS#11 ID, so Copy ID to Token
// refuses it and the token's IDs stay listed.
TEST_F(MainWindowToken, RsaKeyFromTheOpensslCommandIsNotWrittenToTheToken) {
  int status = 0;
  const std::string key = tmp_ / "rsa2048.pem", p12 = tmp_ / "rsa.p12";
  std::string out = pkcs11test::Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
                                        pkcs11test::Quote(key) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  out = pkcs11test::Run("openssl pkcs12 -export -nocerts -inkey " + pkcs11test::Quote(key) +
                            " -keypbe NONE -certpbe NONE -nomac -passout pass: -out " + pkcs11test::Quote(p12) +
                            " 2>&1",
                        &status);
  ASSERT_EQ(status, 0) << out;
  hsm_ = std::make_unique<pkcs11test::TSoftHsm>();
  serial_ = hsm_->InitToken("Road token", "87654321", kUserPin);
  Start(testsupport::ReadFile(p12), 0);
  ASSERT_EQ(StoreList()->topLevelItemCount(), 1);
  ToolWriteId("dave", KeyData(kKeyBob));
  Browse();
  ASSERT_EQ(TokenNames(), QStringList({"dave"}));

  StoreList()->setCurrentItem(StoreList()->topLevelItem(0));
  ASSERT_TRUE(Enabled("bCopyToIKey"));
  testsupport::ScriptedMessageBoxes boxes;
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  EXPECT_TRUE(boxes.OnlyText().startsWith("Cannot write data to the token\r\n\r\n")) << boxes.OnlyText().toStdString();
  const std::string objects = ToolListObjects();
  size_t count = 0;
  for (size_t at = objects.find("Data object"); at != std::string::npos; at = objects.find("Data object", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << objects;  // dave's alone
  EXPECT_EQ(TokenNames(), QStringList({"dave"}));
}

// Key data that is not exactly one whole PrivateKeyInfo is never stored by Copy ID to
// File. Data that begins with a whole tree (the key with bytes after it, an element
// after the key) is refused with "Invalid key data". When the listed ID was deleted
// behind the window's back, or replaced by data cut short (the key's OCTET STRING
// claims 10 bytes and holds 6, the outer length is right: no ID at all), the browsed
// token is there without the ID: one error box says so, with no Retry, and the token
// list is read again without the row. The store is unchanged.
TEST_F(MainWindowToken, CopyToFileRefusesKeyDataThatIsNotWhole) {
  using namespace storefile;
  StartWithToken();
  const auto gone = [this](const std::string& name) {
    return QString::fromStdString("The ID \"" + name + "\" is no longer on the token \"Road token\" (serial number " +
                                  serial_ + "), or it is not whole there: it was deleted or cut short since the token "
                                  "was read.");
  };
  struct Case {
    const char* name;
    std::optional<std::string> value;  // none: deleted
    bool afterListing;                 // replaces the whole key the window listed
    QString box;
  };
  const Case cases[] = {
      {"trailing", KeyData(kKeyBob) + "junk", false, "Invalid key data"},
      {"extra", Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(kKeyBob) + Int(1)), false, "Invalid key data"},
      {"cut", Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + "\x04\x0A" + kKeyBob.substr(0, 6)), true, gone("cut")},
      {"deleted", std::nullopt, true, gone("deleted")},
  };
  for (const Case& c : cases) ToolWriteId(c.name, c.afterListing ? KeyData(kKeyBob) : *c.value);
  Browse();
  QStringList listed = {"cut", "deleted", "extra", "trailing"};
  ASSERT_EQ(TokenNames(), listed);
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(TokenList(), c.name);
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    if (c.afterListing) {
      int status = 0;
      const std::string out = hsm_->Tool("--token-label 'Road token' --login --pin " + kUserPin +
                                             " --delete-object --type data --label " +
                                             pkcs11test::Quote(tokens::MakeTokenObjectLabel(c.name)),
                                         &status);
      ASSERT_EQ(status, 0) << out;
      if (c.value) ToolWriteId(c.name, *c.value);
    }
    // Every box answered Retry: a box that offered it would be shown again.
    testsupport::ScriptedMessageBoxes boxes({foundation::IDRETRY, foundation::IDRETRY, foundation::IDCANCEL});
    CopyToFile([&] { Find<QPushButton>("bCopyIdToDisk")->click(); });
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.OnlyText(), c.box);
    EXPECT_EQ(boxes.Shown()[0].style & (foundation::MB_ICONMASK | foundation::MB_TYPEMASK),
              foundation::MB_ICONERROR | foundation::MB_OK);
    EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
    EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);
    // The window reads the token again after the ID was found gone, and only then.
    EXPECT_EQ(form_->RefreshPending(), c.afterListing);
    WaitForRefresh();
    if (c.afterListing) listed.removeOne(c.name);
    EXPECT_EQ(TokenNames(), listed);
  }
}

// Token names of any characters are stored with a string type that holds them, as
// OpenSSL's PKCS#12 parser reads the store, and come back as the same names: the
// store's copy pairs with the token's ID (Delete ID is offered). The description (the
// name, reported as an IA5String) stays an IA5String while its bytes are IA5, control
// characters too; other bytes are stored as the text shown, in the type that holds it.
TEST_F(MainWindowToken, CopyToFileStoresTheNameAsAStringTypeThatHoldsIt) {
  StartWithToken();
  struct Case {
    std::string name;  // in the ANSI code page
    QString shown;
    std::string stored;
    int type;
    int descriptionType;  // its bytes are the name's, as stored
  };
  const Case cases[] = {
      {"dave", "dave", "dave", V_ASN1_PRINTABLESTRING, V_ASN1_IA5STRING},
      {"r&d@x", "r&d@x", "r&d@x", V_ASN1_IA5STRING, V_ASN1_IA5STRING},
      {"caf\xE9", QString::fromUtf8("caf\xC3\xA9"), "caf\xC3\xA9", V_ASN1_UTF8STRING, V_ASN1_UTF8STRING},
      {"tab\tx", "tab\tx", "tab\tx", V_ASN1_UTF8STRING, V_ASN1_IA5STRING},
  };
  for (const Case& c : cases) ToolWriteId(c.name, KeyData(kKeyBob));
  Browse();
  std::vector<std::pair<std::string, int>> names{{"ann_lee", V_ASN1_PRINTABLESTRING}};
  std::vector<std::pair<std::string, int>> descriptions{{"Sales office", V_ASN1_PRINTABLESTRING}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(TokenList(), c.shown);
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    CopyToFile([&] { Find<QPushButton>("bCopyIdToDisk")->click(); });
    names.emplace_back(c.stored, c.type);
    EXPECT_EQ(StoreStrings(NID_commonName), names);
    descriptions.emplace_back(c.descriptionType == V_ASN1_IA5STRING ? c.name : c.stored, c.descriptionType);
    EXPECT_EQ(StoreStrings(NID_friendlyName), descriptions);
    EXPECT_TRUE(Rows(StoreList()).contains(c.shown + "|" + c.shown));
    EXPECT_EQ(IdButtons(), B({false, false, true}));
  }
}

// A store ID without a friendlyName (a store Kelvane did not write) shows the text of
// an empty string of no known tag and still copies to the token.
TEST_F(MainWindowToken, IdWithoutDescriptionCopiesToTheToken) {
  using namespace storefile;
  const std::string noDescription = Seq(kOidKeyBag + Explicit0(KeyData(kKeyAnn)) +
                                        Set(Seq(kOidCommonName + Set(Tlv(0x13, "nodesc")))));
  StartWithToken(false, noDescription);
  EXPECT_EQ(Rows(StoreList()), QStringList({"nodesc|??? (Tag: 0)"}));
  Browse();
  Select(StoreList(), "nodesc");
  ASSERT_TRUE(Enabled("bCopyToIKey"));
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"nodesc"}));
  EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel("nodesc")), KeyData(kKeyAnn));
}

// Browse without any token library: the error box of the missing drivers, and the
// window goes on working.
TEST_F(MainWindowToken, BrowseWithoutTokenDriversShowsTheErrorAndGoesOn) {
  testsupport::ScopedEnv none("ORVISTO_LIB_ETPKCS11_DLL", (tmp_ / "missing.so").c_str());
  testsupport::ScopedEnv noIkey("ORVISTO_LIB_IKEYAPI_DLL", (tmp_ / "missing.so").c_str());
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  {
    testsupport::ScriptedMessageBoxes boxes;
    Find<QPushButton>("biKeyBrowse")->click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.OnlyText(), "Please install the token drivers.");
    EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
  }
  EXPECT_EQ(tokens::CurrentTokenAPI(), nullptr);
  testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
  NewId("bob", "b");
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "bob|b"}));
}

}  // namespace
