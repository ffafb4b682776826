// The ID operations of the PKCS#11 back-end. An ID is a private token data object:
// CKA_CLASS CKO_DATA, CKA_TOKEN and CKA_PRIVATE TRUE, CKA_APPLICATION
// "Orvisto Dravemont!", CKA_LABEL the token object label of the ID name, CKA_VALUE
// the key data. The listing finds every object of the application whatever its
// label; deletion and reading find an ID by its exact label. Objects whose label or
// value cannot be read, or whose value is half-written (what a write cut short
// leaves), are not listed; nothing is written that could not be read back; and
// nothing is destroyed whose value was not read just before: by Delete ID only a key
// the caller holds, by Copy ID to Token only a half-written value under exactly the
// label it writes.
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"
#include "tokens/Crc16.h"
#include "tokens/Pkcs11Text.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/TokenMessages.h"

#include <algorithm>
#include <limits>

namespace tokens {

using foundation::MsgText;
using foundation::MsgTextA;

namespace {

const CK_OBJECT_CLASS kDataClass = CKO_DATA;

// The most objects one search collects: a module that keeps answering handles ends
// the search as a failure rather than the program.
constexpr size_t kMaxFoundObjects = 1u << 20;

// What Delete ID says of the objects of the name that it left on the token.
constexpr char kKeptObjectText[] =
    "1 object under the name of the ID \"%s\" was left on the token: its value is not a key that the ID store "
    "holds for this name.";
constexpr char kKeptObjectsText[] =
    "%d objects under the name of the ID \"%s\" were left on the token: their values are not keys that the ID "
    "store holds for this name.";

// One warning box, owned by the owner's window, for all the objects left.
void ShowKeptObjects(const AnsiString& name, size_t kept, QWidget* owner) {
  const int count = static_cast<int>(std::min<size_t>(kept, std::numeric_limits<int>::max()));
  const AnsiString text = count == 1 ? foundation::FormatMsg(kKeptObjectText, {name})
                                     : foundation::FormatMsg(kKeptObjectsText, {count, name});
  foundation::WarningBoxA(text, owner);
}

// The template shared by every search and by creation, in the stored order: class,
// token, private, application, then the label when one is given.
void AddIdAttributes(TAttrList& list, const AnsiString* label) {
  list.Add(CKA_CLASS, &kDataClass, sizeof kDataClass);
  list.AddBool(CKA_TOKEN, true);
  list.AddBool(CKA_PRIVATE, true);
  list.Add(CKA_APPLICATION, kIdApplication.data(), kIdApplication.size());
  if (label) list.Add(CKA_LABEL, label->data(), label->size());
}

}  // namespace

// ---- Search and attribute helpers --------------------------------------------------------

bool TPKCS11TokenAPI::FindAll(TSession*& session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                              std::vector<CK_OBJECT_HANDLE>& found, CK_RV& rv) {
  found.clear();
  rv = functionList_->C_FindObjectsInit(session->Handle(), templ, count);
  if (!CheckAndDrop(session, rv)) return false;
  CK_OBJECT_HANDLE batch[kFindBatch];
  for (;;) {
    std::fill(std::begin(batch), std::end(batch), CK_INVALID_HANDLE);
    CK_ULONG got = 0;
    rv = functionList_->C_FindObjects(session->Handle(), batch, kFindBatch, &got);
    // More handles than the array holds cannot have been written into it: the module
    // is not believed, and the search fails rather than read past the array.
    if (rv == CKR_OK && got > kFindBatch) rv = CKR_GENERAL_ERROR;
    if (rv != CKR_OK) {
      // The find must end even when it failed, or the session stays busy with it.
      functionList_->C_FindObjectsFinal(session->Handle());
      CheckAndDrop(session, rv);
      return false;
    }
    if (got == 0) break;
    found.insert(found.end(), batch, batch + got);
    if (found.size() > kMaxFoundObjects) {
      functionList_->C_FindObjectsFinal(session->Handle());
      rv = CKR_GENERAL_ERROR;
      CheckResult(rv);
      return false;
    }
  }
  rv = functionList_->C_FindObjectsFinal(session->Handle());
  return CheckAndDrop(session, rv);
}

bool TPKCS11TokenAPI::ReadAttribute(TSession*& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                                    uint8_t* buffer, CK_ULONG size, CK_ULONG& length, CK_RV& rv) {
  CK_ATTRIBUTE attribute{type, buffer, size};
  rv = functionList_->C_GetAttributeValue(session->Handle(), object, &attribute, 1);
  length = 0;
  if (!CheckAndDrop(session, rv)) return false;
  if (attribute.ulValueLen > size) {
    // A length beyond the buffer (or CK_UNAVAILABLE_INFORMATION with CKR_OK) cannot
    // be true of what was written into it.
    rv = CKR_BUFFER_TOO_SMALL;
    CheckResult(rv);
    return false;
  }
  length = attribute.ulValueLen;
  return true;
}

bool TPKCS11TokenAPI::ReadValue(TSession*& session, CK_OBJECT_HANDLE object, foundation::TSecureBytes& value,
                                CK_RV& rv) {
  value = foundation::TSecureBytes(kReadBufferSize);
  CK_ULONG length = 0;
  if (!ReadAttribute(session, object, CKA_VALUE, value.data(), kReadBufferSize, length, rv)) {
    value.clear();
    return false;
  }
  value.resize(length);
  return true;
}

bool TPKCS11TokenAPI::DestroyHalfWrittenObjects(TSession*& session, const AnsiString& label, CK_RV& rv) {
  TAttrList list;
  AddIdAttributes(list, &label);
  std::vector<CK_OBJECT_HANDLE> found;
  if (!FindAll(session, list.Items(), list.Count(), found, rv)) return false;
  // Every value is read before anything is destroyed: destroying objects during a
  // search is not allowed, and the search is over by now.
  std::vector<CK_OBJECT_HANDLE> halfWritten;
  for (CK_OBJECT_HANDLE object : found) {
    foundation::TSecureBytes value;
    if (ReadValue(session, object, value, rv)) {
      if (IsHalfWrittenIdData(value.data(), value.size())) halfWritten.push_back(object);
    } else if (!session) {
      return false;
    }
    // A value that cannot be read (too long, sensitive) may be whole: the object stays.
  }
  rv = CKR_OK;
  for (CK_OBJECT_HANDLE object : halfWritten) {
    rv = functionList_->C_DestroyObject(session->Handle(), object);
    if (!CheckAndDrop(session, rv)) return false;
  }
  return true;
}

bool TPKCS11TokenAPI::FindObjectsOfName(TSession*& session, const AnsiString& name,
                                        std::vector<CK_OBJECT_HANDLE>& found, CK_RV& rv) {
  found.clear();
  for (const AnsiString& label : LabelsOfName(session->Serial(), name)) {
    TAttrList list;
    AddIdAttributes(list, &label);
    std::vector<CK_OBJECT_HANDLE> objects;
    if (!FindAll(session, list.Items(), list.Count(), objects, rv)) return false;
    found.insert(found.end(), objects.begin(), objects.end());
  }
  return true;
}

std::vector<AnsiString> TPKCS11TokenAPI::LabelsOfName(const AnsiString& serial, const AnsiString& name) const {
  std::vector<AnsiString> labels{MakeTokenObjectLabel(name)};
  if (auto token = listedLabels_.find(serial); token != listedLabels_.end()) {
    if (auto entry = token->second.find(name); entry != token->second.end()) {
      for (const AnsiString& label : entry->second) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
      }
    }
  }
  return labels;
}

