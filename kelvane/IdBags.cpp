#include "kelvane/IdBags.h"

#include "foundation/Utils.h"
#include "kelvane/DirectoryString.h"
#include "pki/BlockCipher.h"
#include "pki/DerReader.h"
#include "pki/FriendlyName.h"
#include "pki/NameAttributes.h"
#include "pki/PrivateKeyInfo.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace kelvane {
namespace {

std::unique_ptr<pki::T12PkeyBag> MakeBag(int nameTag, AnsiString name, int descriptionTag, AnsiString description,
                                         std::unique_ptr<pki::TPrivateKeyInfo> keyInfo) {
  auto bag = std::make_unique<pki::T12PkeyBag>();
  bag->KeyInfo = std::move(keyInfo);
  auto friendlyName = std::make_unique<pki::Ta_friendlyName>();
  friendlyName->Tag = descriptionTag;
  friendlyName->Text = std::move(description);
  auto commonName = std::make_unique<pki::Tna_commonName>();
  commonName->Tag = nameTag;
  commonName->Text = std::move(name);
  bag->Attributes.push_back(std::move(friendlyName));
  bag->Attributes.push_back(std::move(commonName));
  return bag;
}

// A string attribute of the bag as display text; empty when the bag has none.
WideString AttributeText(const pki::T12PkeyBag& bag, bool (*get)(const pki::T12pBag&, AnsiString&, int32_t&)) {
  AnsiString bytes;
  int32_t tag = 0;
  WideString text;
  if (get(bag, bytes, tag)) DecodeDirectoryString(tag, bytes, text);
  return text;
}

}  // namespace

WideString GetBagUserName(const pki::T12PkeyBag& bag) { return AttributeText(bag, pki::GetBagCommonName); }

WideString GetBagDescription(const pki::T12PkeyBag& bag) {
  AnsiString bytes;
  int32_t tag = 0;
  if (!pki::GetBagFriendlyName(bag, bytes, tag)) {
    // No description counts as an empty string of tag 0: the unknown-tag text shows
    // that the bag has none.
    bytes.clear();
    tag = 0;
  }
  WideString text;
  DecodeDirectoryString(tag, bytes, text);
  return text;
}

pki::TDerBlob BagDescriptionDer(const pki::T12PkeyBag& bag) {
  // The string element alone, as the friendlyName holds it; an empty PrintableString
  // for a bag without one.
  pki::Ta_friendlyName description;
  if (!pki::GetBagFriendlyName(bag, description.Text, description.Tag)) description.Tag = kTagPrintableString;
  return description.Encode();
}

std::unique_ptr<pki::T12PkeyBag> MakeNewIdBag(const AnsiString& name, const WideString& description,
                                             foundation::TSecureBytes key) {
  auto keyInfo = std::make_unique<pki::TPrivateKeyInfo>();
  keyInfo->Version = 0;
  keyInfo->Algorithm = std::make_unique<pki::TaRC2cbc>();
  keyInfo->PrivateKey = std::move(key);
  int tag = 0;
  AnsiString bytes;
  EncodeDirectoryString(description, tag, bytes);
  return MakeBag(kTagPrintableString, name, tag, std::move(bytes), std::move(keyInfo));
}

std::unique_ptr<pki::T12PkeyBag> MakeTokenIdBag(const AnsiString& name, int descriptionTag,
                                               const AnsiString& description,
                                               std::unique_ptr<pki::TPrivateKeyInfo> keyInfo) {
  // A token's name may hold any byte: its string type is chosen as a description's
  // is, so that the commonName is a valid string of its type (a name that is all
  // PrintableString characters stays one).
  int nameTag = 0;
  AnsiString nameBytes;
  EncodeDirectoryString(foundation::AnsiToWide(name), nameTag, nameBytes);
  // The description keeps its tag and bytes, unless they are no valid string of that
  // tag (a PKCS#11 back-end reports a label of any bytes as an IA5String): then the
  // text the user was shown is stored, as a description's string type.
  int tag = descriptionTag;
  AnsiString bytes = description;
  if (!IsValidStringContent(tag, bytes)) {
    WideString text;
    DecodeDirectoryString(tag, bytes, text);
    EncodeDirectoryString(text, tag, bytes);
  }
  return MakeBag(nameTag, std::move(nameBytes), tag, std::move(bytes), std::move(keyInfo));
}

std::unique_ptr<pki::TPrivateKeyInfo> DecodeKeyData(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > INT32_MAX) return nullptr;
  auto keyInfo = std::make_unique<pki::TPrivateKeyInfo>();
  int32_t pos = 0;
  if (!keyInfo->Decode(data, static_cast<int32_t>(size), pos) || keyInfo->Algorithm == nullptr) return nullptr;
  return keyInfo;
}

std::unique_ptr<pki::TPrivateKeyInfo> DecodeWholeKeyData(const uint8_t* data, size_t size) {
  // A length that runs past its element (key data cut short) or bytes after the
  // element mean the data is not what was written.
  return pki::DecodeWholePrivateKeyInfo(data, size);
}

bool SameKey(const pki::TPrivateKeyInfo& keyInfo, const pki::T12PkeyBag& bag) {
  const pki::TPrivateKeyInfo* stored = bag.KeyInfo.get();
  if (stored == nullptr || stored->Algorithm == nullptr || keyInfo.Algorithm == nullptr) return false;
  return keyInfo.Algorithm->OidIndex() == stored->Algorithm->OidIndex() && keyInfo.PrivateKey == stored->PrivateKey;
}

void CollectKeyMismatches(const AnsiString& name, const foundation::TSecureBytes& keyData,
                          const TIdStoreList& bags, std::vector<AnsiString>& mismatches) {
  const WideString wideName = foundation::AnsiToWide(name);
  std::unique_ptr<pki::TPrivateKeyInfo> keyInfo;
  bool decoded = false;
  for (const auto& bag : bags) {
    if (GetBagUserName(*bag) != wideName) continue;
    if (!decoded) {
      keyInfo = DecodeKeyData(keyData.data(), keyData.size());
      decoded = true;
    }
    if (keyInfo == nullptr) return;  // skipped without a message
    if (!SameKey(*keyInfo, *bag)) mismatches.push_back(name);
  }
}

namespace {

bool StoreHoldsDecodedKey(const TIdStoreList& bags, const AnsiString& name,
                          const std::unique_ptr<pki::TPrivateKeyInfo>& keyInfo) {
  if (keyInfo == nullptr) return false;
  for (const auto& bag : bags)
    if (foundation::AnsiSameText(foundation::WideToAnsi(GetBagUserName(*bag)), name) && SameKey(*keyInfo, *bag))
      return true;
  return false;
}

}  // namespace

bool StoreHoldsName(const TIdStoreList& bags, const WideString& userName) {
  return std::any_of(bags.begin(), bags.end(),
                     [&userName](const auto& bag) { return foundation::WideSameText(GetBagUserName(*bag), userName); });
}

bool StoreHoldsKey(const TIdStoreList& bags, const AnsiString& name, const foundation::TSecureBytes& keyData) {
  return StoreHoldsDecodedKey(bags, name, DecodeKeyData(keyData.data(), keyData.size()));
}

bool StoreHoldsWholeKey(const TIdStoreList& bags, const AnsiString& name, const foundation::TSecureBytes& keyData) {
  return StoreHoldsDecodedKey(bags, name, DecodeWholeKeyData(keyData.data(), keyData.size()));
}

}  // namespace kelvane
