// Kelvane's main window on SoftHSM2: what it must leave alone on a token (objects it
// never showed, a token the user did not browse) and how it shows a token it cannot
// use.
#include "tests/kelvane/MainWindowTokenSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"

#include <deque>
#include <optional>
#include <random>

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

// The token's data objects labelled as an ID of this name, as pkcs11-tool counts them.
size_t ObjectsLabelled(const std::string& listing, const std::string& name) {
  const std::string label = "'" + tokens::MakeTokenObjectLabel(name) + "'";
  size_t count = 0;
  for (size_t at = listing.find(label); at != std::string::npos; at = listing.find(label, at + 1)) ++count;
  return count;
}

// A 2048-bit RSA private key as a PrivateKeyInfo, made by the openssl command.
std::string RsaPrivateKeyInfo() {
  int status = 0;
  const std::string der = pkcs11test::Run(
      "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 2>/dev/null | "
      "openssl pkcs8 -topk8 -nocrypt -outform DER",
      &status);
  EXPECT_EQ(status, 0);
  return der;
}

std::string RandomBytes(size_t size) {
  std::mt19937 generator(1100);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Each ID of the token holds the store's key, and under its label objects that the
// listing leaves out: an RSA key, random bytes too long for an ID, a value that cannot
// be read, all three, or another key written after the listing; or an object that the
// listing shows beside it, the store's key followed by two bytes (not exactly the key,
// though a key comparison that ignores what follows the key would take it for one).
// Delete ID destroys the store's key alone and says in one box how many objects of the
// name it left.
TEST_F(MainWindowToken, DeleteIdLeavesTheObjectsOfTheNameItNeverShowed) {
  const std::string rsa = RsaPrivateKeyInfo();
  ASSERT_GT(rsa.size(), 1000u) << "a key ReadId could read back";
  const std::string random = RandomBytes(1100);
  const std::string unreadable(77, 'u');  // value_sensitive 77 keeps it back
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> others;
    bool afterListing = false;  // written once the window has listed the token
    bool listedAgain = false;   // what is left is listed after the deletion
    bool keyWarning = false;    // with the warning of a key the store lacks
  };
  const Case cases[] = {
      {"an RSA private key (a PrivateKeyInfo of 1,218 bytes)", "rsa", {rsa}},
      {"1,100 random bytes", "random", {random}},
      {"a value that cannot be read", "unreadable", {unreadable}},
      {"all three", "mixed", {rsa, random, unreadable}},
      {"the store's key followed by two bytes, listed", "plus2", {KeyData(kKeyAnn) + std::string("\x05\x00", 2)},
       false, true, false},
      // Last: from here on each refresh warns of this key.
      {"a key the store lacks, written after the listing shown", "later", {KeyData(kKeyBob)}, true, true, true},
  };
  std::string bags = KeyBag(kKeyAnn, "ann_lee", "Sales office");
  for (const Case& c : cases) bags += KeyBag(kKeyAnn, c.name, "d");
  StartWithToken(true, bags);
  hsm_->Control("value_sensitive 77\n");
  for (const Case& c : cases) {
    ToolWriteId(c.name, KeyData(kKeyAnn));
    for (const std::string& other : c.others)
      if (!c.afterListing) ToolWriteId(c.name, other);
  }
  Browse();
  ASSERT_EQ(TokenNames(), QStringList({"later", "mixed", "plus2", "plus2", "random", "rsa", "unreadable"}));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromStdString(c.name);
    Select(TokenList(), name, 0);  // plus2 shows twice; either row offers Delete ID
    ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
    if (c.afterListing) ToolWriteId(c.name, c.others[0]);
    testsupport::ScriptedMessageBoxes boxes;
    Find<QPushButton>("bDeleteIdIKEY")->click();
    WaitForRefresh();
    // The store's key is gone from the token; every other object is there unchanged
    // (a readable one is listed again, with the warning when its key is not the
    // store's).
    EXPECT_EQ(TokenList()->findItems(name, Qt::MatchExactly).size(), c.listedAgain ? 1 : 0);
    EXPECT_EQ(ObjectsLabelled(ToolListObjects(), c.name), c.others.size());
    if (c.others.size() == 1) {
      EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel(c.name)), c.others[0]);
    }
    ASSERT_EQ(boxes.Count(), c.keyWarning ? 2u : 1u);
    EXPECT_EQ(foundation::ToQString(boxes.Shown()[0].text),
              c.others.size() == 1
                  ? QString("1 object under the name of the ID \"%1\" was left on the token: its value is not a key "
                            "that the ID store holds for this name.")
                        .arg(name)
                  : QString("%1 objects under the name of the ID \"%2\" were left on the token: their values are "
                            "not keys that the ID store holds for this name.")
                        .arg(c.others.size())
                        .arg(name));
    EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONWARNING);
    EXPECT_EQ(boxes.Shown()[0].owner, form_.get());
  }
  EXPECT_EQ(store_.IdStoreList().size(), 1 + std::size(cases));
}