// ---- WriteId -------------------------------------------------------------------------

bool TPKCS11TokenAPI::WriteId(QWidget* owner, const AnsiString& name, const AnsiString& serial, const uint8_t* key,
                              int keyLength, const uint8_t* description, int descriptionLength) {
  if (keyLength < 0 || (keyLength > 0 && !key)) {
    CheckResult(CKR_ARGUMENTS_BAD);
    ShowCkrError(CKR_ARGUMENTS_BAD, owner);
    return false;
  }
  const AnsiString label = MakeTokenObjectLabel(name);
  // An object that the listing or ReadId could not read back would be lost to the
  // user and, as an unreadable object, must not be written at all: refused before
  // the token is opened.
  AnsiString reason;
  if (static_cast<CK_ULONG>(keyLength) > kReadBufferSize)
    reason = foundation::FormatMsg("The key data of \"%s\" is %d bytes long; at most %d bytes can be read back from "
                                   "the token.",
                                   {name, keyLength, static_cast<int>(kReadBufferSize)});
  else if (label.size() > kListBufferSize)
    reason = foundation::FormatMsg("The name of this ID is too long; a token object label of at most %d bytes can be "
                                   "read back from the token.",
                                   {static_cast<int>(kListBufferSize)});
  if (!reason.empty()) {
    foundation::ErrorBoxA(MsgTextA(kMsgCannotWrite) + "\r\n\r\n" + reason, owner);
    return false;
  }
  for (int reopens = 0;; ++reopens) {
    uint8_t outFlags = 0;
    CK_RV rc = CKR_OK;
    TSession* session =
        OpenSession(&serial, nullptr, kKindReadWrite, outFlags, kWriteIdHelp, kMsgCopyIdToToken, owner, rc);
    if (!session) {
      ShowTokenNotFound(rc, outFlags, owner);
      return false;
    }
    // What a write cut short left under this label goes first, so that the name holds
    // the one whole ID afterwards. When that fails nothing is created: the user is told
    // the copy failed, and the token keeps what it held.
    CK_RV rv = CKR_OK;
    if (!DestroyHalfWrittenObjects(session, label, rv)) {
      // A cached session the token no longer knows (it was pulled out and put back) is
      // replaced once; half-written objects already destroyed are not found again.
      if (!session && reopens < kSessionReopens) continue;
      ShowCkrError(rv, owner);
      return false;
    }
    TAttrList list;
    AddIdAttributes(list, &label);
    list.Add(CKA_VALUE, key, static_cast<CK_ULONG>(keyLength));
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    rv = functionList_->C_CreateObject(session->Handle(), list.Items(), list.Count(), &object);
    if (!CheckAndDrop(session, rv)) {
      ShowCkrError(rv, owner);
      return false;
    }
    return true;
  }
}

