#include "kelvane/KelvaneMain.h"

#include "foundation/gui/LanguageForms.h"

namespace kelvane {

TKelvaneForm::TKelvaneForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("KelvaneForm");
  setWindowTitle(QStringLiteral("Orvisto Kelvane"));
  resize(513, 332);
  foundation::ApplyLanguage(this);
}

void TKelvaneForm::BringToFront() {
  showNormal();
  raise();
  activateWindow();
}

}  // namespace kelvane