// Under ID labels: values that a write cut short leaves (nothing, the key less its
// last byte, the key of indefinite length less its last byte), and values that begin
// with a whole tree or cannot be judged (an Ed25519 key made by the openssl command,
// the store's key followed by two bytes, the store's key of indefinite length (BER), a
// nest too deep to judge). The first are no IDs yet:
// not listed, and Copy ID to Token of the name replaces them, leaving the one object
// of the label with the store's key. The others are IDs: listed, Copy ID to Token is
// not offered for them, and the objects stay as they are.
TEST_F(MainWindowToken, HalfWrittenIdsAreReplacedAndWholeOnesLeftAlone) {
  int status = 0;
  const std::string ed25519 = pkcs11test::Run("openssl genpkey -algorithm ed25519 -outform DER", &status);
  ASSERT_EQ(status, 0);
  const std::string key = KeyData(kKeyAnn);
  struct Case {
    const char* what;
    std::string name;
    std::string value;
    bool halfWritten;
  };
  const Case cases[] = {
      {"an empty value", "empty", "", true},
      {"the key less its last byte", "cut", key.substr(0, key.size() - 1), true},
      {"an Ed25519 key", "ed25519", ed25519, false},
      {"the key followed by two bytes", "trailing", key + std::string("\x05\x00", 2), false},
      {"the key of indefinite length", "ber", storefile::IndefiniteSeq(key.substr(2)), false},
      {"that key less its last byte", "bercut", storefile::IndefiniteSeq(key.substr(2)).substr(0, key.size() + 1),
       true},
      {"a nest too deep to judge", "deep", storefile::DeepIndefiniteSeqs(40), false},
  };
  std::string bags;
  for (const Case& c : cases) bags += KeyBag(kKeyAnn, c.name, "d");
  StartWithToken(false, bags);
  for (const Case& c : cases) ToolWriteId(c.name, c.value);
  testsupport::ScriptedMessageBoxes boxes;
  Browse();
  EXPECT_EQ(TokenNames(), QStringList({"ber", "deep", "ed25519", "trailing"}));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromStdString(c.name);
    Select(StoreList(), name);
    ASSERT_EQ(Enabled("bCopyToIKey"), c.halfWritten);
    if (c.halfWritten) {
      Find<QPushButton>("bCopyToIKey")->click();
      WaitForRefresh();
      ASSERT_EQ(TokenList()->findItems(name, Qt::MatchExactly).size(), 1);
      // The token's key is the store's: Delete ID is offered for it.
      Select(TokenList(), name);
      EXPECT_TRUE(Enabled("bDeleteIdIKEY"));
    }
  }
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(TokenNames(), QStringList({"ber", "bercut", "cut", "deep", "ed25519", "empty", "trailing"}));
  const std::string objects = ToolListObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ObjectsLabelled(objects, c.name), 1u);
    EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel(c.name)), c.halfWritten ? key : c.value);
  }
}

// Answers the first message box with Retry after putting the browsed token back (the
// pass-through module's faults cleared), every later one with OK; keeps their texts.
struct TokenBackOnRetry final : foundation::IMessageBoxPresenter {
  explicit TokenBackOnRetry(pkcs11test::TSoftHsm& h) : hsm(h) {}
  int Show(const foundation::TMsgBoxRequest& request) override {
    texts.push_back(foundation::ToQString(request.text));
    if (texts.size() > 1) return foundation::IDOK;
    hsm.Control("");
    return foundation::IDRETRY;
  }
  pkcs11test::TSoftHsm& hsm;
  QStringList texts;
  foundation::ScopedMessageBoxPresenter scope{*this};
};