// ---- DeleteId ------------------------------------------------------------------------

bool TPKCS11TokenAPI::DeleteId(QWidget* owner, const TiKeyId& id, const AnsiString& serial, const TKeyCheck& heldKey) {
  const AnsiString& name = id.Name;
  for (int reopens = 0;; ++reopens) {
    uint8_t outFlags = 0;
    CK_RV rv = CKR_OK;
    TSession* session = OpenSession(&serial, nullptr, kKindReadWrite, outFlags, kDeleteIdHelp, kMsgDeleteIdFromToken, owner, rv);
    if (!session) {
      ShowTokenNotFound(rv, outFlags, owner);
      return false;
    }
    // Every object of the name, under each label it is known by, is collected before
    // any is destroyed: destroying objects during a search is not allowed.
    std::vector<CK_OBJECT_HANDLE> all;
    bool ok = FindObjectsOfName(session, name, all, rv);
    // An object is destroyed only when its value was read whole and is a key the
    // caller holds for the name. One whose value does not fit ReadId's buffer, cannot
    // be read or holds anything but such a key (another kind of key, other data, a key
    // the store lacks) may never have been shown as this ID and stays on the token.
    std::vector<CK_OBJECT_HANDLE> held;
    size_t kept = 0;
    for (size_t i = 0; ok && i < all.size(); ++i) {
      foundation::TSecureBytes value;
      if (ReadValue(session, all[i], value, rv) && heldKey && heldKey(value)) {
        held.push_back(all[i]);
      } else {
        // A dropped session ends this round; any other failure keeps the object.
        ok = session != nullptr;
        ++kept;
      }
    }
    for (size_t i = 0; ok && i < held.size(); ++i) {
      rv = functionList_->C_DestroyObject(session->Handle(), held[i]);
      ok = CheckAndDrop(session, rv);
    }
    if (ok) {
      if (kept > 0) ShowKeptObjects(name, kept, owner);
      return true;
    }
    // A dropped session is opened once more and the deletion repeated; objects
    // already destroyed are simply not found again.
    if (!session && reopens < kSessionReopens) continue;
    ShowCkrError(rv, owner);
    return false;
  }
}

// ---- EnumerateIds --------------------------------------------------------------------

bool TPKCS11TokenAPI::EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                                   WideString& tokenName, WideString& errorText, bool& ready, bool& flagX,
                                   bool& flagY, bool& flagZ) {
  TAbstractTokenAPI::EnumerateIds(owner, reserved, reservedSize, serial, tokenName, errorText, ready, flagX, flagY,
                                  flagZ);
  return true;
}

