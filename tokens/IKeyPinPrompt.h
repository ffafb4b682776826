// The PIN prompt of the iKey ID operations: an operation that stopped for a missing
// user PIN (260) or SO PIN (261) hands back its open context, the prompt asks for the
// PIN and verifies it on that context, and the operation then runs again on it.
#pragma once

#include <cstdint>

class QWidget;

namespace tokens {

// IKeyPinPrompt's results.
constexpr uint8_t kIKeyPromptNothingWrong = 1;  // the status was 0
constexpr uint8_t kIKeyPromptVerified = 2;      // the PIN was accepted: run the operation again
constexpr uint8_t kIKeyPromptCancelled = 3;     // the user cancelled; the context is deleted
constexpr uint8_t kIKeyPromptFailed = 4;        // another error, already shown

// Deals with an operation's status. 0 answers 1. A status other than 260 and 261 is
// shown in an error box (owned by owner) and answers 4. For 260 and 261 the Enter
// Password dialog (caption: message captionMessage; title: message 35 or 36) asks
// for the PIN until it is accepted (2) or the user cancels (3: the kept context is
// closed and deleted, context 0). Only a wrong or malformed PIN asks again; any other
// answer of the library (a pulled-out device, a blocked PIN, a missing library) is
// shown, the context is closed and deleted, and the result is 4. The PIN buffer is
// wiped after every attempt. Main thread only.
uint8_t IKeyPinPrompt(uint32_t& context, int32_t status, QWidget* owner, int helpContext,
                      uint8_t captionMessage);

}  // namespace tokens
