// The comparison of a token's key data with the store's keys: what the mismatch
// warning and the Delete ID rule rest on.
#include "kelvane/IdBags.h"

#include "foundation/Utils.h"
#include "kelvane/DirectoryString.h"
#include "pki/PrivateKeyInfo.h"
#include "tests/pki/Pkcs12TestSupport.h"
#include "tests/support/StoreFileBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace storefile;

const std::string kKey = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
const std::string kOidDesCbc = "\x06\x05\x2B\x0E\x03\x02\x07";

std::string Rc2KeyData(const std::string& key) { return Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(key)); }

foundation::TSecureBytes Bytes(const std::string& s) { return foundation::TSecureBytes(s); }

// The bag Copy ID to File makes of a token's ID with this name and description and an
// RC2 key.
std::unique_ptr<pki::T12PkeyBag> TokenBag(const AnsiString& name, int tag, const AnsiString& description) {
  const std::string keyData = Rc2KeyData(kKey);
  return kelvane::MakeTokenIdBag(
      name, tag, description,
      kelvane::DecodeWholeKeyData(reinterpret_cast<const uint8_t*>(keyData.data()), keyData.size()));
}

kelvane::TIdStoreList Store() {
  kelvane::TIdStoreList bags;
  bags.push_back(pkcs12test::MakeIdBag(ciphertest::Bytes(kKey.begin(), kKey.end()), "d", 19, "ann"));
  return bags;
}

TEST(IdBags, KeyDataAgainstTheStore) {
  struct Case {
    const char* what;
    std::string name;
    std::string keyData;
    bool mismatch;   // the warning names it
    bool held;       // the store holds its key (StoreHoldsKey)
    bool wholeHeld;  // ... and it is exactly that key: Delete ID may destroy it
  };
  const std::string whole = Rc2KeyData(kKey);
  const Case cases[] = {
      {"same name, same key", "ann", whole, false, true, true},
      {"same key, trailing bytes after the element", "ann", whole + "junk", false, true, false},
      {"same key, two bytes after the element", "ann", whole + std::string("\x05\x00", 2), false, true, false},
      {"the key less its last byte", "ann", whole.substr(0, whole.size() - 1), true, false, false},
      {"other key bytes", "ann", Rc2KeyData("\x01\x23\x45\x67\x89\xAB\xCD\xEE"), true, false, false},
      {"longer key", "ann", Rc2KeyData(kKey + std::string(1, '\0')), true, false, false},
      {"same bytes under another algorithm", "ann",
       Seq(Int(0) + Seq(kOidDesCbc + Octets(std::string(8, '\x11'))) + Octets(kKey)), true, false, false},
      {"other letter case: compared for Delete ID only", "ANN", whole, false, true, true},
      {"another name", "bob", whole, false, false, false},
      {"key data that does not decode", "ann", "\x30\x03\x02\x01", false, false, false},
      {"no key data", "ann", "", false, false, false},
  };
  const kelvane::TIdStoreList store = Store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AnsiString> mismatches;
    kelvane::CollectKeyMismatches(c.name, Bytes(c.keyData), store, mismatches);
    EXPECT_EQ(mismatches, c.mismatch ? std::vector<AnsiString>{c.name} : std::vector<AnsiString>{});
    EXPECT_EQ(kelvane::StoreHoldsKey(store, c.name, Bytes(c.keyData)), c.held);
    EXPECT_EQ(kelvane::StoreHoldsWholeKey(store, c.name, Bytes(c.keyData)), c.wholeHeld);
  }
}

// Key data to be stored must be one whole PrivateKeyInfo: data cut short (also when
// only an inner length runs past its element) or with bytes after it is refused.
TEST(IdBags, KeyDataToBeStoredMustBeWhole) {
  const std::string whole = Rc2KeyData(kKey);
  // The OCTET STRING claims 10 bytes but holds 6; the outer length matches the data.
  const std::string innerCut = Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + "\x04\x0A" + kKey.substr(0, 6));
  struct Case {
    const char* what;
    std::string keyData;
    bool whole;
  };
  const Case cases[] = {
      {"whole", whole, true},
      {"with attributes", Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(kKey) + Tlv(0xA0, "")), true},
      {"cut short by two bytes", whole.substr(0, whole.size() - 2), false},
      {"inner length runs past the element", innerCut, false},
      {"bytes after the element", whole + "junk", false},
      {"an unknown element after the key", Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(kKey) + Int(1)), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* data = reinterpret_cast<const uint8_t*>(c.keyData.data());
    const std::unique_ptr<pki::TPrivateKeyInfo> keyInfo = kelvane::DecodeWholeKeyData(data, c.keyData.size());
    ASSERT_EQ(keyInfo != nullptr, c.whole);
    if (keyInfo) {
      EXPECT_EQ(keyInfo->PrivateKey.view(), kKey);
    }
  }
}