bool TPKCS11TokenAPI::EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                                   WideString& tokenName, WideString& errorText, bool& ready, bool& flagX,
                                   bool& flagY, bool& flagZ, std::vector<std::unique_ptr<TiKeyId>>& ids,
                                   std::vector<std::unique_ptr<TMasterKeyData>>& keys) {
  TAbstractTokenAPI::EnumerateIds(owner, reserved, reservedSize, serial, tokenName, errorText, ready, flagX, flagY,
                                  flagZ);
  if (reserved) return false;
  const size_t idsBefore = ids.size();
  const size_t keysBefore = keys.size();
  // What this call appended goes again when the listing fails half-way.
  // The main window shows the error text as the hint of the token name.
  auto fail = [&](CK_RV rv) {
    ids.resize(idsBefore);
    keys.resize(keysBefore);
    errorText = CkrTextW(rv);
    return false;
  };

  TAttrList list;
  AddIdAttributes(list, nullptr);
  std::vector<CK_OBJECT_HANDLE> found;
  TSession* session = nullptr;
  for (int reopens = 0;; ++reopens) {
    uint8_t outFlags = 0;
    CK_RV rc = CKR_OK;
    session = OpenSession(&serial, nullptr, kKindReadWrite | kKindInitAllowed, outFlags, 0,
                          TokenMessageNumber(TTokenMessage::IdListPinCaption), owner, rc);
    if (!session) {
      if (outFlags & kOutCallFailed) {
        tokenName = u"<" + MsgText(kMsgError) + u">";
        errorText = CkrTextW(rc);
      }
      return false;
    }
    tokenName = TokenLabel(session->TokenInfo());
    CK_RV rv = CKR_OK;
    if (FindAll(session, list.Items(), list.Count(), found, rv)) break;
    if (!session && reopens < kSessionReopens) continue;
    ShowCkrError(rv, owner);
    return fail(rv);
  }

  std::map<AnsiString, std::vector<AnsiString>> labels;
  // Values are read with ReadId's buffer: an object whose value ReadId could not read
  // back is not listed, and neither is one whose value does not fit or cannot be read
  // at all, nor one whose value is half-written (the ID is not there yet, and Copy ID
  // to Token of its name replaces it); the token's other IDs are listed all the same.
  foundation::TSecureBytes value(kReadBufferSize);
  AnsiString labelBytes(kListBufferSize, '\0');
  AnsiString name;
  for (CK_OBJECT_HANDLE object : found) {
    CK_ULONG length = 0;
    CK_RV rv = CKR_OK;
    if (!ReadAttribute(session, object, CKA_LABEL, reinterpret_cast<uint8_t*>(labelBytes.data()), kListBufferSize,
                       length, rv)) {
      if (!session) return fail(rv);  // the session is gone: the listing ends
      continue;                     // an object whose label cannot be read is skipped
    }
    const std::string_view label(labelBytes.data(), length);
    if (ParseTokenObjectLabel(label, name) == TLabelKind::BadCrc) continue;
    if (!ReadAttribute(session, object, CKA_VALUE, value.data(), kReadBufferSize, length, rv)) {
      if (!session) return fail(rv);
      continue;
    }
    if (IsHalfWrittenIdData(value.data(), length)) continue;
    auto id = std::make_unique<TiKeyId>();
    id->Name = name;
    id->Description = name;
    id->Tag = 22;
    id->Label = AnsiString(label);
    ids.push_back(std::move(id));
    keys.push_back(std::make_unique<TMasterKeyData>(value.data(), length));
    labels[name].emplace_back(label);
  }
  listedLabels_[session->Serial()] = std::move(labels);
  ready = true;
  flagX = true;
  return true;
}

// ---- ReadId --------------------------------------------------------------------------

bool TPKCS11TokenAPI::ReadId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
                             AnsiString& serial) {
  return ReadNamedId(owner, name, data, serial) == TListedIdRead::Read;
}

