// TRichEdit: the single-line edit whose text is set and read as UTF-16, which the
// password dialogs put in place of their plain (8-bit) edits in Unicode mode.
#pragma once

#include "foundation/Types.h"

#include <QLineEdit>

namespace foundation {

class TRichEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit TRichEdit(QWidget* parent = nullptr);

  // Password mode: the typed characters are shown masked.
  void SetPassword(bool password);
  bool Password() const;

  // The longest text in UTF-16 units: QLineEdit's maxLength / setMaxLength.
};

// Replaces the whole text of the control.
void SetUnicodeText(TRichEdit* control, const WideString& text);
// The control's text, exactly as typed (empty for an empty control).
void GetUnicodeText(const TRichEdit* control, WideString& text);

}  // namespace foundation
