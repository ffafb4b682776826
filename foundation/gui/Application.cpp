/*
 * Delivers every Qt event inside RunGuarded, so an exception leaving a handler is reported and
 * notify returns false.
 */
#include "foundation/gui/Application.h"

#include "foundation/gui/HandleException.h"

namespace foundation {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded(nullptr, [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace foundation
