/*
 * Builds the Select a Token dialog. It shows a two-column list of token names and serial texts and
 * five buttons. OK, Cancel, Edit and Refresh each close the dialog with their own modal result,
 * and Help opens a help topic without closing it. The back-end clears and adds rows, shows the
 * dialog through ShowTokenSelCrystalForm, then reads SelectedRow or SelectedSerial. serials_ runs
 * parallel to the list's top-level items, so row i maps to serials_[i], and ClearRows and AddRow
 * change both together. OK and Edit are enabled only while a row is selected.
 */
#include "tarnell/gui/TokenSelCrystal.h"

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnell {
namespace {

// The size the dialog is resized to, the width handed to SetUpReportList for the list, and the
// topic number the Help button passes to OpenHelpContext.
constexpr int kClientWidth = 470;
constexpr int kClientHeight = 199;
constexpr int kNameWidth = 180;
constexpr int kHelpContext = 1004;

// The runner a test may install through ScopedTokenSelCrystalFormRunner; ShowTokenSelCrystalForm
// falls back to exec() while Get answers nullptr.
platform::TSeam<ITokenSelCrystalFormRunner> gRunner;

}  // namespace

// Puts runner into gRunner through the scoped replacement base for as long as this object lives.
ScopedTokenSelCrystalFormRunner::ScopedTokenSelCrystalFormRunner(ITokenSelCrystalFormRunner& runner)
    : TScopedReplacement(gRunner, runner) {}

// Either path answers the value the dialog was closed with, normally one of the kTokenSelCrystal*
// results given to done().
int ShowTokenSelCrystalForm(TTokenSelCrystalForm& form) {
  ITokenSelCrystalFormRunner* runner = gRunner.Get();
  return runner != nullptr ? runner->Run(form) : form.exec();
}

TTokenSelCrystalForm::TTokenSelCrystalForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TokenSelCrystalForm"));
  setWindowTitle(QStringLiteral("Select a Token"));
  // CustomizeWindowHint drops the default decorations, so only the title, system menu and close
  // button listed here are shown.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lDisplayString_ = new QLabel(QStringLiteral("Please select a token"), this);
  lDisplayString_->setObjectName(QStringLiteral("lDisplayString"));
  // Plain text, so a prompt from SetPrompt containing markup characters is shown literally instead
  // of being read as rich text.
  lDisplayString_->setTextFormat(Qt::PlainText);
  lDisplayString_->setWordWrap(true);

  ListView_ = new QTreeWidget(this);
  ListView_->setObjectName(QStringLiteral("ListView"));
  ListView_->setColumnCount(2);
  // Column 0 holds the name and column 1 the serial text, matching the order AddRow fills them in.
  ListView_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Serial No")});
  foundation::SetUpReportList(ListView_, {kNameWidth});

  using foundation::NamedButton;
  bOK_ = NamedButton(this, "bOK", "&OK");
  bOK_->setDefault(true);
  bCancel_ = NamedButton(this, "bCancel", "Cancel");
  bEdit_ = NamedButton(this, "bEdit", "Edit");
  biKeyRefresh_ = NamedButton(this, "biKeyRefresh", "Refresh");
  bHelp_ = NamedButton(this, "bHelp", "Help");
  // Each closing button ends the modal loop with its own result, and the back-end tells them apart
  // by the value exec() answers; Help stays inside the dialog.
  connect(bOK_, &QPushButton::clicked, this, [this] { done(kTokenSelCrystalOK); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { done(kTokenSelCrystalCancel); });
  connect(bEdit_, &QPushButton::clicked, this, [this] { done(kTokenSelCrystalEdit); });
  connect(biKeyRefresh_, &QPushButton::clicked, this, [this] { done(kTokenSelCrystalRefresh); });
  connect(bHelp_, &QPushButton::clicked, this, [] { platform::OpenHelpContext(kHelpContext); });

  // Both signals recompute which buttons are enabled, so OK and Edit follow the selection however
  // it changes.
  connect(ListView_, &QTreeWidget::itemSelectionChanged, this, &TTokenSelCrystalForm::UpdateButtons);
  connect(ListView_, &QTreeWidget::itemClicked, this, &TTokenSelCrystalForm::UpdateButtons);
  // A double-click acts as OK only while OK is enabled, that is while a row is selected; otherwise
  // it does nothing.
  connect(ListView_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (bOK_->isEnabled()) bOK_->click();
  });

  auto* left = new QVBoxLayout;
  left->addWidget(lDisplayString_);
  left->addWidget(ListView_, 1);
  auto* right = new QVBoxLayout;
  for (QPushButton* button : {bOK_, bCancel_, bEdit_, biKeyRefresh_, bHelp_}) right->addWidget(button);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  resize(kClientWidth, kClientHeight);

  // At this point the list is still empty and OK is disabled, so Refresh is the control that can
  // take the focus.
  biKeyRefresh_->setFocus();  // the Refresh button is the active control at first
  // With no rows yet this disables OK and Edit.
  UpdateButtons();
}