TListedIdRead TPKCS11TokenAPI::ReadNamedId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
                                           AnsiString& serial) {
  constexpr TListedIdRead kNotRead = TListedIdRead::NotRead;
  // The token the caller names (its serial number on entry) is the only one asked:
  // neither a PIN nor an ID goes to another token, present or not.
  const AnsiString wanted = serial;
  TAbstractTokenAPI::ReadId(owner, name, data, serial);
  if (!EnsureStartedOrReport(owner)) return kNotRead;
  const AnsiString caption = foundation::WideToAnsi(foundation::GetProductName());
  for (;;) {
    AnsiString chosenSerial = wanted;
    bool bySerial = !wanted.empty();
    bool anyToken = bySerial;
    CK_SLOT_ID lastSlot = 0;
    if (!bySerial) {
      // Without a serial on entry: the one present token, or the one the user
      // chooses when several are present.
      size_t present = 0;
      for (CK_SLOT_ID id : slotIds_) {
        CK_SLOT_INFO info{};
        if (functionList_->C_GetSlotInfo(id, &info) == CKR_OK && (info.flags & CKF_TOKEN_PRESENT)) {
          ++present;
          lastSlot = id;
        }
      }
      anyToken = present > 0;
      if (present > 1) {
        const WideString prompt = foundation::FormatMsgW(MsgText(kMsgInsertIdToken), {foundation::AnsiToWide(name)});
        if (!SelectToken(owner, MsgText(kMsgStartup), prompt)) return kNotRead;
        GetSerialNumber(chosenSerial);
        bySerial = true;
      }
    }

    bool cancelled = false, found = false, missing = false, error = false;
    CK_RV errorRv = CKR_OK;
    WideString tokenLabel;  // of the token the session was opened on
    for (int reopens = 0; anyToken; ++reopens) {
      uint8_t outFlags = 0;
      CK_RV rc = CKR_OK;
      TSession* session = bySerial
                              ? OpenSession(&chosenSerial, nullptr, 0, outFlags, kReadIdHelp, kMsgStartup, owner, rc)
                              : OpenSession(nullptr, &lastSlot, 0, outFlags, kReadIdHelp, kMsgStartup, owner, rc);
      cancelled = outFlags & kOutCancelled;
      found = outFlags & kOutTokenFound;
      if (outFlags & kOutCallFailed) {
        error = true;
        errorRv = rc;
      }
      if (!session) break;
      tokenLabel = TokenLabel(session->TokenInfo());

      CK_RV rv = CKR_OK;
      std::vector<CK_OBJECT_HANDLE> objects;
      if (!FindObjectsOfName(session, name, objects, rv)) {
        if (!session && reopens < kSessionReopens) continue;
        error = true;
        errorRv = rv;
        break;
      }
      if (objects.empty()) {
        missing = true;
        break;
      }
      // Every object of the name is read: the caller cannot say which one it means, so
      // the key is taken only when all readable objects agree on it. An object whose
      // value cannot be read, or is half-written, is passed over, as the listing passes
      // over it.
      std::vector<foundation::TSecureBytes> values;
      bool dropped = false, unreadable = false;
      for (CK_OBJECT_HANDLE object : objects) {
        foundation::TSecureBytes value;
        if (!ReadValue(session, object, value, rv)) {
          errorRv = rv;
          unreadable = true;
          if (!session) {
            dropped = true;
            break;
          }
          continue;
        }
        if (IsHalfWrittenIdData(value.data(), value.size())) continue;
        values.push_back(std::move(value));
      }
      if (dropped && reopens < kSessionReopens) continue;
      if (dropped || (values.empty() && unreadable)) {
        error = true;
        break;
      }
      // Nothing but what a write cut short left: the ID is not on the token yet.
      if (values.empty()) {
        missing = true;
        break;
      }
      if (std::any_of(values.begin() + 1, values.end(), [&](const auto& v) { return v != values.front(); })) {
        foundation::ErrorBoxA(foundation::FormatMsg(MsgTextA(kMsgCannotReadId), {name}) +
                                  "\r\n\r\nThe token holds several different keys under this name.",
                              owner);
        return kNotRead;
      }
      data = std::move(values.front());
      serial = session->Serial();
      return TListedIdRead::Read;
    }

    if (cancelled) return kNotRead;
    if (error || (found && !missing)) {
      AnsiString text = foundation::FormatMsg(MsgTextA(kMsgCannotReadId), {name});
      if (error) text += "\r\n\r\n" + CkrTextA(errorRv);
      foundation::ErrorBoxA(text, owner);
      if (error && errorRv == CKR_PIN_INCORRECT) continue;
      return kNotRead;
    }
    // The token the caller named is inserted and open, but holds the ID no longer, or
    // only what a write cut short left: asking to insert a token and offering Retry
    // could not change that. (Message 91 stays for a token that is not there.)
    if (missing && !wanted.empty()) {
      ShowIdGone(owner, name, tokenLabel, wanted);
      return TListedIdRead::Gone;
    }
    const int answer = foundation::MsgBoxExA(foundation::FormatMsg(MsgTextA(kMsgInsertIdToken), {name}),
                                             foundation::MB_RETRYCANCEL | foundation::MB_ICONERROR |
                                                 foundation::MB_HELP,
                                             owner, caption, kReadIdHelp);
    if (answer != foundation::IDRETRY) return kNotRead;
  }
}

}  // namespace tokens
