// The PIN prompt of the iKey ID operations: an operation that stopped for a missing
// user PIN (260) or SO PIN (261) hands back its open context, the prompt asks for the
// PIN and verifies it on that context, and the operation then runs again on it.
//
// No PIN stays verified on the token while the user is asked: the prompt resets the
// context's security state before it shows the dialog, and every context it gives up
// is reset before it is closed. The PINs one operation has had accepted are kept in
// wiping buffers for the length of that operation (TIKeyOperationPins) and verified
// again after each new one, so that an operation that needs the user PIN and then the
// SO PIN still has both.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"

#include <cstdint>
#include <string_view>

class QWidget;

namespace tokens {

// IKeyPinPrompt's results.
constexpr uint8_t kIKeyPromptNothingWrong = 1;  // the status was 0
constexpr uint8_t kIKeyPromptVerified = 2;      // the PIN was accepted: run the operation again
constexpr uint8_t kIKeyPromptCancelled = 3;     // the user cancelled; the context is deleted
constexpr uint8_t kIKeyPromptFailed = 4;        // another error, already shown

// The PINs the token accepted during one ID operation; wiped when the operation ends
// (the object goes) or when the token no longer accepts one.
class TIKeyOperationPins {
 public:
  TIKeyOperationPins() = default;
  TIKeyOperationPins(const TIKeyOperationPins&) = delete;
  TIKeyOperationPins& operator=(const TIKeyOperationPins&) = delete;

  // Keeps the user PIN (user true) or the SO PIN that the token has just accepted.
  void Keep(bool user, std::string_view pin);
  // Verifies the kept PIN of the other kind than the one just accepted (user true: the
  // SO PIN) on the context again; one the token no longer accepts (a wrong or
  // malformed PIN) is forgotten, and the operation will ask for it again: 0 then. Any
  // other failure (a pulled-out token, say) is answered with its code, the PIN
  // forgotten too.
  int32_t VerifyOtherAgain(uint32_t context, bool user);

 private:
  struct TKept {
    foundation::TShortString pin;
    bool held = false;
  };
  TKept user_, so_;
};

// Deals with an operation's status. 0 answers 1. A status other than 260 and 261 is
// shown in an error box (owned by owner) and answers 4. For 260 and 261 the context's
// security state is reset, then the Enter Password dialog (caption: message
// captionMessage; title: message 35 or 36) asks for the PIN until it is accepted (2:
// the PIN joins pins and the other kept PIN is verified again; a failure of that
// verification that no PIN can mend is shown and answers 4) or the user cancels (3:
// the kept context is reset, closed and deleted, context 0; when that fails, the
// failure is shown and the result is 4). Only a wrong or malformed
// PIN asks again; any other answer of the library (a pulled-out device, a blocked PIN,
// a missing library, a reset that fails) is shown, the context is reset, closed and
// deleted, and the result is 4. The PIN buffer is wiped after every attempt. Main
// thread only.
uint8_t IKeyPinPrompt(uint32_t& context, int32_t status, QWidget* owner, int helpContext,
                      uint8_t captionMessage, TIKeyOperationPins& pins);

// Says, in one warning box owned by owner, that an operation's change is on the token
// but the token's security state could not be reset after it: done is what was done,
// a sentence without its full stop ("The user PIN was changed"); then that a PIN may
// still be verified on the token, which is therefore to be pulled out now, and the
// reset's code for reference. The library's own text of the code is not shown: its
// advice (clear the token) would put the token's other contents at risk.
void IKeyShowNotReset(const AnsiString& done, int32_t code, QWidget* owner);

}  // namespace tokens
