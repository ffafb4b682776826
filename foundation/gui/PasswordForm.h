// TPasswordForm: what the two password dialogs share. A fixed dialog with only the
// system menu, centred on the screen; Esc and the close button answer 2 (Cancel);
// the first time it becomes active it puts the focus on its entry; its Help button
// opens the form's help context and leaves the dialog open.
#pragma once

#include <QDialog>

namespace foundation {

// The modal results of the password dialogs' own buttons.
constexpr int kPswResultOK = 1;
constexpr int kPswResultCancel = 2;

class TPasswordForm : public QDialog {
  Q_OBJECT

 public:
  void reject() override;

 protected:
  explicit TPasswordForm(QWidget* owner);

  // Runs once, the first time the form becomes active.
  virtual void FirstActivate() = 0;
  // The Help button's click.
  void HelpClick() const;

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  int helpContext_ = 0;

 private:
  bool activated_ = false;
  bool centred_ = false;
};

}  // namespace foundation
