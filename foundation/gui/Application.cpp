#include "foundation/gui/Application.h"

#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"

namespace foundation {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowExceptionBox(std::current_exception());
    return false;
  }
}

void ShowExceptionBox(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const TUnicodeException& e) {
    if (!e.WideMessage().empty()) ErrorBoxW(e.WideMessage(), nullptr);
    else ErrorBoxA(e.what(), nullptr);
  } catch (const std::exception& e) {
    ErrorBoxA(e.what(), nullptr);
  } catch (...) {
    ErrorBoxA("Unknown error", nullptr);
  }
}

}  // namespace foundation
