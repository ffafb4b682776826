// The New ID dialog (TInputIdForm, "Create New ID"): the user types the user name and
// the description of a new encryption ID.
//
// The user name holds only "-", ".", "0"-"9", "_" and "a"-"z", at most 20 of them: a
// typed blank becomes "_", a typed capital its small letter, and any other character
// is dropped with a beep. Text pasted, dropped or otherwise put into the field obeys
// the same rule (one beep when it lost characters), so a name can never hold a
// character that typing could not produce; what does not fit is cut from the end of
// the insertion. The description takes any text.
//
// The description is handed back as wide text: it becomes an ASN.1 string through
// EncodeDirectoryString, which keeps every character (as UTF-8 where needed), so a
// description in any script survives whatever the ANSI code page is.
#pragma once

#include "foundation/Types.h"
#include "platform/Seam.h"

#include <QDialog>

class QEvent;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QShowEvent;
class QWidget;

namespace kelvane {

constexpr int kInputIdHelpContext = 1005;
constexpr int kMaxIdNameLength = 20;

// The dialog's modal results.
constexpr int kInputIdResultOK = 1;
constexpr int kInputIdResultCancel = 2;

// Shows the New ID dialog owned by owner. On OK answers true with the name and the
// description without their leading and trailing blanks and control characters;
// Cancel, Esc and closing the window answer false and leave both untouched. The
// dialog cannot be left with OK while either is empty. An invalid language entry for
// the form raises TUnicodeException before the dialog is shown. Main thread only.
bool InputNewId(QWidget* owner, AnsiString& userName, WideString& description);

// Where the dialog's beeps go: QApplication::beep unless a test installs its own.
class IBeeper {
 public:
  virtual ~IBeeper() = default;
  virtual void Beep() = 0;
};

// Replaces the beeper while the object lives (tests).
class ScopedBeeper : public platform::TScopedReplacement<IBeeper> {
 public:
  explicit ScopedBeeper(IBeeper& beeper);
};

class TInputIdForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TInputIdForm(QWidget* owner);

  // OK closes the dialog only when FormCloseQuery allows it.
  void done(int result) override;
  // Esc and the window's close button answer Cancel.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend bool InputNewId(QWidget* owner, AnsiString& userName, WideString& description);

  // A character typed into eID, before it reaches the field: a blank becomes "_";
  // "-", ".", digits, letters and "_" pass; any other becomes 0 (dropped) with a beep.
  void eIDKeyPress(char32_t& key);
  // Whether the dialog may close with OK: not while the trimmed name or description
  // is empty (beep, and the focus moves to the empty field).
  bool FormCloseQuery();
  void bHelpClick();

  QLabel* lEdit_;
  QLineEdit* eID_;
  QLabel* lDescription_;
  QLineEdit* eDescription_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  QPushButton* bHelp_;

  bool centred_ = false;
};

}  // namespace kelvane
