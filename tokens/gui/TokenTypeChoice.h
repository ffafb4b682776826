// The token type chooser (TTokenTypeChoice, "Select Token Type"): lists the installed
// token kinds and lets the user pick one. OK is enabled only while a row is selected;
// a double-click on the list chooses the selected row at once.
#pragma once

#include "tokens/TokenTypes.h"

#include <QDialog>

class QEvent;
class QObject;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace tokens::gui {

// The dialog's modal results.
constexpr int kTokenTypeChoiceOK = 1;
constexpr int kTokenTypeChoiceCancel = 2;

// Shows the chooser owned by owner with one row per type, in list order. OK answers
// true with typeId set to the chosen row's type; Cancel, Esc and closing the window
// answer false and leave typeId untouched. An invalid language entry for the form
// raises TUnicodeException before the dialog is shown. Main thread only.
bool RunTokenTypeChoice(QWidget* owner, const TInstalledTokenTypes& types, int& typeId);

class TTokenTypeChoice final : public QDialog {
  Q_OBJECT

 public:
  // typeId receives the chosen type when the dialog closes with OK.
  TTokenTypeChoice(QWidget* owner, int* typeId);

  void AddType(const TInstalledTokenType& type);

  void done(int result) override;
  void reject() override;  // Esc and the window's close button answer Cancel

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormActivate();
  void ListViewSelectItem();
  void ListViewDblClick();
  void FormCloseQuery(int result);

  QTreeWidget* ListView_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  int* typeId_;
  bool centred_ = false;
};

}  // namespace tokens::gui
