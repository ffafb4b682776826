// Kelvane's main window on SoftHSM2: what it must leave alone on a token (objects it
// never showed).
#include "tests/kelvane/MainWindowTokenSupport.h"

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
// be read, all three, or another key written after the listing. Delete ID destroys the
// store's key alone and says in one box how many objects of the name it left.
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
  };
  const Case cases[] = {
      {"an RSA private key (a PrivateKeyInfo of 1,218 bytes)", "rsa", {rsa}},
      {"1,100 random bytes", "random", {random}},
      {"a value that cannot be read", "unreadable", {unreadable}},
      {"all three", "mixed", {rsa, random, unreadable}},
      {"a key the store lacks, written after the listing shown", "later", {KeyData(kKeyBob)}, true},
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
  ASSERT_EQ(TokenNames(), QStringList({"later", "mixed", "random", "rsa", "unreadable"}));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromStdString(c.name);
    Select(TokenList(), name);
    ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
    if (c.afterListing) ToolWriteId(c.name, c.others[0]);
    testsupport::ScriptedMessageBoxes boxes;
    Find<QPushButton>("bDeleteIdIKEY")->click();
    WaitForRefresh();
    // The store's key is gone from the token; every other object is there unchanged
    // (a readable one is listed again, with the warning of a key the store lacks).
    EXPECT_EQ(TokenList()->findItems(name, Qt::MatchExactly).size(), c.afterListing ? 1 : 0);
    EXPECT_EQ(ObjectsLabelled(ToolListObjects(), c.name), c.others.size());
    if (c.others.size() == 1) {
      EXPECT_EQ(ToolReadObject(tokens::MakeTokenObjectLabel(c.name)), c.others[0]);
    }
    ASSERT_EQ(boxes.Count(), c.afterListing ? 2u : 1u);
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
  EXPECT_EQ(store_.IdStoreList().size(), 6u);
}

}  // namespace
