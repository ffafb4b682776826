// The Token Details dialog: one slot's and token's properties and the names of the
// mechanisms the token supports, as a read-only two-column list. The selection
// dialog fills and shows it (View).
#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace tokens {

class TTokenDetailsForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TTokenDetailsForm(QWidget* owner);

  // Appends a row: property and value, both shown trimmed.
  void AddRow(const QString& property, const QString& value);
  QTreeWidget* List() const { return lv_; }

 private:
  QTreeWidget* lv_;
  QPushButton* bOK_;
};

}  // namespace tokens
