// The token editor of the PKCS#11 back-end: the serial number and label of one token
// and the change of its user PIN. Opened from the selection dialog's Edit and through
// OpenTokenEditor.
#pragma once

#include "foundation/Types.h"
#include "platform/Seam.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tokens {

class TTokenEditorPKCS11Form final : public QDialog {
  Q_OBJECT

 public:
  explicit TTokenEditorPKCS11Form(QWidget* owner);

  // The token being edited.
  void SetSerial(const AnsiString& serial) { serial_ = serial; }
  const AnsiString& Serial() const { return serial_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Shows the serial and asks the current back-end for the token's label.
  void FormActivate();
  void bChangeUserPINClick();

  QLabel* lSerialNo_;
  QLineEdit* eSerialNo_;
  QLabel* lTokenName_;
  QLineEdit* eTokenName_;
  QPushButton* bChangeUserPIN_;
  QPushButton* bDeleteAllPrivateKeys_;
  QPushButton* bHelp_;
  QPushButton* bClose_;

  AnsiString serial_;
  bool shown_ = false;
};

// Shows an editor modally and answers its modal result: its own exec() unless a test
// installs a runner. Main thread only.
class ITokenEditorRunner {
 public:
  virtual ~ITokenEditorRunner() = default;
  virtual int Run(TTokenEditorPKCS11Form& form) = 0;
};

int ShowTokenEditor(TTokenEditorPKCS11Form& form);

class ScopedTokenEditorRunner : public platform::TScopedReplacement<ITokenEditorRunner> {
 public:
  explicit ScopedTokenEditorRunner(ITokenEditorRunner& runner);
};

}  // namespace tokens