// The browsed token is gone while another token holds an ID of the same name: Copy ID
// to File asks to insert the browsed token and asks nothing of the other one (no
// selection, no PIN, no session, no read), whether the other is the only token
// present or the empty slot is present too. Retry once the browsed token is back
// copies its ID.
TEST_F(MainWindowToken, CopyToFileReadsOnlyTheBrowsedToken) {
  StartWithToken(true);
  const std::string other = hsm_->InitToken("Other token", "87654321", kUserPin);
  ASSERT_FALSE(other.empty());
  ToolWriteId("dave", KeyData(kKeyBob));
  ToolWriteId("dave", KeyData(kKeyAnn), "Other token");
  std::string browsedSlot, emptySlot;
  for (const pkcs11test::TListedToken& token : hsm_->ListTokens()) {
    if (token.serial == serial_) browsedSlot = token.slotId;
    if (!token.initialized) emptySlot = token.slotId;
  }
  ASSERT_FALSE(browsedSlot.empty());
  ASSERT_FALSE(emptySlot.empty());
  Browse();
  Select(TokenList(), "dave");
  ASSERT_TRUE(Enabled("bCopyIdToDisk"));
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());

  struct Case {
    const char* what;
    std::string faults;
  };
  const Case cases[] = {
      {"the other token alone present", "slot_absent " + browsedSlot + "\nslot_absent " + emptySlot + "\n"},
      {"the other token and the empty slot present", "slot_absent " + browsedSlot + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hsm_->Control(c.faults);
    hsm_->ClearLog();
    testsupport::ScriptedMessageBoxes boxes({foundation::IDCANCEL});
    AnsweredPasswordPrompt pin(kUserPin);
    ModalCanceller dialogs;
    Find<QPushButton>("bCopyIdToDisk")->click();
    EXPECT_EQ(dialogs.closed, 0) << "a token selection was shown";
    EXPECT_EQ(pin.prompts, 0);
    for (const char* call : {"C_OpenSession", "C_Login", "C_FindObjectsInit", "C_GetAttributeValue"})
      EXPECT_EQ(hsm_->CallCount(call), 0u) << call;
    ASSERT_EQ(boxes.Count(), 1u);
    const foundation::TMsgBoxRequest box = boxes.Shown()[0];
    EXPECT_EQ(foundation::ToQString(box.text), "Please insert a token containing Vesperon ID for \"dave\".");
    EXPECT_EQ(box.style & ~(foundation::MB_TASKMODAL | foundation::MB_SETFOREGROUND | foundation::MB_TOPMOST),
              0x4015u);
    EXPECT_EQ(box.owner, form_.get());
    EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);
  }

  hsm_->Control("slot_absent " + browsedSlot + "\n");
  TokenBackOnRetry retry(*hsm_);
  AnsweredPasswordPrompt pin(kUserPin);
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(retry.texts, QStringList({"Please insert a token containing Vesperon ID for \"dave\"."}));
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "dave|dave"}));
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "dave", "dave", 0x16)), std::string::npos)
      << "the key is not the browsed token's";
}

// The login finds the token's user PIN never set and the Security Officer cancels
// setting it (at the new user PIN, or at the SO PIN): the token is shown as not
// ready, its name as "<Error>" with the reason as the name's hint, and nothing
// changed on the token.
TEST_F(MainWindowToken, CancelledUserPinSettingShowsTheTokenNotReady) {
  hsm_ = std::make_unique<pkcs11test::TSoftHsm>();
  serial_ = hsm_->InitTokenWithoutUserPin("No user PIN");
  ASSERT_FALSE(serial_.empty());
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  struct Case {
    const char* what;
    std::deque<std::optional<std::string>> answers;  // the login's PIN first
  };
  const Case cases[] = {
      {"cancelled at the new user PIN", {"1111", std::nullopt}},
      {"cancelled at the Security Officer PIN", {"1111", "5678", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pswtest::ScriptedPrompts prompts;
    prompts.answers = c.answers;
    testsupport::ScriptedMessageBoxes boxes;
    if (form_->SerialNumber().empty()) {
      bool selected = false;
      PickTokenWhenAsked(selected);
      Find<QPushButton>("biKeyBrowse")->click();
      WaitForRefresh();
      ASSERT_TRUE(selected);
    } else {
      Refresh();
    }
    EXPECT_TRUE(prompts.answers.empty());
    ASSERT_EQ(prompts.chosen.size(), 1u);
    EXPECT_EQ(prompts.chosen[0].title,
              u"The normal user's PIN has not yet been initialised\r\n\r\nPlease enter new User PIN");
    EXPECT_EQ(boxes.Count(), 0u);

    EXPECT_FALSE(form_->TokenReady());
    EXPECT_EQ(Find<QStackedWidget>("nbCurIKey")->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>("eiKeySerNum")->text(), QString::fromStdString(serial_));
    EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "<Error>");
    EXPECT_EQ(Find<QLineEdit>("eiKeyName")->toolTip(), "The normal user's PIN has not yet been initialised");
    for (const char* hidden : {"lIdsIKey", "lvIKEY", "bDeleteIdIKEY", "bCopyIdToDisk"})
      EXPECT_FALSE(Shown(hidden)) << hidden;
    Select(StoreList(), "ann_lee");
    EXPECT_FALSE(Enabled("bCopyToIKey"));
    EXPECT_TRUE(Enabled("biKeyRefresh"));
  }
  int status = 0;
  const std::string out = hsm_->Tool("--token-label 'No user PIN' --login --pin 5678 --list-objects", &status);
  EXPECT_NE(status, 0) << "a user PIN was set: " << out;
}

}  // namespace
