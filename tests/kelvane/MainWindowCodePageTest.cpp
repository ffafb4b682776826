// ID names across code pages on Kelvane's main window, on SoftHSM2 (labels written by
// pkcs11-tool) and on the simulated iKey (directories written by the iKey routines).
// The same tests run under code page 1252 and under 932, where some label bytes are
// no text: Copy ID to File stores a name that the store gives back as the token has
// it, or refuses with a box, and never stores a second ID of a name the store holds;
// Copy ID to Token refuses a name that the code page cannot write into a label; and
// Copy ID to File refuses a name that shows nothing.
#include "kelvane/IdBags.h"
#include "platform/CodePages.h"
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace mainwindowtest;

const std::string kUserPin = "1234";

// What Copy ID to File does with a token ID's name.
enum class Outcome {
  Stored,   // the store keeps it and gives it back as the token has it
  NotKept,  // refused: the store would give back other bytes
  Exists,   // refused: the store holds an ID of that name already
};

struct TokenName {
  std::string bytes;
  // Under code page 932, then 1252: what Copy ID to File does, and how the list shows
  // the name (UTF-8).
  Outcome at932;
  const char* shown932;
  Outcome at1252;
  const char* shown1252;
};

// The store of these tests holds "k\uFFFD" (as an earlier Kelvane stored "k\xFE" under
// 932): in 932 both k names read as that name.
const TokenName kNames[] = {
    {"ann", Outcome::Stored, "ann", Outcome::Stored, "ann"},
    {"\x93\xFA\x96\x7B", Outcome::Stored, "日本", Outcome::Stored, "“ú–{"},
    {"a\x80", Outcome::NotKept, "a\uFFFD", Outcome::Stored, "a€"},         // 80: no character of 932
    {"k\xFE", Outcome::Exists, "k\uFFFD", Outcome::Stored, "kþ"},          // FE, FF: none either
    {"k\xFF", Outcome::Exists, "k\uFFFD", Outcome::Stored, "kÿ"},
    {"caf\xE9", Outcome::NotKept, "caf\uFFFD", Outcome::Stored, "café"},   // a lead byte alone
    {"x\xED\x40", Outcome::NotKept, "x纊", Outcome::Stored, "xí@"},        // 932 writes 纊 as FA 5C
};

bool Under932() { return platform::GetACP() == 932; }
Outcome OutcomeOf(const TokenName& n) { return Under932() ? n.at932 : n.at1252; }
QString ShownOf(const TokenName& n) { return QString::fromUtf8(Under932() ? n.shown932 : n.shown1252); }
// Bytes as the refusal shows them: "61 80".
std::string SpacedHex(const std::string& bytes) {
  std::string hex = testsupport::ToHex(bytes), out;
  for (size_t i = 0; i < hex.size(); i += 2) out += (i == 0 ? "" : " ") + hex.substr(i, 2);
  return out;
}
// The key of the i-th name: its own 8 bytes.
std::string KeyOf(size_t i) { return std::string(8, static_cast<char>(0x21 + i)); }

// An ID as OpenSSL's PKCS#12 functions write a keyBag: the key in an rc2CBC
// PrivateKeyInfo, the description as a friendlyName (BMPString) and the name as a
// commonName from UTF-8 (which OpenSSL writes as a UTF8String).
std::string OpenSslKeyBag(const std::string& key, const std::string& nameUtf8, const std::string& descriptionUtf8) {
  PKCS8_PRIV_KEY_INFO* keyInfo = PKCS8_PRIV_KEY_INFO_new();
  auto* keyBytes = static_cast<unsigned char*>(OPENSSL_memdup(key.data(), key.size()));
  EXPECT_EQ(PKCS8_pkey_set0(keyInfo, OBJ_nid2obj(NID_rc2_cbc), 0, V_ASN1_NULL, nullptr, keyBytes,
                            static_cast<int>(key.size())),
            1);
  PKCS12_SAFEBAG* bag = PKCS12_SAFEBAG_create0_p8inf(keyInfo);
  EXPECT_NE(bag, nullptr);
  EXPECT_EQ(PKCS12_add_friendlyname_utf8(bag, descriptionUtf8.c_str(), -1), 1);
  EXPECT_EQ(PKCS12_add1_attr_by_NID(bag, NID_commonName, MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(nameUtf8.data()),
                                    static_cast<int>(nameUtf8.size())),
            1);
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12_SAFEBAG(bag, &der);
  EXPECT_GT(length, 0);
  std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(std::max(length, 0)));
  OPENSSL_free(der);
  PKCS12_SAFEBAG_free(bag);
  return out;
}

