/*
 * Implements the shared password form: two flags make event() and showEvent() do their one-time
 * work (the FirstActivate hook and the centring) on the first activation and the first show only.
 */
#include "foundation/gui/PasswordForm.h"

#include "foundation/gui/GuiUtils.h"
#include "platform/HelpService.h"

#include <QEvent>

namespace foundation {

TPasswordForm::TPasswordForm(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

// Esc and the window's close button both end here, so they yield 2 rather than QDialog's Rejected
// (0).
void TPasswordForm::reject() { done(kPswResultCancel); }

void TPasswordForm::HelpClick() const { platform::OpenHelpContext(helpContext_); }

bool TPasswordForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    FirstActivate();
  }
  return QDialog::event(event);
}

void TPasswordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!centred_) {
    centred_ = true;
    CentreOnScreen(this);
  }
}

}  // namespace foundation
