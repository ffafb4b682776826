// The Token Editor of the Crystal-1 back-ends: the token's serial number and name, and
// one button per action. A click closes the form with modal result 1 and records the
// button; the back-end reads its Tag and acts, then shows a new editor. Close answers 2.
#pragma once

#include "foundation/Types.h"
#include "platform/Seam.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tarnell {

// The Tags of the editor's buttons.
enum TCrystal1EditorTag : int {
  kTagChangeUserPin = 1,
  kTagDeleteSoftPrivateKeys = 2,
  kTagDeleteHardPrivateKeys = 3,
  kTagSelfTest = 4,
  kTagFormat = 5,
  kTagImportPvtKey = 7,
  kTagExportPvtKey = 8,
  kTagFindPrivateKeys = 9,
  kTagGenerateKeyPair = 10,
  kTagEditSboxes = 12,
};

constexpr int kTokenEditCrystalAction = 1;  // a tagged button was clicked
constexpr int kTokenEditCrystalClose = 2;

class TTokenEditCrystalForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TTokenEditCrystalForm(QWidget* owner);
  ~TTokenEditCrystalForm() override;

  void SetSerialText(const WideString& text);  // lSN
  void SetNameText(const WideString& text);    // lName

  // The button whose click closed the form (nullptr until one was clicked) and its Tag
  // (0 without one).
  QPushButton* ClickedButton() const { return clickedButton_; }
  int ClickedTag() const;

  // The Tag a button carries.
  static int TagOf(const QPushButton* button);

  void reject() override;

 private:
  void ButtonClick(QPushButton* sender);

  QLabel* lSN_;
  QLabel* lName_;
  QPushButton* clickedButton_ = nullptr;
};

// Shows an editor modally and answers its modal result: its own exec() unless a test
// installs a runner. Main thread only.
class ITokenEditCrystalFormRunner {
 public:
  virtual ~ITokenEditCrystalFormRunner() = default;
  virtual int Run(TTokenEditCrystalForm& form) = 0;
};

int ShowTokenEditCrystalForm(TTokenEditCrystalForm& form);

class ScopedTokenEditCrystalFormRunner : public platform::TScopedReplacement<ITokenEditCrystalFormRunner> {
 public:
  explicit ScopedTokenEditCrystalFormRunner(ITokenEditCrystalFormRunner& runner);
};

}  // namespace tarnell