class MainWindowCodePage : public MainWindowIKey, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    // The table above knows these two pages.
    ASSERT_TRUE(platform::GetACP() == 932 || platform::GetACP() == 1252) << platform::GetACP();
    MainWindowIKey::SetUp();
  }

  // The token of the test's kind: a SoftHSM2 token or a simulated iKey.
  void MakeToken() {
    if (GetParam() == Kind::Pkcs11) {
      serial_ = hsm_.InitToken("Road token", "87654321", kUserPin);
    } else {
      serial_ = sim_.Create({"--name", "Road iKey", "--user-pin", kUserPin});
    }
    ASSERT_FALSE(serial_.empty());
  }

  // An ID on the token as an outside writer puts it there: pkcs11-tool on SoftHSM2,
  // the iKey routines on the simulated device.
  void PutId(const std::string& name, const std::string& key) {
    if (GetParam() == Kind::IKey) return WriteIdOn(serial_, name, KeyData(key), Ia5("d"));
    const std::string file = tmp_ / "key.bin";
    testsupport::WriteFile(file, KeyData(key));
    int status = 0;
    const std::string out = hsm_.Tool("--token-label 'Road token' --login --pin " + kUserPin + " --write-object " +
                                          pkcs11test::Quote(file) + " --type data --private --label " +
                                          pkcs11test::Quote(tokens::MakeTokenObjectLabel(name)) +
                                          " --application-label 'Orvisto Dravemont!'",
                                      &status);
    ASSERT_EQ(status, 0) << out;
  }

  // Whether the token holds any ID object or directory, as pkcs11-tool or simtoken
  // sees it.
  bool TokenHoldsAnyId() {
    if (GetParam() == Kind::IKey) return Show().find("ZQH") != std::string::npos;
    return hsm_.Tool("--token-label 'Road token' --login --pin " + kUserPin + " --list-objects --type data")
               .find("Data object") != std::string::npos;
  }

  void Browse() {
    Find<QPushButton>("biKeyBrowse")->click();
    WaitForRefresh();
    ASSERT_EQ(form_->SerialNumber(), serial_);
    ASSERT_TRUE(form_->TokenReady());
  }

  // The window again over the store as its file holds it (the program started anew),
  // browsed to the token.
  void Reopen() {
    form_.reset();
    reopened_ = std::make_unique<kelvane::TIdStore>(config_);
    {
      AnsweredPasswordPrompt password("Kelvane test");
      ASSERT_TRUE(reopened_->LoadIdStore());
    }
    tokens::CreateTokenAPI(tokens::kTokenTypeNone);
    form_ = std::make_unique<kelvane::TKelvaneForm>(*reopened_, config_.RandomGenerator());
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    WaitForRefresh();
    Browse();
  }

  // Selects each row of the token list in turn and clicks Copy ID to File where it is
  // offered.
  void CopyEveryRowToFile() {
    for (int r = 0; r < TokenList()->topLevelItemCount(); ++r) {
      TokenList()->setCurrentItem(TokenList()->topLevelItem(r));
      if (Enabled("bCopyIdToDisk")) Find<QPushButton>("bCopyIdToDisk")->click();
    }
  }

  std::unique_ptr<kelvane::TIdStore> reopened_;
};

