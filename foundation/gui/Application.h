// The programs' application object: the one safety net for exceptions in Qt's event
// dispatch. Every slot and event handler that can fail handles its own errors; an
// exception that still leaves one is caught here, shown in an error box, and the
// program carries on with its next event instead of ending. It is the last resort,
// not the way errors are handled: Qt's widget code is built without exception
// support, so an exception that unwinds through it (a slot called from a button's
// click) skips its clean-up.
#pragma once

#include <QApplication>

#include <exception>

namespace foundation {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers the event; an exception that leaves its handler is shown and the
  // event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error that escaped in an error box without an owner: the wide message of
// a TUnicodeException when it has one, else the 8-bit message in the ANSI code page;
// "Unknown error" for anything that is not a std::exception.
void ShowExceptionBox(std::exception_ptr error);

}  // namespace foundation
