// Whether a text shows anything: the ID lists show names as text, and a name whose
// characters all show nothing (blanks, no-break and other spaces, format and control
// characters) would stand as an empty row that no one could tell from another.
#pragma once

#include "foundation/Types.h"

namespace kelvane {

// True when the text holds at least one character that shows something. A character
// shows nothing when it is a space, line or paragraph separator, a format or control
// character, or one of the other code points that Unicode says are shown as nothing
// (the Hangul fillers, variation selectors and the like). An unpaired surrogate counts
// as shown (it is drawn as a box).
bool HasVisibleCharacter(const WideString& text);

}  // namespace kelvane