// Every name of the table on the token, copied to the store twice over: the store
// keeps each name that it gives back as the token has it, once, under its own key;
// the others are refused with a box each time; after the program starts anew, each
// stored ID is paired with the token's (Copy ID to File off, Delete ID on) and each
// refused one is not.
TEST_P(MainWindowCodePage, CopyIdToFileKeepsTheTokensNameOrRefuses) {
  MakeToken();
  for (size_t i = 0; i < std::size(kNames); ++i) PutId(kNames[i].bytes, KeyOf(i));
  const std::string oldKey(8, '\x7E');
  Start(StoreOf(storefile::KeyBag(kKeyAnn, "zed", "z") + OpenSslKeyBag(oldKey, "k\uFFFD", "old")));
  AnsweredPasswordPrompt pin(kUserPin);
  const TokenDialogAnswers answers(GetParam(), serial_);
  ASSERT_NO_FATAL_FAILURE(Browse());
  ASSERT_EQ(TokenList()->topLevelItemCount(), static_cast<int>(std::size(kNames)));

  testsupport::ScriptedMessageBoxes boxes;
  CopyEveryRowToFile();
  CopyEveryRowToFile();

  // A box for each refused name, each time; the ones of names the store holds say so.
  std::multiset<std::string> expectedBoxes, shownBoxes;
  for (const TokenName& n : kNames) {
    const std::string shown = ShownOf(n).toStdString();
    std::string text;
    if (OutcomeOf(n) == Outcome::Exists) text = "User Name \"" + shown + "\" already exists";
    if (OutcomeOf(n) == Outcome::NotKept)
      text = "The ID \"" + shown + "\" was not copied: in code page 932 the ID store cannot keep its name as the "
             "token has it (bytes " + SpacedHex(n.bytes) + ").";
    for (int pass = 0; pass < 2 && !text.empty(); ++pass) expectedBoxes.insert(text);
  }
  for (const auto& box : boxes.Shown()) shownBoxes.insert(foundation::ToQString(box.text).toStdString());
  EXPECT_EQ(shownBoxes, expectedBoxes);

  // The store file, read anew: the IDs it had, and each stored name once, under its
  // key, given back (through the window's conversions) as the token's name bytes.
  ASSERT_NO_FATAL_FAILURE(Reopen());
  std::map<std::string, int> storedKeys;
  for (const auto& bag : reopened_->IdStoreList()) {
    const AnsiString name = foundation::WideToAnsi(kelvane::GetBagUserName(*bag));
    const auto& keyBytes = bag->KeyInfo->PrivateKey;
    const std::string key(reinterpret_cast<const char*>(keyBytes.data()), keyBytes.size());
    if (key == kKeyAnn || key == oldKey) continue;
    ++storedKeys[key];
    const auto i = static_cast<size_t>(key[0] - 0x21);
    ASSERT_LT(i, std::size(kNames));
    EXPECT_EQ(OutcomeOf(kNames[i]), Outcome::Stored) << testsupport::ToHex(kNames[i].bytes);
    EXPECT_EQ(testsupport::ToHex(name), testsupport::ToHex(kNames[i].bytes));
    EXPECT_EQ(foundation::ToQString(kelvane::GetBagUserName(*bag)).toStdString(), ShownOf(kNames[i]).toStdString());
  }
  EXPECT_EQ(reopened_->IdStoreList().size(), 2 + storedKeys.size());
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const int copies = storedKeys.count(KeyOf(i)) != 0 ? storedKeys[KeyOf(i)] : 0;
    EXPECT_EQ(copies, OutcomeOf(kNames[i]) == Outcome::Stored ? 1 : 0) << testsupport::ToHex(kNames[i].bytes);
  }

  // Each row of the token list paired with the store, or not.
  for (const TokenName& n : kNames) {
    const auto rows = TokenList()->findItems(ShownOf(n), Qt::MatchExactly, 0);
    ASSERT_FALSE(rows.isEmpty()) << ShownOf(n).toStdString();
    TokenList()->setCurrentItem(rows.front());
    const bool stored = OutcomeOf(n) == Outcome::Stored;
    EXPECT_EQ(Enabled("bCopyIdToDisk"), !stored) << ShownOf(n).toStdString();
    EXPECT_EQ(Enabled("bDeleteIdIKEY"), stored) << ShownOf(n).toStdString();
  }
}