// A token's name becomes the commonName as the string type that holds its characters
// (as a description's would be), and reads back as the same name.
TEST(IdBags, TokenNameStringType) {
  struct Case {
    AnsiString name;
    int tag;
    std::string bytes;
  };
  const Case cases[] = {
      {"Dave 2 (ok)", 19, "Dave 2 (ok)"},
      {"ann_lee", 22, "ann_lee"},
      {"r&d@x*y", 22, "r&d@x*y"},
      {"tab\there", 12, "tab\there"},
      {"caf\xE9", 12, "caf\xC3\xA9"},  // the ANSI code page's e acute, as UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bag = TokenBag(c.name, 22, c.name);
    AnsiString bytes;
    int32_t tag = 0;
    ASSERT_TRUE(pki::GetBagCommonName(*bag, bytes, tag));
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(kelvane::GetBagUserName(*bag), foundation::AnsiToWide(c.name));
  }
}

// A token's description keeps the tag and bytes it came with while they are a valid
// string of that tag; bytes that are not (a PKCS#11 label of any byte reported as an
// IA5String) are stored as the text they show, in the string type that holds it. Either
// way the store shows the text the token's list showed.
TEST(IdBags, TokenDescriptionStringType) {
  using namespace std::string_literals;
  struct Case {
    int tag;
    std::string bytes;
    int storedTag;
    std::string stored;
  };
  const Case cases[] = {
      {22, "dave", 22, "dave"},
      {22, "tab\there\x7F", 22, "tab\there\x7F"},  // control characters are IA5
      {22, "caf\xE9", 12, "caf\xC3\xA9"},          // code page 1252's e acute, as UTF-8
      {19, "Dave 2 (ok)", 19, "Dave 2 (ok)"},
      {19, "r&d@x", 22, "r&d@x"},
      {12, "caf\xC3\xA9", 12, "caf\xC3\xA9"},
      {12, "caf\xE9", 12, "caf\xEF\xBF\xBD"},  // broken UTF-8 as it shows
      {30, "\x00\xE9"s, 30, "\x00\xE9"s},
      {30, "\x00\x41\x00"s, 19, "A"},  // the odd last byte was never shown
      {20, "caf\xE9", 20, "caf\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " " << c.bytes);
    const auto bag = TokenBag("dave", c.tag, c.bytes);
    AnsiString bytes;
    int32_t tag = 0;
    ASSERT_TRUE(pki::GetBagFriendlyName(*bag, bytes, tag));
    EXPECT_EQ(tag, c.storedTag);
    EXPECT_EQ(bytes, c.stored);
    WideString shown;
    kelvane::DecodeDirectoryString(c.tag, c.bytes, shown);
    EXPECT_EQ(kelvane::GetBagDescription(*bag), shown);
  }
}

// A bag without a friendlyName still has a description to write to a token: the empty
// PrintableString; a bag with one gives its string element as stored. Shown, it counts
// as an empty string of tag 0.
TEST(IdBags, DescriptionDer) {
  kelvane::TIdStoreList store = Store();
  const pki::TDerBlob withOne = kelvane::BagDescriptionDer(*store[0]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(withOne.Data()), withOne.Len()), Tlv(0x13, "d"));
  store[0]->Attributes.erase(store[0]->Attributes.begin());
  const pki::TDerBlob without = kelvane::BagDescriptionDer(*store[0]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(without.Data()), without.Len()), std::string("\x13\x00", 2));
  EXPECT_EQ(kelvane::GetBagDescription(*store[0]), u"??? (Tag: 0)");
  EXPECT_EQ(kelvane::GetBagUserName(*store[0]), u"ann");
}

}  // namespace
