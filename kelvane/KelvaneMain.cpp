#include "kelvane/KelvaneMain.h"

namespace kelvane {

TKelvaneForm::TKelvaneForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("KelvaneForm");
  setWindowTitle(QStringLiteral("Orvisto Kelvane"));
  resize(513, 332);
}

void TKelvaneForm::BringToFront() {
  showNormal();
  raise();
  activateWindow();
}

}  // namespace kelvane
