// The message numbers the token layer needs whose number differs between the two
// programs' message tables (they agree up to 199). Back-ends ask here instead of
// writing a number that would be right in one program only; numbers below 200 are
// the same in both and are used as they stand.
#pragma once

#include "foundation/Product.h"

#include <cstdint>

namespace tokens {

enum class TTokenMessage {
  IdListPinCaption,   // the caption of the PIN prompt of a PKCS#11 ID listing (no text)
  ChangePinCaption,   // "Change Private Key PIN"
  Crystal1Code0,      // the text of Crystal-1 code 0; codes 1 to 14 follow it
  Crystal1CodeMinus1, // the text of Crystal-1 code -1
  Crystal1NotFound,   // the token-not-found format with one %s for the serial
};

// The number of the message in the given program's table; 0 (an entry without text)
// when that program has no such message.
uint8_t TokenMessageNumber(TTokenMessage message, foundation::TProgram program);
// The same for the running program.
uint8_t TokenMessageNumber(TTokenMessage message);

}  // namespace tokens
