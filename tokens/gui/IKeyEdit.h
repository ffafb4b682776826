// The iKey Editor: the name and serial number of one token, and the actions that
// change it: its name (with the SO PIN), the user PIN, unblocking the user PIN (with
// the SO PIN) and the SO PIN. The editor keeps no state of the token: it reads the
// name when it is first shown and again after each action that reached the token. An
// action whose change was made but whose ending reset of the token's security state
// failed says what was done and that the token is to be pulled out, never that the
// action failed.
#pragma once

#include "tokens/IKeyUtil.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tokens::gui {

struct TPinAction;

// Shows the editor for the token with this serial number, owned by owner, modally.
// Main thread only.
void RunIKeyEditor(QWidget* owner, const TIKeySerial& serial);

class TiKeyEditorForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TiKeyEditorForm(QWidget* owner);

  void SetSerial(const TIKeySerial& serial) { serial_ = serial; }
  const TIKeySerial& Serial() const { return serial_; }

  // Close is also the cancel button: Esc and the close box answer OK.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Shows the serial number and reads the name.
  void FormActivate();
  // Reads the token's name through the current back-end.
  void ShowTokenName();
  void bSetNameClick();
  void bChangeUserPINClick();
  void bUnblockUserPINClick();
  void bChangeSOPINClick();
  // A PIN action's dialogs and operation; its error shown, the name read again.
  void RunPinAction(const TPinAction& action);

  QLineEdit* eTokenName_;
  QLineEdit* eSerialNo_;
  QGroupBox* gbUserOptions_;
  QGroupBox* gbSecurityOfficerOptions_;
  QPushButton* bChangeUserPIN_;
  QPushButton* bSetName_;
  QPushButton* bChangeSOPIN_;
  QPushButton* bUnblockUserPIN_;
  QPushButton* bClose_;
  QPushButton* bHelp_;

  TIKeySerial serial_{};
  bool shown_ = false;
};

}  // namespace tokens::gui
