// The Select iKey Token dialog: lists the inserted iKey devices (name, free and total
// memory, serial number) once it is on screen, lets the user pick one that is not in
// use by another application, shows a device's specification (View) and opens the
// token editor (Edit). The list is filled after the form first becomes active, again
// on Refresh and after every View and Edit; until the first fill has ended the form
// cannot be closed.
#pragma once

#include "foundation/Types.h"
#include "tokens/IKeyUtil.h"

#include <QDialog>

class QEvent;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace tokens::gui {

// The dialog's modal results.
constexpr int kIKeySelOK = 1;
constexpr int kIKeySelCancel = 2;

// Shows the selection dialog owned by owner, with serial's token preselected; a
// non-empty caption replaces the form's, a non-empty prompt its prompt. OK answers
// true with serial set to the chosen token; otherwise false with serial untouched.
// Main thread only.
bool ExecIKeySelDialog(TIKeySerial& serial, QWidget* owner, const WideString& caption,
                       const WideString& prompt);

class TiKeySelForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TiKeySelForm(QWidget* owner);
  ~TiKeySelForm() override;

  // The token to preselect on entry; the chosen one on exit.
  void SetSerial(const TIKeySerial& serial) { serial_ = serial; }
  const TIKeySerial& Serial() const { return serial_; }
  void SetPrompt(const QString& prompt);

  // Refuses to close while the first fill has not ended; OK without a choosable row
  // selected ends as Cancel.
  void done(int result) override;
  void reject() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PostFill();  // once
  void WMFillList();
  void FillList();
  // Widens the Name and Memory columns and the list so that every row's texts are
  // shown whole, within the screen's room.
  void ShowTextsWhole();
  void UpdateButtons();
  void PostUpdateButtons();
  void RefreshList();
  void ShowSpecification();
  void EditToken();
  // The entry of the selected row, or nullptr.
  const TIkeyInfo* SelectedEntry() const;

  QLabel* lDisplayString_;
  QTreeWidget* ListView_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  QPushButton* biKeyRefresh_;
  QPushButton* bView_;
  QPushButton* bEdit_;
  QPushButton* bHelp_;

  TIkeyInfoList entries_;  // the rows refer to these by index
  TIKeySerial serial_{};
  bool fillPosted_ = false;
  bool centred_ = false;
};

}  // namespace tokens::gui