TTokenSelCrystalForm::~TTokenSelCrystalForm() = default;

void TTokenSelCrystalForm::SetPrompt(const WideString& prompt) {
  lDisplayString_->setText(foundation::ToQString(prompt));
}

// Clearing serials_ and the list together keeps row indices in step; nothing is selected
// afterwards, so UpdateButtons disables OK and Edit.
void TTokenSelCrystalForm::ClearRows() {
  serials_.clear();
  ListView_->clear();
  UpdateButtons();
}

// No button update is needed here, since a new item starts unselected and the selection does not
// change.
void TTokenSelCrystalForm::AddRow(const WideString& name, const AnsiString& serial) {
  auto* item = new QTreeWidgetItem(ListView_);  // owned by the list
  item->setText(0, foundation::ToQString(name));
  item->setText(1, foundation::AnsiToQString(serial));
  serials_.push_back(serial);
}

// Compares whole strings exactly, e.g. rows "00A1", "00a1", "00A1" give 2 for "00A1".
int TTokenSelCrystalForm::RowsWithSerial(const AnsiString& serial) const {
  return static_cast<int>(std::count(serials_.begin(), serials_.end(), serial));
}

// Maps the first selected item to its top-level index and answers -1 unless that index lies inside
// serials_, so SelectedSerial can index it directly.
int TTokenSelCrystalForm::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = ListView_->selectedItems();
  if (selected.isEmpty()) return -1;
  const int index = ListView_->indexOfTopLevelItem(selected.first());
  return index >= 0 && index < Count() ? index : -1;
}

AnsiString TTokenSelCrystalForm::SelectedSerial() const {
  const int row = SelectedRow();
  return row >= 0 ? serials_[static_cast<size_t>(row)] : AnsiString();
}

// Escape and the title bar's close button arrive here, so they answer kTokenSelCrystalCancel (2)
// instead of QDialog's Rejected (0).
void TTokenSelCrystalForm::reject() { done(kTokenSelCrystalCancel); }

// showEvent runs on every showing; activated_ limits FormActivate to the first one, so showing the
// same form again does not centre it or change the selection.
void TTokenSelCrystalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A modal dialog becomes active as it shows: the first showing is its first activation.
  if (!activated_) {
    activated_ = true;
    FormActivate();
  }
}

// Focus moves to OK only if a row was already selected. Selecting the first row then fires
// itemSelectionChanged, which enables OK and Edit. With no rows the list takes the focus and both
// buttons stay disabled.
void TTokenSelCrystalForm::FormActivate() {
  foundation::CentreOnScreen(this);
  UpdateButtons();
  if (bOK_->isEnabled()) bOK_->setFocus();
  if (QTreeWidgetItem* first = ListView_->topLevelItem(0)) {
    ListView_->setCurrentItem(first);
    first->setSelected(true);
  } else {
    ListView_->setFocus();
  }
}

// OK and Edit both need a selected row; Cancel, Refresh and Help are never disabled.
void TTokenSelCrystalForm::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  bOK_->setEnabled(selected);
  bEdit_->setEnabled(selected);
}

}  // namespace tarnell
