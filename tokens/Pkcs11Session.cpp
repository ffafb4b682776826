#include "tokens/Pkcs11Session.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/Utils.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "tokens/Pkcs11Text.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/TokenMessages.h"

#include <algorithm>
#include <cstring>

namespace tokens {

using foundation::MsgText;
using foundation::MsgTextA;
using foundation::TShortString;

// ---- TSession --------------------------------------------------------------------------

TSession::TSession(CK_FUNCTION_LIST_PTR functionList, size_t slotIndex, CK_SLOT_ID slotId,
                   AnsiString serial, CK_FLAGS openFlags, uint8_t kind, CK_SESSION_HANDLE handle,
                   const CK_SLOT_INFO& slotInfo, const CK_TOKEN_INFO& tokenInfo)
    : functionList_(functionList),
      slotIndex_(slotIndex),
      slotId_(slotId),
      serial_(std::move(serial)),
      openFlags_(openFlags),
      kind_(kind),
      handle_(handle),
      slotInfo_(slotInfo),
      tokenInfo_(tokenInfo) {}

TSession::~TSession() {
  if (functionList_) functionList_->C_CloseSession(handle_);
}

// ---- TAttrList -------------------------------------------------------------------------

namespace {

const CK_BBOOL kTrue = CK_TRUE;
const CK_BBOOL kFalse = CK_FALSE;

}  // namespace

void TAttrList::SetCapacity(size_t n) {
  CK_ATTRIBUTE* items = n ? new CK_ATTRIBUTE[n]() : nullptr;
  count_ = std::min(count_, n);
  if (count_) std::memcpy(items, items_, count_ * sizeof(CK_ATTRIBUTE));
  if (items_) {
    foundation::SecureZero(items_, capacity_ * sizeof(CK_ATTRIBUTE));
    delete[] items_;
  }
  items_ = items;
  capacity_ = n;
}

void TAttrList::Add(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length) {
  if (count_ >= capacity_) SetCapacity(2 * std::max<size_t>(capacity_, 16));
  // The module's interface takes non-const pointers; the template only reads them.
  items_[count_++] = CK_ATTRIBUTE{type, const_cast<void*>(value), length};
}

void TAttrList::AddBool(CK_ATTRIBUTE_TYPE type, bool value) {
  Add(type, value ? &kTrue : &kFalse, sizeof(CK_BBOOL));
}

void TAttrList::Clear() {
  if (items_) {
    foundation::SecureZero(items_, capacity_ * sizeof(CK_ATTRIBUTE));
    delete[] items_;
  }
  items_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

// ---- The session cache -----------------------------------------------------------------

namespace {

bool SessionGone(CK_RV rv) {
  return rv == CKR_DEVICE_REMOVED || rv == CKR_SESSION_CLOSED || rv == CKR_SESSION_HANDLE_INVALID ||
         rv == CKR_TOKEN_NOT_PRESENT;
}

bool LoggedIn(CK_STATE state) { return state != CKS_RO_PUBLIC_SESSION && state != CKS_RW_PUBLIC_SESSION; }

// The length limit of a new PIN: the token's maximum, within what a buffer holds.
int MaxPinLength(const CK_TOKEN_INFO& info) {
  return static_cast<int>(std::min<CK_ULONG>(info.ulMaxPinLen, TShortString::kMaxLength));
}

}  // namespace

bool TPKCS11TokenAPI::CheckAndDrop(TSession*& session, CK_RV rv) {
  if (!CheckResult(rv)) return true;
  if (SessionGone(rv)) DropSession(session);
  return false;
}

void TPKCS11TokenAPI::DropSession(TSession*& session) {
  auto it = std::find_if(sessions_.begin(), sessions_.end(),
                         [&](const std::unique_ptr<TSession>& s) { return s.get() == session; });
  if (it != sessions_.end()) sessions_.erase(it);  // closes it
  session = nullptr;
}

void TPKCS11TokenAPI::FreeSessions() { sessions_.clear(); }

TSession* TPKCS11TokenAPI::FindCachedSession(const AnsiString* serial, const CK_SLOT_ID* slotId,
                                             CK_FLAGS openFlags, uint8_t kind) {
  auto matches = [&](const TSession& s) { return serial ? s.Serial() == *serial : s.SlotId() == *slotId; };
  if (!variant_.checkedSessionCache) {
    // The first session opened for the very same request; whether it still works
    // shows at the next call on it.
    for (const auto& cached : sessions_)
      if (cached->OpenFlags() == openFlags && cached->Kind() == kind && matches(*cached)) return cached.get();
    return nullptr;
  }
  // Newest first, on the token alone. A read-only session cannot serve a read/write
  // request and one whose token is gone serves nothing: both are closed on the way.
  for (size_t i = sessions_.size(); i-- > 0;) {
    TSession* cached = sessions_[i].get();
    if (!matches(*cached)) continue;
    if ((kind & kKindReadWrite) && !(cached->OpenFlags() & CKF_RW_SESSION)) {
      DropSession(cached);
      continue;
    }
    CK_SLOT_INFO slotInfo{};
    if (functionList_->C_GetSlotInfo(cached->SlotId(), &slotInfo) != CKR_OK ||
        !(slotInfo.flags & CKF_TOKEN_PRESENT)) {
      DropSession(cached);
      return nullptr;  // the slots are scanned afresh
    }
    return cached;
  }
  return nullptr;
}

// One OpenSession request on its way through the steps: what the caller asked for,
// the slot and token found, and the session handle once one is open.
struct TPKCS11TokenAPI::TSessionRequest {
  CK_FUNCTION_LIST_PTR functionList;
  uint8_t kind;
  CK_FLAGS openFlags;
  int helpContext;
  uint8_t messageNumber;
  QWidget* owner;
  uint8_t& outFlags;
  CK_RV& rc;
  size_t slotIndex = 0;
  CK_SLOT_ID slotId = 0;
  CK_SLOT_INFO slotInfo{};
  CK_TOKEN_INFO tokenInfo{};
  CK_SESSION_HANDLE handle = CK_INVALID_HANDLE;
  bool open = false;  // handle is a session that a failure closes

  // Ends the request as a failed call: rc is the failure, an open session is closed.
  bool Fail(CK_RV failure) {
    rc = failure;
    if (open) functionList->C_CloseSession(handle);
    outFlags |= kOutCallFailed;
    return false;
  }
};

TSession* TPKCS11TokenAPI::OpenSession(const AnsiString* serial, const CK_SLOT_ID* slotId, uint8_t kind,
                                       uint8_t& outFlags, int helpContext, uint8_t messageNumber,
                                       QWidget* owner, CK_RV& rc) {
  rc = CKR_OK;
  outFlags = 0;
  if ((serial == nullptr) == (slotId == nullptr)) return nullptr;
  // Every operation that needs a session starts the library first, so none works on
  // a module that was never initialised; a failed start is reported as the call that
  // failed.
  if (!EnsureStarted()) {
    rc = lastError_;
    outFlags = kOutCallFailed;
    return nullptr;
  }
  const CK_FLAGS openFlags = (kind & kKindReadWrite) ? (CKF_SERIAL_SESSION | CKF_RW_SESSION) : CKF_SERIAL_SESSION;

  if (TSession* cached = FindCachedSession(serial, slotId, openFlags, kind)) {
    outFlags = kOutTokenFound;
    return cached;
  }

  TSessionRequest request{functionList_, kind, openFlags, helpContext, messageNumber, owner, outFlags, rc};
  if (!FindTokenSlot(serial, slotId, request)) return nullptr;
  outFlags |= kOutTokenFound;
  if (!OpenOnSlot(request) || !LogInUser(request)) return nullptr;

  sessions_.push_back(std::make_unique<TSession>(functionList_, request.slotIndex, request.slotId,
                                                 TokenSerial(request.tokenInfo), openFlags, kind, request.handle,
                                                 request.slotInfo, request.tokenInfo));
  return sessions_.back().get();
}

bool TPKCS11TokenAPI::FindTokenSlot(const AnsiString* serial, const CK_SLOT_ID* slotId,
                                    TSessionRequest& request) {
  // The first slot whose token matches is the one; no other slot is tried after it.
  for (size_t index = 0; index < slotIds_.size(); ++index) {
    const CK_SLOT_ID id = slotIds_[index];
    if (slotId && id != *slotId) continue;
    request.slotInfo = CK_SLOT_INFO{};
    if (functionList_->C_GetSlotInfo(id, &request.slotInfo) != CKR_OK ||
        !(request.slotInfo.flags & CKF_TOKEN_PRESENT))
      continue;
    request.tokenInfo = CK_TOKEN_INFO{};
    if (functionList_->C_GetTokenInfo(id, &request.tokenInfo) != CKR_OK) continue;
    if (serial && TokenSerial(request.tokenInfo) != *serial) continue;
    request.slotIndex = index;
    request.slotId = id;
    return true;
  }
  return false;
}

bool TPKCS11TokenAPI::OpenOnSlot(TSessionRequest& request) {
  CK_RV& rc = request.rc;
  rc = functionList_->C_OpenSession(request.slotId, request.openFlags, nullptr, nullptr, &request.handle);
  // A token that cannot open a session because it is not initialised may be
  // initialised here, when the caller allows it and the user agrees.
  const CK_FLAGS uninitialised = variant_.checkedSessionCache
                                     ? (CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED)
                                     : CKF_TOKEN_INITIALIZED;
  if (rc != CKR_OK && (request.kind & kKindInitAllowed) && !(request.tokenInfo.flags & uninitialised)) {
    if (!foundation::AskYesNoA(MsgTextA(kMsgInitialiseToken), request.owner)) return request.Fail(rc);
    TShortString userPin;  // chosen during the initialisation; the login asks again
    if (InitializeToken(request.slotId, request.tokenInfo, request.openFlags, request.handle, userPin,
                        request.outFlags, request.owner, rc) != TInitResult::Done)
      return false;
    // The token has a new label and serial now.
    functionList_->C_GetTokenInfo(request.slotId, &request.tokenInfo);
  }
  if (rc != CKR_OK) return request.Fail(rc);
  request.open = true;
  return true;
}

bool TPKCS11TokenAPI::LogInUser(TSessionRequest& request) {
  if (request.kind & kKindNoLogin) return true;
  CK_RV& rc = request.rc;
  CK_SESSION_INFO info{};
  rc = functionList_->C_GetSessionInfo(request.handle, &info);
  if (rc != CKR_OK) return request.Fail(rc);
  if (LoggedIn(info.state)) return true;
  if (request.kind & kKindNoPrompt) {
    request.outFlags |= kOutLoginNeeded;
    return true;
  }
  TShortString pin;  // the user PIN to log in with, wiped when it goes out of scope
  if (!foundation::ExecEnterPasswordDlg(MsgText(request.messageNumber), MsgText(kMsgEnterUserPin), pin, 255, {}, nullptr,
                                        request.owner, request.helpContext, 0)) {
    functionList_->C_CloseSession(request.handle);
    request.outFlags |= kOutCancelled;
    return false;
  }
  rc = functionList_->C_Login(request.handle, CKU_USER, PinBytes(pin), pin.Length());
  pin.Clear();
  if (rc == CKR_USER_PIN_NOT_INITIALIZED && (request.kind & kKindReadWrite) &&
      (request.kind & kKindInitAllowed) && !variant_.checkedSessionCache) {
    if (!LogInWithNewUserPin(request)) return false;
  }
  if (rc != CKR_OK) return request.Fail(rc);
  return true;
}

bool TPKCS11TokenAPI::LogInWithNewUserPin(TSessionRequest& request) {
  CK_RV& rc = request.rc;
  TShortString pin;  // the new user PIN, wiped when it goes out of scope
  if (request.tokenInfo.flags & CKF_TOKEN_INITIALIZED) {
    // Only the user PIN is missing: set it, then log in with it.
    if (InitUserPin(request.handle, request.tokenInfo, CkrTextW(CKR_USER_PIN_NOT_INITIALIZED), pin,
                    request.owner, rc)) {
      rc = functionList_->C_Login(request.handle, CKU_USER, PinBytes(pin), pin.Length());
    } else if (rc == CKR_OK) {
      rc = CKR_USER_PIN_NOT_INITIALIZED;  // cancelled: the PIN is still not set
    }
    pin.Clear();
    return true;
  }
  // The token itself is not initialised: with the user's consent it is initialised
  // (its user PIN chosen on the way) and a new session opened to log in on.
  if (!foundation::AskYesNoA(MsgTextA(kMsgInitialiseToken), request.owner)) return request.Fail(CKR_USER_PIN_NOT_INITIALIZED);
  functionList_->C_CloseSession(request.handle);
  request.open = false;
  if (InitializeToken(request.slotId, request.tokenInfo, request.openFlags, request.handle, pin,
                      request.outFlags, request.owner, rc) != TInitResult::Done)
    return false;
  // The session of the re-initialised token failed to open: said like every other
  // failed call (nothing is open to close).
  if (rc != CKR_OK) return request.Fail(rc);
  request.open = true;
  functionList_->C_GetTokenInfo(request.slotId, &request.tokenInfo);
  rc = functionList_->C_Login(request.handle, CKU_USER, PinBytes(pin), pin.Length());
  pin.Clear();
  return true;
}

TPKCS11TokenAPI::TInitResult TPKCS11TokenAPI::InitializeToken(CK_SLOT_ID slotId, const CK_TOKEN_INFO& tokenInfo,
                                                              CK_FLAGS openFlags, CK_SESSION_HANDLE& handle,
                                                              TShortString& userPin, uint8_t& outFlags,
                                                              QWidget* owner, CK_RV& rc) {
  const int maxPin = MaxPinLength(tokenInfo);
  TShortString soPin;
  TShortString labelText;
  for (;;) {
    soPin.Clear();
    userPin.Clear();
    labelText.Clear();
    if (!foundation::ExecSetPasswordDlg(MsgText(kMsgTokenInitialisation), MsgText(kMsgSoPin), MsgText(kMsgConfirmPin), {}, soPin, maxPin, MsgText(kMsgNewSoPin),
                                        owner, 0, 0) ||
        !foundation::ExecSetPasswordDlg(MsgText(kMsgTokenInitialisation), MsgText(kMsgUserPin), MsgText(kMsgConfirmPin), {}, userPin, maxPin,
                                        MsgText(kMsgNewUserPin), owner, 0, 0) ||
        !foundation::ExecInputTextDlg(owner, MsgText(kMsgTokenInitialisation), MsgText(kMsgEnterTokenLabel), labelText, 255, 0)) {
      outFlags |= kOutCancelled;
      return TInitResult::Cancelled;
    }
    FreeSessions();
    // The label is UTF-8 on the token: the entry, trimmed, cut to 32 bytes on a
    // character boundary and padded with blanks.
    AnsiString label = CutUtf8(
        foundation::WideToCodePage(foundation::AnsiToWide(foundation::Trim(AnsiString(labelText.View()))),
                                   foundation::kCodePageUtf8),
        32);
    label.resize(32, ' ');
    rc = functionList_->C_InitToken(slotId, PinBytes(soPin), soPin.Length(),
                                    reinterpret_cast<CK_UTF8CHAR_PTR>(label.data()));
    if (rc == CKR_OK) break;
    ShowCkrError(rc, owner);
  }

  CK_SESSION_HANDLE initHandle = CK_INVALID_HANDLE;
  rc = functionList_->C_OpenSession(slotId, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &initHandle);
  if (rc == CKR_OK) {
    rc = functionList_->C_Login(initHandle, CKU_SO, PinBytes(soPin), soPin.Length());
    if (rc == CKR_OK) rc = functionList_->C_InitPIN(initHandle, PinBytes(userPin), userPin.Length());
    functionList_->C_CloseSession(initHandle);
  }
  if (rc != CKR_OK) {
    outFlags |= kOutCallFailed;
    return TInitResult::Failed;
  }
  rc = functionList_->C_OpenSession(slotId, openFlags, nullptr, nullptr, &handle);
  return TInitResult::Done;
}

bool TPKCS11TokenAPI::InitUserPin(CK_SESSION_HANDLE handle, const CK_TOKEN_INFO& tokenInfo,
                                  const WideString& errorText, TShortString& newPin, QWidget* owner, CK_RV& rc) {
  rc = CKR_OK;
  WideString title = MsgText(kMsgNewUserPin);
  if (!errorText.empty()) title = errorText + u"\r\n\r\n" + title;
  newPin.Clear();
  if (!foundation::ExecSetPasswordDlg(MsgText(kMsgTokenInitialisation), MsgText(kMsgUserPin), MsgText(kMsgConfirmPin), {}, newPin, MaxPinLength(tokenInfo),
                                      title, owner, 0, 0)) {
    return false;
  }
  // Only the Security Officer may set the user PIN: log in as SO on this session,
  // set it, and log out again so that the user can log in.
  TShortString soPin;
  if (!foundation::ExecEnterPasswordDlg(MsgText(kMsgTokenInitialisation), MsgText(kMsgEnterSoPin), soPin, 255, {}, nullptr, owner, 0, 0)) {
    newPin.Clear();
    return false;
  }
  rc = functionList_->C_Login(handle, CKU_SO, PinBytes(soPin), soPin.Length());
  soPin.Clear();
  if (rc == CKR_OK) {
    rc = functionList_->C_InitPIN(handle, PinBytes(newPin), newPin.Length());
    functionList_->C_Logout(handle);
  }
  if (rc != CKR_OK) newPin.Clear();
  return rc == CKR_OK;
}

CK_UTF8CHAR_PTR PinBytes(const TShortString& pin) {
  return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin.Data()));
}

}  // namespace tokens
