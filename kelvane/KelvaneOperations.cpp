// The ID operations of Kelvane's main window: Browse, Refresh, New ID, Copy ID to
// Token, Copy ID to File and Delete ID, and the listing of the token's IDs. The token
// is reached only through the current token back-end.
#include "foundation/Messages.h"
#include "foundation/RandAbstract.h"
#include "foundation/Utils.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "kelvane/IdBags.h"
#include "kelvane/IdStore.h"
#include "kelvane/InputId.h"
#include "kelvane/KelvaneMain.h"
#include "kelvane/KelvaneMessages.h"
#include "kelvane/VisibleText.h"
#include "pki/PrivateKeyInfo.h"
#include "platform/CodePages.h"
#include "tokens/IdOperations.h"
#include "tokens/TokenAPI.h"
#include "tokens/TokenTypes.h"

#include <QPushButton>
#include <QTreeWidgetItem>

#include <utility>

namespace kelvane {
namespace {

// Copy ID to File refuses a key that the back-end read from another token than the
// selected one.
constexpr char kOtherTokenText[] =
    "The ID \"%s\" was not copied: its key was read from the token with the serial number "
    "%s, not from the selected token %s.";
// Copy ID to File refuses a name that the store would give back as other bytes than
// the token's (%d is the ANSI code page, the last %s the name's bytes in hexadecimal).
constexpr char kNameNotKeptText[] =
    "The ID \"%s\" was not copied: in code page %d the ID store cannot keep its name as the token has it "
    "(bytes %s).";
// Copy ID to File refuses a name that shows nothing (empty, or only blanks, other
// spaces, format or control characters): such an ID would stand as an empty row that
// could not be told apart from another, and New ID makes none.
constexpr char kInvisibleNameText[] =
    "The ID was not copied: its name on the token has no visible character, and an ID in the ID store needs "
    "a name that can be seen.";
// Copy ID to Token refuses a name that the ANSI code page (%d) cannot hold.
constexpr char16_t kNameOutsideCodePageText[] =
    u"The ID \"%s\" was not copied to the token: code page %d, in which token labels are written, cannot hold "
    u"every character of its name.";

// The bytes of a text as hexadecimal digit pairs, a blank between two.
AnsiString HexBytes(const AnsiString& bytes) {
  AnsiString text;
  for (const char c : bytes) {
    if (!text.empty()) text += ' ';
    text += foundation::kHexDigits[static_cast<uint8_t>(c) >> 4];
    text += foundation::kHexDigits[static_cast<uint8_t>(c) & 0x0F];
  }
  return text;
}

}  // namespace

void TKelvaneForm::Guarded(const std::function<void()>& action) { foundation::RunGuarded(this, action); }

void TKelvaneForm::EnumerateTokenIds(WideString& tokenName, WideString& errorText,
                                     std::vector<std::unique_ptr<tokens::TiKeyId>>& ids,
                                     std::vector<foundation::TSecureBytes>& keys) {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  tokens::TIdOperations* operations = tokens::IdOperationsOf(api);
  if (operations == nullptr) return;
  std::vector<std::unique_ptr<tokens::TiKeyId>> idList;
  std::vector<std::unique_ptr<tokens::TMasterKeyData>> keyList;
  bool flagX = false, flagY = false, flagZ = false;
  operations->EnumerateIds(this, nullptr, 0, FSerialNumber, tokenName, errorText, FTokenReady, flagX, flagY,
                           flagZ, idList, keyList);
  for (auto& id : idList) ids.push_back(std::move(id));
  for (const auto& key : keyList) keys.push_back(key != nullptr ? key->Bytes().Clone() : foundation::TSecureBytes());
}

void TKelvaneForm::biKeyBrowseClick() {
  if (FRefreshPending) return;
  if (tokens::CurrentTokenAPI() == nullptr) {
    int typeId = -1;
    tokens::ChooseTokenType(this, typeId);
    if (!tokens::CreateTokenAPI(typeId)) return;
  }
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  if (!api->SelectToken(this, WideString(), WideString())) return;
  api->GetSerialNumber(FSerialNumber);
  // Until the refresh has listed the chosen token, nothing in the token list belongs
  // to it: a Delete ID or copy in between must not act on the new token with the old
  // token's entries.
  FTokenReady = false;
  lvIKEY->clear();
  tokenEntries_.clear();
  UpdateCopyToTokenButton();
  UpdateCopyToFileButton();
  UpdateDeleteButton();
  PostRefresh();
}

void TKelvaneForm::biKeyRefreshClick() { PostRefresh(); }

void TKelvaneForm::bNewIDClick() {
  AnsiString name;
  WideString description;
  if (!InputNewId(this, name, description)) return;

  const QString caption = foundation::AnsiToQString(name);
  if (IsInList(lvIKEY, caption) || IsInList(lvDisk, caption)) {
    foundation::ErrorBoxA(foundation::FormatMsg(foundation::MsgTextA(kMsgNameExists), {name}), this);
    return;
  }
  const WideString question = foundation::FormatMsgW(foundation::MsgText(kMsgConfirmNewId),
                                                     {foundation::AnsiToWide(name), description});
  if (foundation::MsgBoxW(question, foundation::MB_OKCANCEL | foundation::MB_ICONQUESTION, this) !=
      foundation::IDOK)
    return;

  foundation::TSecureBytes key(kNewIdKeyLength);
  if (randomGenerator_ == nullptr || !randomGenerator_->RandomBytes(key.data(), kNewIdKeyLength))
    throw foundation::TUnicodeException(AnsiString("The random generator gave no key."));
  // A failed or cancelled save takes the ID out again: the list never shows an ID
  // that the file lacks.
  idStore_.AddIdAndSave(MakeNewIdBag(name, description, std::move(key)), this);
  FillStoreList();
  UpdateCopyToTokenButton();
}

void TKelvaneForm::bCopyToIKeyClick() {
  const pki::T12PkeyBag* bag = SelectedStoreBag();
  if (bag == nullptr || bag->KeyInfo == nullptr) return;
  tokens::TIdOperations* operations = tokens::IdOperationsOf(tokens::CurrentTokenAPI());
  if (operations == nullptr) return;
  // The label carries the name as 8-bit text: a character that the code page lacks
  // would become "?", and the token would hold an ID of another name.
  const WideString userName = GetBagUserName(*bag);
  const AnsiString name = foundation::WideToAnsi(userName);
  if (foundation::AnsiToWide(name) != userName) {
    foundation::ErrorBoxW(foundation::FormatMsgW(kNameOutsideCodePageText, {userName, platform::GetACP()}), this);
    return;
  }
  // Both encodings are wiped when they are released.
  const pki::TDerBlob description = BagDescriptionDer(*bag);
  const pki::TDerBlob key = bag->KeyInfo->Encode();
  if (!key.Empty())
    operations->WriteId(this, name, FSerialNumber, key.Data(), key.Len(), description.Data(), description.Len());
  // The token is read again whatever the outcome: the back-end has reported its own
  // errors.
  PostRefresh();
}

void TKelvaneForm::bCopyIdToDiskClick() {
  const TTokenEntry* entry = SelectedTokenEntry();
  tokens::TIdOperations* operations = tokens::IdOperationsOf(tokens::CurrentTokenAPI());
  if (entry == nullptr || operations == nullptr) return;
  // The entry may go with a refresh while the back-end's dialogs run.
  const tokens::TiKeyId id = *entry->id;
  const AnsiString& name = id.Name;
  if (!HasVisibleCharacter(foundation::AnsiToWide(name))) {
    foundation::ErrorBoxA(kInvisibleNameText, this);
    return;
  }
  // The ID as the store will keep it; its key follows from the token. Checked against
  // the store itself: the lists show names as the code page shows them, in which
  // different names may look alike.
  std::unique_ptr<pki::T12PkeyBag> bag = MakeTokenIdBag(name, id.Tag, id.Description, nullptr);
  const WideString userName = GetBagUserName(*bag);
  if (StoreHoldsName(idStore_.IdStoreList(), userName)) {
    foundation::ErrorBoxA(foundation::FormatMsg(foundation::MsgTextA(kMsgNameExists), {name}), this);
    return;
  }
  // The store must give the name back as the token has it: bytes that are no text of
  // the code page (or come back as others) would leave the stored ID unpaired with the
  // token's, and different token IDs under one stored name.
  if (foundation::WideToAnsi(userName) != name) {
    foundation::ErrorBoxA(foundation::FormatMsg(kNameNotKeptText, {name, platform::GetACP(), HexBytes(name)}), this);
    return;
  }
  foundation::TSecureBytes keyData;
  // The selected token is the one to read from, and on it what the row was read from.
  const AnsiString selected = FSerialNumber;
  AnsiString serial = selected;
  switch (operations->ReadListedId(this, id, keyData, serial)) {
    case tokens::TListedIdRead::Read:
      break;
    case tokens::TListedIdRead::NotRead:
      return;
    case tokens::TListedIdRead::Gone:
      // The back-end has said that the browsed token holds the ID no longer: its list
      // is read again, so that the row goes.
      PostRefresh();
      return;
  }
  if (serial != selected) {
    // The key of another token under this name: storing it would pair the selected
    // token's ID with a key it does not hold.
    keyData.clear();
    foundation::ErrorBoxA(foundation::FormatMsg(kOtherTokenText, {name, serial, selected}), this);
    return;
  }
  std::unique_ptr<pki::TPrivateKeyInfo> keyInfo = DecodeWholeKeyData(keyData.data(), keyData.size());
  keyData.clear();
  if (keyInfo == nullptr) {
    foundation::ErrorBoxW(foundation::MsgText(kMsgInvalidKeyData), this);
    return;
  }
  bag->KeyInfo = std::move(keyInfo);
  idStore_.AddIdAndSave(std::move(bag), this);
  FillStoreList();
  UpdateCopyToFileButton();
  UpdateDeleteButton();
  UpdateCopyToTokenButton();
}

void TKelvaneForm::bDeleteIdIKEYClick() {
  // Checked again here: a click can only come through the enabled button, but the
  // rule is what keeps the only copy of a key from being deleted.
  UpdateDeleteButton();
  if (!bDeleteIdIKEY->isEnabled()) return;
  const TTokenEntry* entry = SelectedTokenEntry();
  tokens::TIdOperations* operations = tokens::IdOperationsOf(tokens::CurrentTokenAPI());
  if (entry == nullptr || operations == nullptr) return;
  const tokens::TiKeyId id = *entry->id;  // the entry may go with a refresh
  const TIdStoreList& bags = idStore_.IdStoreList();
  // The back-end removes only what holds exactly a key the store keeps under this name.
  operations->DeleteId(this, id, FSerialNumber, [&bags, &id](const foundation::TSecureBytes& keyData) {
    return StoreHoldsWholeKey(bags, id.Name, keyData);
  });
  PostRefresh();
  UpdateCopyToFileButton();
  UpdateDeleteButton();
}

}  // namespace kelvane
