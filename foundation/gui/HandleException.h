// The exception handler of slots and event handlers: exceptions never cross the Qt
// event loop. A slot that can raise runs its work through RunGuarded.
#pragma once

#include <functional>

class QWidget;

namespace foundation {

// Runs action. An exception that leaves it ends the action: the silent abort (EAbort)
// without any message, every other exception with an error box of its text owned by
// owner (a TUnicodeException shows its wide message). Nothing leaves RunGuarded.
// Answers true when the action ran to its end. Main thread only.
bool RunGuarded(QWidget* owner, const std::function<void()>& action);

}  // namespace foundation
