// The keyboard indicator of the password dialogs: a small label that shows the
// language of the active keyboard layout (when the user has several) and whether
// Caps Lock is on, so that a secret is not typed in the wrong layout or case.
#pragma once

#include "foundation/Types.h"

#include <QObject>

class QLabel;
class QWidget;

namespace foundation {

// Shows " LANGUAGE " (the upper-case language code, only when severalLayouts),
// followed by " (Caps)" when Caps Lock is on, framed by blanks; hides the label when
// there is nothing to show. languageName is the ISO 639 code of the active layout.
void UpdateKbdIndicator(const AnsiString& languageName, bool severalLayouts, QLabel* indicator);

// The indicator label of a password form: the layout caption " EN " in the
// highlight colours.
QLabel* MakeKbdIndicatorLabel(QWidget* parent);

// True when the user has more than one keyboard layout.
bool HasSeveralKeyboardLayouts();

// The key preview of a password form: every key pressed anywhere in the form updates
// its indicator with the active layout. Until the first key press the label keeps its
// layout caption. Owned by the form.
class TKbdIndicatorPreview final : public QObject {
  Q_OBJECT

 public:
  // Notes HasSeveralKeyboardLayouts as the form is created.
  TKbdIndicatorPreview(QWidget* form, QLabel* indicator);

  bool SeveralLayouts() const { return severalLayouts_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
  QLabel* indicator_;
  bool severalLayouts_;
};

}  // namespace foundation
