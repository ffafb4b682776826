// The programs' application object: the one safety net for exceptions in Qt's event
// dispatch. Every slot and event handler that can fail handles its own errors
// (RunGuarded); an exception that still leaves one is caught here and handled the same
// way (an error box, nothing for the silent abort), and the program carries on with
// its next event instead of ending. It is the last resort,
// not the way errors are handled: Qt's widget code is built without exception
// support, so an exception that unwinds through it (a slot called from a button's
// click) skips its clean-up.
#pragma once

#include <QApplication>

namespace foundation {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers the event; an exception that leaves its handler is handled as
  // RunGuarded does (without an owner) and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace foundation
