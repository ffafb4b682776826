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

// What follows an operation's "done" when the reset after it failed.
constexpr char kNotResetText[] =
    "%s, but the token's PIN state could not be cleared afterwards (error code %d): a PIN may "
    "still be verified on it. Pull the token out of the computer now.";

void Verify(bool user, std::string_view pin, uint32_t context, int32_t& code) {
  if (user) {
    VerifyUserPin(pin, context, code);
  } else {
    VerifySoPin(pin, context, code);
  }
}

// What a verification answers for a PIN the token does not take: asked again.
bool PinRefused(int32_t code) {
  return code == kIKeyAccessDenied || code == kIKeyPinNotDigits || code == kIKeyPinLength;
}

}  // namespace

void TIKeyOperationPins::Keep(bool user, std::string_view pin) {
  TKept& kept = user ? user_ : so_;
  kept.pin.Assign(pin);
  kept.held = true;
}

int32_t TIKeyOperationPins::VerifyOtherAgain(uint32_t context, bool user) {
  TKept& other = user ? so_ : user_;
  if (!other.held) return kIKeyOk;
  int32_t code = kIKeyOk;
  Verify(!user, other.pin.View(), context, code);
  if (code == kIKeyOk) return kIKeyOk;
  other.pin.Clear();
  other.held = false;
  return PinRefused(code) ? kIKeyOk : code;
}

uint8_t IKeyPinPrompt(uint32_t& context, int32_t status, QWidget* owner, int helpContext,
                      uint8_t captionMessage, TIKeyOperationPins& pins) {
  if (status == kIKeyOk) return kIKeyPromptNothingWrong;
  if (status != kIKeyUserPinNeeded && status != kIKeySoPinNeeded) {
    foundation::ErrorBoxW(IKeyErrorText(status), owner);
    return kIKeyPromptFailed;
  }
  const bool user = status == kIKeyUserPinNeeded;
  // A failure no PIN can mend: the context is given up, and that said once.
  const auto giveUp = [&](int32_t code) {
    IKeyEndContext(context);
    foundation::ErrorBoxW(IKeyErrorText(code), owner);
    return kIKeyPromptFailed;
  };
  // Whatever the operation verified so far is not left open while the user is asked
  // (another process could use it meanwhile, and a kill would leave it behind).
  const int32_t reset = IKeyResetSecurity(context);
  if (reset != kIKeyOk) return giveUp(reset);
  foundation::TShortString pin;
  for (;;) {
    pin.Clear();
    if (!foundation::ExecEnterPasswordDlg(
            foundation::MsgText(captionMessage),
            foundation::MsgText(user ? kMsgEnterUserPin : kMsgEnterSoPin), pin, kPinLengthLimit, {},
            nullptr, owner, helpContext, 0)) {
      pin.Clear();
      // The kept context is given up; a token that does not end it cleanly (its reset,
      // close or deletion failing) is said so, as any other failure is.
      const int32_t ended = IKeyEndContext(context);
      if (ended == kIKeyOk) return kIKeyPromptCancelled;
      foundation::ErrorBoxW(IKeyErrorText(ended), owner);
      return kIKeyPromptFailed;
    }
    int32_t code = kIKeyOk;
    Verify(user, pin.View(), context, code);
    if (code == kIKeyOk) {
      pins.Keep(user, pin.View());
      pin.Clear();
      code = pins.VerifyOtherAgain(context, user);
      return code == kIKeyOk ? kIKeyPromptVerified : giveUp(code);
    }
    pin.Clear();
    if (!PinRefused(code)) return giveUp(code);
    foundation::ErrorBoxW(code == kIKeyAccessDenied ? foundation::MsgText(user ? kMsgWrongUserPin : kMsgWrongSoPin)
                                                    : IKeyErrorText(code),
                          owner);
  }
}

void IKeyShowNotReset(const AnsiString& done, int32_t code, QWidget* owner) {
  foundation::WarningBoxA(foundation::FormatMsg(kNotResetText, {done, code}), owner);
}

}  // namespace tokens
