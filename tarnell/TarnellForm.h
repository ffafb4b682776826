// Tarnell's main window: the token layer's calling sequence as buttons. It shows the
// current token kind, the serial and label of the token selected and the outcome of
// the last action only: under "Last error" the text of a failed PIN change or of an
// error that ended the action (the selection dialogs and the editors report their
// failures in boxes of their own), and a line saying that a PIN change succeeded.
// Choose Kind, Select Token, Change PIN, Token Editor and Close are each enabled when
// their step is possible. Every action runs guarded: a TUnicodeException ends it with an error box,
// the silent abort with nothing. The window keeps its texts whole: texts that need
// more lines make it taller, and it returns to its height when they get shorter.
#pragma once

#include "foundation/Types.h"

#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QResizeEvent;

namespace tarnell {

class TTarnellForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TTarnellForm(QWidget* parent = nullptr);

  // The serial of the token selected; empty before a selection and after a kind change.
  const AnsiString& Serial() const { return serial_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ChooseKindClick();
  void SelectTokenClick();
  void ChangePinClick();
  void TokenEditorClick();
  // Runs one action guarded and shows its outcome.
  void RunAction(void (TTarnellForm::*action)());
  // Reads the kind and the label from the current back-end into the labels, shows the
  // outcome of the last action and enables the buttons whose step is possible.
  void UpdateView();
  // Gives the window the size its texts need (the longest word sets the least width,
  // the lines of the texts at that width the least height), but never less than the
  // size it had before they made it grow.
  void FitToTexts();

  QLabel* lKind_;
  QLabel* lSerial_;
  QLabel* lLabel_;
  QLabel* lError_;
  QLabel* lStatus_;
  QPushButton* bChooseKind_;
  QPushButton* bSelectToken_;
  QPushButton* bChangePin_;
  QPushButton* bTokenEditor_;
  QPushButton* bClose_;

  AnsiString serial_;
  // The outcome of the last action: the text of its failure, and what it achieved.
  WideString lastError_;
  QString status_;
  // The size the window had before its texts made it grow; invalid while it has not
  // grown. The width the last fit gave it.
  QSize sizeBeforeGrowth_;
  int fittedWidth_ = 0;
};

// Runs Tarnell: the built-in messages, the main window, the event loop. Answers the
// exit code.
int RunTarnell(int argc, char** argv);

}  // namespace tarnell
