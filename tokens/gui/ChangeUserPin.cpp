#include "tokens/gui/ChangeUserPin.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "tokens/TokenTypes.h"

namespace tokens {
namespace {

constexpr uint8_t kMsgCaption = 44;         // "Change User PIN"
constexpr uint8_t kMsgCurrentPin = 35;      // "Please enter current Token User PIN"
constexpr uint8_t kMsgNewPin = 45;          // "Please enter new User PIN"
constexpr uint8_t kMsgPin = 46;             // "PIN"
constexpr uint8_t kMsgConfirmPin = 47;      // "Confirm PIN"
constexpr int kOldPinLength = 255;
constexpr int kNewPinLength = 250;

}  // namespace

TPinChangeResult ChangeUserPinDialog(QWidget* owner, const AnsiString& serial) {
  using foundation::MsgText;
  TAbstractTokenAPI* api = CurrentTokenAPI();
  if (api == nullptr) return TPinChangeResult::Cancelled;
  foundation::TShortString oldPin;  // both wiped when they go out of scope
  foundation::TShortString newPin;
  if (!foundation::ExecEnterPasswordDlg(MsgText(kMsgCaption), MsgText(kMsgCurrentPin), oldPin,
                                        kOldPinLength, {}, nullptr, owner, kChangeUserPinHelp, 0))
    return TPinChangeResult::Cancelled;
  if (!foundation::ExecSetPasswordDlg(MsgText(kMsgCaption), MsgText(kMsgPin), MsgText(kMsgConfirmPin), {},
                                      newPin, kNewPinLength, MsgText(kMsgNewPin), owner,
                                      kChangeUserPinHelp, 0))
    return TPinChangeResult::Cancelled;
  bool flag = false;
  const bool ok = api->ChangeUserPin(owner, serial, oldPin, newPin, flag);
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