// A store ID named "жук" (as OpenSSL writes it): under 1252 no label can carry the
// name, and Copy ID to Token refuses it with a box and writes nothing; under 932 the
// name is written and the token's ID is paired with the store's.
TEST_P(MainWindowCodePage, CopyIdToTokenRefusesANameTheLabelCannotCarry) {
  MakeToken();
  Start(StoreOf(OpenSslKeyBag(kKeyAnn, "жук", "жук beetle")));
  AnsweredPasswordPrompt pin(kUserPin);
  const TokenDialogAnswers answers(GetParam(), serial_);
  ASSERT_NO_FATAL_FAILURE(Browse());
  ASSERT_EQ(StoreList()->topLevelItemCount(), 1);
  StoreList()->setCurrentItem(StoreList()->topLevelItem(0));
  ASSERT_TRUE(Enabled("bCopyToIKey"));

  testsupport::ScriptedMessageBoxes boxes;
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  if (Under932()) {
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Rows(TokenList()).join(',').toStdString(), "жук");
    TokenList()->setCurrentItem(TokenList()->topLevelItem(0));
    EXPECT_TRUE(Enabled("bDeleteIdIKEY"));
    EXPECT_FALSE(Enabled("bCopyIdToDisk"));
  } else {
    EXPECT_EQ(boxes.OnlyText().toStdString(),
              "The ID \"жук\" was not copied to the token: code page 1252, in which token labels are written, cannot "
              "hold every character of its name.");
    EXPECT_EQ(TokenList()->topLevelItemCount(), 0);
    EXPECT_FALSE(TokenHoldsAnyId());
  }
}

// Token IDs, each with a description and a whole key, whose names show nothing once
// converted from the code page: empty, blanks, and a no-break space (code page 1252,
// label "ZQH5572 " A0) or an ideographic space (932). Each shows as a blank row, and
// Copy ID to File refuses it with the same box and stores nothing; a name with one
// visible character among such characters is stored.
TEST_P(MainWindowCodePage, CopyIdToFileRefusesANameThatShowsNothing) {
  const std::string space = Under932() ? "\x81\x40" : "\xA0";
  if (!Under932()) {
    ASSERT_EQ(testsupport::ToHex(tokens::MakeTokenObjectLabel(space)), "5A51483535373220A0");
  }
  const std::vector<std::string> invisible = {"", "  ", space, " " + space + space};
  const std::string visible = space + "z" + space;
  MakeToken();
  for (const std::string& name : invisible) PutId(name, kKeyBob);
  PutId(visible, kKeyBob);
  Start(StoreOf(storefile::KeyBag(kKeyAnn, "zed", "z")));
  AnsweredPasswordPrompt pin(kUserPin);
  const TokenDialogAnswers answers(GetParam(), serial_);
  ASSERT_NO_FATAL_FAILURE(Browse());
  ASSERT_EQ(TokenList()->topLevelItemCount(), static_cast<int>(invisible.size() + 1));
  const std::string storeBefore = testsupport::ReadFile(config_.IdStoreFileName());

  const QString shownVisible = foundation::AnsiToQString(visible);
  for (int r = 0; r < TokenList()->topLevelItemCount(); ++r) {
    QTreeWidgetItem* row = TokenList()->topLevelItem(r);
    if (row->text(0) == shownVisible) continue;
    SCOPED_TRACE(testsupport::ToHex(foundation::QStringToAnsi(row->text(0))));
    testsupport::ScriptedMessageBoxes boxes;
    TokenList()->setCurrentItem(row);
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    Find<QPushButton>("bCopyIdToDisk")->click();
    EXPECT_EQ(boxes.OnlyText().toStdString(),
              "The ID was not copied: its name on the token has no visible character, and an ID in the ID store "
              "needs a name that can be seen.");
  }
  EXPECT_EQ(Rows(StoreList()), QStringList({"zed|z"}));
  EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), storeBefore);

  testsupport::ScriptedMessageBoxes boxes;
  Select(TokenList(), shownVisible);
  ASSERT_TRUE(Enabled("bCopyIdToDisk"));
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_EQ(store_.IdStoreList().size(), 2u);
  EXPECT_EQ(foundation::WideToAnsi(kelvane::GetBagUserName(*store_.IdStoreList().back())), visible);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MainWindowCodePage, ::testing::Values(Kind::Pkcs11, Kind::IKey),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           return kind.param == Kind::Pkcs11 ? std::string("SoftHsm") : std::string("IKey");
                         });

}  // namespace
