// The user PIN change as the token editors offer it: the current PIN, the new PIN
// twice, then the current back-end's ChangeUserPin.
#pragma once

#include "foundation/Types.h"

class QWidget;

namespace tokens {

// Help context of the PIN change dialogs.
constexpr int kChangeUserPinHelp = 1007;

// How a PIN change ended.
enum class TPinChangeResult {
  Cancelled,  // a dialog was cancelled, or there is no back-end: nothing was asked of it
  Changed,    // the back-end changed the PIN
  Failed,     // the back-end failed; ErrorText(LastErrorCode) tells why
};

// Asks the current and the new user PIN of the token with this serial and has the
// current back-end change it. A failure after both PINs were given is reported in one
// error box with the back-end's text of its last error; Cancel in either dialog ends
// without a message. Both PINs are wiped before it returns. Main thread only.
TPinChangeResult ChangeUserPinDialog(QWidget* owner, const AnsiString& serial);

}  // namespace tokens
