// The PKCS#11 back-end's interactive operations: token selection, the chosen token's
// serial number, token labels, the user PIN change and the token editor.
#include "foundation/Utils.h"
#include "foundation/gui/QtText.h"
#include "platform/MainThread.h"
#include "tokens/Pkcs11Text.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/gui/TokenEditorPKCS11.h"
#include "tokens/gui/TokenSel.h"

#include <algorithm>

namespace tokens {

bool TPKCS11TokenAPI::SelectToken(QWidget* owner, const WideString& caption, const WideString& prompt) {
  if (!EnsureStartedOrReport(owner)) return false;
  // A kind that reads its slots at each selection sees the tokens inserted since.
  const bool reread = variant_.retryStartAndRereadSlots;
  auto rereadSlots = [&] {
    const CK_RV rv = ReadSlotList();
    if (rv != CKR_OK) ShowCkrError(rv, owner);
    return rv == CKR_OK;
  };
  if (reread && !rereadSlots()) return false;
  if (!platform::IsMainThread()) return SendSelectToken({owner, caption, prompt});

  for (;;) {
    TTokenSelForm form(owner);
    if (!variant_.editButton) form.HideEditButton();
    FillTokenSelForm(form, caption, prompt);
    const int result = ShowTokenSelForm(form);
    if (result == kTokenSelRefresh && reread && !rereadSlots()) return false;
    switch (result) {
      case kTokenSelOK:
        if (const int row = form.SelectedRow(); row >= 0) {
          chosenToken_ = form.Row(row).tokenInfo;
          return true;
        }
        break;  // no row: the dialog again
      case kTokenSelCancel:
        return false;
      case kTokenSelEdit:
        if (variant_.editButton) EditSelectedToken(form, owner);
        break;
      default:  // Refresh: every slot is read again
        break;
    }
  }
}

void TPKCS11TokenAPI::FillTokenSelForm(TTokenSelForm& form, const WideString& caption,
                                       const WideString& prompt) {
  form.ClearSlots();
  if (!caption.empty()) form.setWindowTitle(foundation::ToQString(caption));
  form.setWindowTitle(form.windowTitle() + QLatin1Char(' ') + foundation::AnsiToQString(GetDisplayName()));
  if (!prompt.empty()) form.SetPrompt(foundation::ToQString(prompt));
  if (!functionList_) return;

  for (CK_SLOT_ID slotId : slotIds_) {
    TTokenSelRow row;
    row.slotId = slotId;
    // A slot that cannot be read (its token removed meanwhile) is left out; the
    // tokens of the slots after it are still offered.
    if (functionList_->C_GetSlotInfo(slotId, &row.slotInfo) != CKR_OK) continue;
    if (!(row.slotInfo.flags & CKF_TOKEN_PRESENT)) continue;
    if (functionList_->C_GetTokenInfo(slotId, &row.tokenInfo) != CKR_OK) continue;
    // The module's count is believed only up to the list it was given; a list that
    // cannot be read leaves the token offered without mechanisms.
    row.mechanisms.assign(kMaxMechanisms, 0);
    CK_ULONG count = kMaxMechanisms;
    if (functionList_->C_GetMechanismList(slotId, row.mechanisms.data(), &count) == CKR_OK)
      row.mechanisms.resize(std::min(count, kMaxMechanisms));
    else
      row.mechanisms.clear();
    if (!form.AddSlot(std::move(row))) break;  // the dialog is full
  }
}

void TPKCS11TokenAPI::EditSelectedToken(TTokenSelForm& form, QWidget* owner) {
  const int row = form.SelectedRow();
  if (row < 0) return;
  TTokenEditorPKCS11Form editor(owner);
  editor.SetSerial(TokenSerial(form.Row(row).tokenInfo));
  ShowTokenEditor(editor);
}

void TPKCS11TokenAPI::GetSerialNumber(AnsiString& serial) { serial = TokenSerial(chosenToken_); }

void TPKCS11TokenAPI::GetTokenLabel(const AnsiString& serial, WideString& label) {
  if (serial == TokenSerial(chosenToken_)) {
    label = TokenLabel(chosenToken_);
    return;
  }
  label.clear();
  if (!EnsureStarted()) return;
  const AnsiString wanted = foundation::Trim(serial);
  for (CK_SLOT_ID slotId : slotIds_) {
    CK_SLOT_INFO slotInfo{};
    CK_TOKEN_INFO tokenInfo{};
    if (functionList_->C_GetSlotInfo(slotId, &slotInfo) != CKR_OK) continue;
    if (!(slotInfo.flags & CKF_TOKEN_PRESENT)) continue;
    if (functionList_->C_GetTokenInfo(slotId, &tokenInfo) != CKR_OK) continue;
    if (TokenSerial(tokenInfo) == wanted) label = TokenLabel(tokenInfo);  // the last match counts
  }
}

bool TPKCS11TokenAPI::ChangeUserPin(QWidget* owner, const AnsiString& serial,
                                    const foundation::TShortString& oldPin,
                                    const foundation::TShortString& newPin, bool& flag) {
  flag = false;
  // Every failure is left in the last error for the caller's one box: no box here.
  if (!EnsureStarted()) return false;
  FreeSessions();
  uint8_t outFlags = 0;
  CK_RV rc = CKR_OK;
  TSession* session = OpenSession(&serial, nullptr, kKindReadWrite | kKindNoLogin, outFlags,
                                  kChangePinHelp, 44, owner, rc);
  if (session == nullptr) {
    // Never the result of an earlier operation: why this session could not be had.
    if (!(outFlags & kOutTokenFound)) lastError_ = CKR_TOKEN_NOT_PRESENT;
    else if ((outFlags & kOutCallFailed) && rc != CKR_OK) lastError_ = rc;
    else lastError_ = CKR_FUNCTION_CANCELED;
    return false;
  }
  auto pinBytes = [](const foundation::TShortString& pin) {
    // The module only reads the PIN; the pointer type of the interface is not const.
    return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin.Data()));
  };
  CK_RV rv = session->FunctionList()->C_Login(session->Handle(), CKU_USER, pinBytes(oldPin), oldPin.Length());
  if (rv == CKR_OK) {
    rv = session->FunctionList()->C_SetPIN(session->Handle(), pinBytes(oldPin), oldPin.Length(),
                                           pinBytes(newPin), newPin.Length());
  }
  // The next operation opens its own sessions and asks for the (new) PIN.
  FreeSessions();
  if (rv != CKR_OK) {
    lastError_ = rv;
    return false;
  }
  return true;
}

bool TPKCS11TokenAPI::OpenTokenEditor(QWidget* owner, const AnsiString& serial, std::unique_ptr<QObject>&) {
  TTokenEditorPKCS11Form editor(owner);
  editor.SetSerial(foundation::Trim(serial));
  ShowTokenEditor(editor);
  return true;
}

}  // namespace tokens
