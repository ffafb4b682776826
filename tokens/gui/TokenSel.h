// The Select a Token dialog: lists every slot that holds a token (label, free and
// total public memory, serial number) and answers which one the user chose. The
// PKCS#11 back-ends fill its rows from their library before showing it and act on its
// modal result; View shows the details of the selected row.
#pragma once

#include "platform/Seam.h"

#include <QDialog>

#include <p11-kit/pkcs11.h>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tokens {

// The modal results of the selection dialog.
constexpr int kTokenSelOK = 1;
constexpr int kTokenSelCancel = 2;
constexpr int kTokenSelEdit = 6;
constexpr int kTokenSelRefresh = 7;

// The most rows the dialog takes.
constexpr int kMaxTokenSelRows = 256;

// One row: a slot holding a token, with what the library reported about both.
struct TTokenSelRow {
  CK_SLOT_ID slotId = 0;
  CK_SLOT_INFO slotInfo{};
  CK_TOKEN_INFO tokenInfo{};
  std::vector<CK_MECHANISM_TYPE> mechanisms;
};

class TTokenSelForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TTokenSelForm(QWidget* owner);
  ~TTokenSelForm() override;

  // Forgets every row.
  void ClearSlots();
  // Appends a row (and its line in the list: label, memory, serial number); false
  // (and nothing added) when the dialog already has kMaxTokenSelRows rows.
  bool AddSlot(TTokenSelRow row);
  int Count() const { return static_cast<int>(rows_.size()); }
  const TTokenSelRow& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }

  // The prompt above the list.
  void SetPrompt(const QString& prompt);
  // Takes the Edit button away, for a back-end without a token editor.
  void HideEditButton();

  // The index of the selected row, or -1.
  int SelectedRow() const;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SelectFirstRow();
  void UpdateButtons();
  void ViewClick();

  QLabel* lDisplayString_;
  QTreeWidget* ListView_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  QPushButton* bHelp_;
  QPushButton* biKeyRefresh_;
  QPushButton* bView_;
  QPushButton* bEdit_;

  std::vector<TTokenSelRow> rows_;
  bool shown_ = false;
};

// Shows a filled selection dialog modally and answers its modal result: the dialog's
// own exec() unless a test installs a runner. Main thread only.
class ITokenSelFormRunner {
 public:
  virtual ~ITokenSelFormRunner() = default;
  virtual int Run(TTokenSelForm& form) = 0;
};

int ShowTokenSelForm(TTokenSelForm& form);

class ScopedTokenSelFormRunner : public platform::TScopedReplacement<ITokenSelFormRunner> {
 public:
  explicit ScopedTokenSelFormRunner(ITokenSelFormRunner& runner);
};

// The text of a memory size: "?" when the library does not know it, else the decimal
// value with "," between groups of three digits.
QString MemoryText(CK_ULONG value);

// The Memory column of a row: the free and the total public memory, as message 52
// ("%d of %d") says.
QString MemoryColumnText(const CK_TOKEN_INFO& info);

// Fills a details dialog with the 18 properties of a row and its mechanisms.
class TTokenDetailsForm;
void FillTokenDetails(TTokenDetailsForm& form, const TTokenSelRow& row);

}  // namespace tokens
