/*
 * Runs an action and turns anything it throws into an error box, or into a silent false for
 * EAbort, so that no exception leaves.
 */
#include "foundation/gui/HandleException.h"

#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"

#include <exception>

namespace foundation {

bool RunGuarded(QWidget* owner, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const TUnicodeException& e) {
    if (!e.WideMessage().empty()) ErrorBoxW(e.WideMessage(), owner);
    else ErrorBoxA(e.what(), owner);
  } catch (const std::exception& e) {
    ErrorBoxA(e.what(), owner);
  } catch (...) {
    ErrorBoxA("Unknown error", owner);
  }
  // This is reached only after an error box was shown, so the action did not run to its end.
  return false;
}

}  // namespace foundation
