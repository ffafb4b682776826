/*
 * Runs the PIN change against whichever back-end CurrentTokenAPI holds. Two dialogs fill secure
 * buffers, and the back-end gets both PINs. The buffers are then cleared. Only a back-end failure
 * produces a box, built from its last error code.
 */
#include "tokens/gui/ChangeUserPin.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "tokens/TokenMessages.h"
#include "tokens/TokenTypes.h"

namespace tokens {
namespace {

// These are the input limits passed to the two dialogs: the new PIN accepts five characters fewer
// than the current one.
constexpr int kOldPinLength = 255;
constexpr int kNewPinLength = 250;

}  // namespace

TPinChangeResult ChangeUserPinDialog(QWidget* owner, const AnsiString& serial) {
  using foundation::MsgText;
  TAbstractTokenAPI* api = CurrentTokenAPI();
  // Checked before any dialog, so the user is never asked for PINs that no back-end could take.
  if (api == nullptr) return TPinChangeResult::Cancelled;
  foundation::TShortString oldPin;  // both wiped when they go out of scope
  foundation::TShortString newPin;
  if (!foundation::ExecEnterPasswordDlg(MsgText(kMsgChangeUserPin), MsgText(kMsgEnterUserPin), oldPin,
                                        kOldPinLength, {}, nullptr, owner, kChangeUserPinHelp, 0))
    return TPinChangeResult::Cancelled;
  if (!foundation::ExecSetPasswordDlg(MsgText(kMsgChangeUserPin), MsgText(kMsgPin), MsgText(kMsgConfirmPin), {},
                                      newPin, kNewPinLength, MsgText(kMsgNewUserPin), owner,
                                      kChangeUserPinHelp, 0))
    return TPinChangeResult::Cancelled;
  bool flag = false;
  const bool ok = api->ChangeUserPin(owner, serial, oldPin, newPin, flag);
  // Wiped as soon as the back-end returns, before any error box opens, so the PINs are not held
  // while the box waits for the user.
  oldPin.Clear();
  newPin.Clear();
  if (!ok) {
    // ChangeUserPin shows no box of its own: this is the one box, with the cause kept.
    WideString text;
    api->ErrorText(api->LastErrorCode(), text);
    foundation::ErrorBoxW(text, owner);
    return TPinChangeResult::Failed;
  }
  return TPinChangeResult::Changed;
}

}  // namespace tokens
