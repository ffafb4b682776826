#include "tokens/IKeyPinPrompt.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyUtil.h"
#include "tokens/TokenMessages.h"

namespace tokens {
namespace {

constexpr int kPinLengthLimit = 255;

// Gives up the kept context: the device closed, the context deleted (0 once deleted).
void DropContext(uint32_t& context) {
  ikey_CloseDevice(context);
  if (ikey_DeleteContext(context) == kIKeyOk) context = 0;
}

}  // namespace

uint8_t IKeyPinPrompt(uint32_t& context, int32_t status, QWidget* owner, int helpContext,
                      uint8_t captionMessage) {
  if (status == kIKeyOk) return kIKeyPromptNothingWrong;
  if (status != kIKeyUserPinNeeded && status != kIKeySoPinNeeded) {
    foundation::ErrorBoxW(IKeyErrorText(status), owner);
    return kIKeyPromptFailed;
  }
  const bool user = status == kIKeyUserPinNeeded;
  foundation::TShortString pin;
  for (;;) {
    pin.Clear();
    if (!foundation::ExecEnterPasswordDlg(
            foundation::MsgText(captionMessage),
            foundation::MsgText(user ? kMsgEnterUserPin : kMsgEnterSoPin), pin, kPinLengthLimit, {},
            nullptr, owner, helpContext, 0)) {
      pin.Clear();
      DropContext(context);
      return kIKeyPromptCancelled;
    }
    int32_t code = kIKeyOk;
    if (user) {
      VerifyUserPin(pin.View(), context, code);
    } else {
      VerifySoPin(pin.View(), context, code);
    }
    pin.Clear();
    if (code == kIKeyOk) return kIKeyPromptVerified;
    if (code == kIKeyAccessDenied) {
      foundation::ErrorBoxW(foundation::MsgText(user ? kMsgWrongUserPin : kMsgWrongSoPin), owner);
    } else if (code == kIKeyPinNotDigits || code == kIKeyPinLength) {
      foundation::ErrorBoxW(IKeyErrorText(code), owner);
    } else {
      // No other PIN can mend this: say so once and stop.
      foundation::ErrorBoxW(IKeyErrorText(code), owner);
      DropContext(context);
      return kIKeyPromptFailed;
    }
  }
}

}  // namespace tokens
