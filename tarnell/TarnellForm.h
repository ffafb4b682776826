// Tarnell's main window: the token layer's calling sequence as buttons. It shows the
// current token kind, the serial and label of the token selected and the text of the
// back-end's last error; Choose Kind, Select Token, Change PIN, Token Editor and Close
// are each enabled when their step is possible. Every action runs guarded: a
// TUnicodeException ends it with an error box, the silent abort with nothing.
#pragma once

#include "foundation/Types.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tarnell {

class TTarnellForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TTarnellForm(QWidget* parent = nullptr);

  // The serial of the token selected; empty before a selection and after a kind change.
  const AnsiString& Serial() const { return serial_; }

 private:
  void ChooseKindClick();
  void SelectTokenClick();
  void ChangePinClick();
  void TokenEditorClick();
  // Reads the kind, the label and the last error from the current back-end into the
  // labels and enables the buttons whose step is possible.
  void UpdateView();

  QLabel* lKind_;
  QLabel* lSerial_;
  QLabel* lLabel_;
  QLabel* lError_;
  QPushButton* bChooseKind_;
  QPushButton* bSelectToken_;
  QPushButton* bChangePin_;
  QPushButton* bTokenEditor_;
  QPushButton* bClose_;

  AnsiString serial_;
};

// Runs Tarnell: the built-in messages, the main window, the event loop. Answers the
// exit code.
int RunTarnell(int argc, char** argv);

}  // namespace tarnell
