#include "foundation/gui/RichEdit.h"

#include "foundation/SecureBuffer.h"
#include "foundation/gui/QtText.h"

namespace foundation {

TRichEdit::TRichEdit(QWidget* parent) : QLineEdit(parent) {}

void TRichEdit::SetPassword(bool password) {
  setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

bool TRichEdit::Password() const { return echoMode() != QLineEdit::Normal; }

void SetUnicodeText(TRichEdit* control, const WideString& text) {
  control->setText(ToQString(text));
}

void GetUnicodeText(const TRichEdit* control, WideString& text) {
  // text() shares the control's own buffer: no copy of the secret is left behind.
  WipeString(text);
  text = ToWide(control->text());
}

}  // namespace foundation
