#include "tokens/IKeyPinPrompt.h"

#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyUtil.h"
#include "tokens/TokenMessages.h"

namespace tokens {
namespace {

constexpr int kPinLengthLimit = 255;

// Gives up the kept context: the security state reset (a PIN verified on it must not
// outlive it), the device closed, the context deleted (0 once deleted).
void DropContext(uint32_t& context) {
  ikey_ResetSecurityState(context, 0);
  ikey_CloseDevice(context);
  if (ikey_DeleteContext(context) == kIKeyOk) context = 0;
}

void Verify(bool user, std::string_view pin, uint32_t context, int32_t& code) {
  if (user) {
    VerifyUserPin(pin, context, code);
  } else {
    VerifySoPin(pin, context, code);
  }
}

}  // namespace

void TIKeyOperationPins::Keep(bool user, std::string_view pin) {
  TKept& kept = user ? user_ : so_;
  kept.pin.Assign(pin);
  kept.held = true;
}

void TIKeyOperationPins::VerifyOtherAgain(uint32_t context, bool user) {
  TKept& other = user ? so_ : user_;
  if (!other.held) return;
  int32_t code = kIKeyOk;
  Verify(!user, other.pin.View(), context, code);
  if (code == kIKeyOk) return;
  other.pin.Clear();
  other.held = false;
}

uint8_t IKeyPinPrompt(uint32_t& context, int32_t status, QWidget* owner, int helpContext,
                      uint8_t captionMessage, TIKeyOperationPins& pins) {
  if (status == kIKeyOk) return kIKeyPromptNothingWrong;
  if (status != kIKeyUserPinNeeded && status != kIKeySoPinNeeded) {
    foundation::ErrorBoxW(IKeyErrorText(status), owner);
    return kIKeyPromptFailed;
  }
  const bool user = status == kIKeyUserPinNeeded;
  // Whatever the operation verified so far is not left open while the user is asked
  // (another process could use it meanwhile, and a kill would leave it behind).
  const int32_t reset = ikey_ResetSecurityState(context, 0);
  if (reset != kIKeyOk) {
    DropContext(context);
    foundation::ErrorBoxW(IKeyErrorText(reset), owner);
    return kIKeyPromptFailed;
  }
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
    Verify(user, pin.View(), context, code);
    if (code == kIKeyOk) {
      pins.Keep(user, pin.View());
      pin.Clear();
      pins.VerifyOtherAgain(context, user);
      return kIKeyPromptVerified;
    }
    pin.Clear();
    if (code == kIKeyAccessDenied) {
      foundation::ErrorBoxW(foundation::MsgText(user ? kMsgWrongUserPin : kMsgWrongSoPin), owner);
    } else if (code == kIKeyPinNotDigits || code == kIKeyPinLength) {
      foundation::ErrorBoxW(IKeyErrorText(code), owner);
    } else {
      // No other PIN can mend this: the context is given up, and that said once.
      DropContext(context);
      foundation::ErrorBoxW(IKeyErrorText(code), owner);
      return kIKeyPromptFailed;
    }
  }
}

}  // namespace tokens
