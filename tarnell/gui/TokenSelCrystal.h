// The Select a Token dialog of the Crystal-1 back-ends: lists the devices the library
// walks (name and serial number) and answers which one the user chose. The back-end
// fills its rows before showing it and acts on its modal result.
#pragma once

#include "foundation/Types.h"
#include "platform/Seam.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tarnell {

// The modal results of the dialog.
constexpr int kTokenSelCrystalOK = 1;
constexpr int kTokenSelCrystalCancel = 2;
constexpr int kTokenSelCrystalEdit = 6;
constexpr int kTokenSelCrystalRefresh = 7;

class TTokenSelCrystalForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TTokenSelCrystalForm(QWidget* owner);
  ~TTokenSelCrystalForm() override;

  // The prompt above the list.
  void SetPrompt(const WideString& prompt);
  // Forgets every row.
  void ClearRows();
  // Appends a row: the token's name for display and its serial number text.
  void AddRow(const WideString& name, const AnsiString& serial);
  int Count() const { return static_cast<int>(serials_.size()); }
  // How many rows show this serial number text (compared byte for byte).
  int RowsWithSerial(const AnsiString& serial) const;

  // The index of the selected row, or -1; its serial number text (empty without one).
  int SelectedRow() const;
  AnsiString SelectedSerial() const;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateButtons();
  void FormActivate();

  QLabel* lDisplayString_;
  QTreeWidget* ListView_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  QPushButton* bEdit_;
  QPushButton* biKeyRefresh_;
  QPushButton* bHelp_;

  std::vector<AnsiString> serials_;
  bool activated_ = false;
};

// Shows a filled dialog modally and answers its modal result: its own exec() unless a
// test installs a runner. Main thread only.
class ITokenSelCrystalFormRunner {
 public:
  virtual ~ITokenSelCrystalFormRunner() = default;
  virtual int Run(TTokenSelCrystalForm& form) = 0;
};

int ShowTokenSelCrystalForm(TTokenSelCrystalForm& form);

class ScopedTokenSelCrystalFormRunner : public platform::TScopedReplacement<ITokenSelCrystalFormRunner> {
 public:
  explicit ScopedTokenSelCrystalFormRunner(ITokenSelCrystalFormRunner& runner);
};

}  // namespace tarnell
