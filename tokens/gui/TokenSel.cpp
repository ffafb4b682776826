/*
 * Implements the Select a Token dialog and the texts it shows for PKCS#11 slots and tokens. The
 * caller fills it with ClearSlots and AddSlot, with each row kept in rows_ at the same index as
 * its list item. It then runs the form through ShowTokenSelForm, which a test can divert with a
 * scoped runner. OK, Cancel, Refresh and Edit end the dialog with their own modal codes for the
 * caller to act on, while View opens a details dialog in place. UpdateButtons keeps OK, Edit and
 * View enabled only while a valid row is selected.
 */
#include "tokens/gui/TokenSel.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"
#include "tokens/Pkcs11Text.h"
#include "tokens/TokenMessages.h"
#include "tokens/gui/MechanismNames.h"
#include "tokens/gui/TokenDet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tokens {
namespace {

constexpr int kClientWidth = 586;
constexpr int kClientHeight = 199;
constexpr int kNameWidth = 180;
constexpr int kMemoryWidth = 110;
constexpr int kHelpContext = 1004;

// When a runner is installed through ScopedTokenSelFormRunner, ShowTokenSelForm hands the form to
// it instead of calling exec().
platform::TSeam<ITokenSelFormRunner> gRunner;

QString Text(const WideString& s) { return foundation::ToQString(s); }
QString Bytes(const AnsiString& s) { return foundation::AnsiToQString(s); }

// The minor part is printed as a plain number, so major 2 with minor 5 gives "2.5" and with minor
// 20 gives "2.20".
QString VersionText(const CK_VERSION& v) { return QStringLiteral("%1.%2").arg(v.major).arg(v.minor); }

}  // namespace

ScopedTokenSelFormRunner::ScopedTokenSelFormRunner(ITokenSelFormRunner& runner)
    : TScopedReplacement(gRunner, runner) {}

int ShowTokenSelForm(TTokenSelForm& form) {
  ITokenSelFormRunner* runner = gRunner.Get();
  return runner != nullptr ? runner->Run(form) : form.exec();
}

QString MemoryText(CK_ULONG value) {
  // The PKCS#11 marker for an unknown amount shows as "?"; any other value is grouped in
  // thousands.
  if (value == CK_UNAVAILABLE_INFORMATION) return QStringLiteral("?");
  return QString::fromStdString(foundation::UIntToStrThousands(value));
}

QString MemoryColumnText(const CK_TOKEN_INFO& info) {
  AnsiString format = foundation::MsgTextA(kMsgMemoryOf);
  // The message's %d placeholders become %s because both values are passed as texts: free memory
  // first, total second.
  foundation::StrReplaceAll("%d", "%s", format);
  // The memory texts are digits, "," and "?": the same in every code page.
  const AnsiString text = foundation::FormatMsg(format, {MemoryText(info.ulFreePublicMemory).toStdString(),
                                                         MemoryText(info.ulTotalPublicMemory).toStdString()});
  return Text(foundation::CodePageToWide(text, foundation::kMessageCodePage));
}

void FillTokenDetails(TTokenDetailsForm& form, const TTokenSelRow& row) {
  const CK_SLOT_INFO& slot = row.slotInfo;
  const CK_TOKEN_INFO& token = row.tokenInfo;
  // Rows follow a fixed order: slot fields, then token fields, then the mechanisms. Text fields
  // are converted as wide strings, while the serial and the time are converted as ANSI bytes.
  form.AddRow(QStringLiteral("Description of the slot"), Text(Pkcs11FieldText(slot.slotDescription)));
  form.AddRow(QStringLiteral("ID of the slot manufacturer"), Text(Pkcs11FieldText(slot.manufacturerID)));
  form.AddRow(QStringLiteral("Version of the slot's hardware"), VersionText(slot.hardwareVersion));
  form.AddRow(QStringLiteral("Version of the slot's firmware"), VersionText(slot.firmwareVersion));
  form.AddRow(QStringLiteral("Application-defined label of the token"), Text(TokenLabel(token)));
  form.AddRow(QStringLiteral("ID of the token manufacturer"), Text(Pkcs11FieldText(token.manufacturerID)));
  form.AddRow(QStringLiteral("Model of the token"), Text(Pkcs11FieldText(token.model)));
  form.AddRow(QStringLiteral("Serial number of the token"), Bytes(TokenSerial(token)));
  form.AddRow(QStringLiteral("Maximum length of the PIN"), QString::number(token.ulMaxPinLen));
  form.AddRow(QStringLiteral("Minimum length in bytes of the PIN"), QString::number(token.ulMinPinLen));
  form.AddRow(QStringLiteral("Total memory for public objects"), MemoryText(token.ulTotalPublicMemory));
  form.AddRow(QStringLiteral("Free memory for public objects"), MemoryText(token.ulFreePublicMemory));
  form.AddRow(QStringLiteral("Total memory for private objects"), MemoryText(token.ulTotalPrivateMemory));
  form.AddRow(QStringLiteral("Free memory for private objects"), MemoryText(token.ulFreePrivateMemory));
  form.AddRow(QStringLiteral("Version of the token's hardware"), VersionText(token.hardwareVersion));
  form.AddRow(QStringLiteral("Version of the token's firmware"), VersionText(token.firmwareVersion));
  form.AddRow(QStringLiteral("Current token's time"), Bytes(Pkcs11FieldBytes(token.utcTime)));
  form.AddRow(QStringLiteral("Available Mechanisms:"), QString());
  AnsiString name;
  // Each mechanism gets a row with an empty property below the header row, in the order of
  // row.mechanisms. name is reused because MechanismName always overwrites it.
  for (CK_MECHANISM_TYPE mechanism : row.mechanisms) {
    MechanismName(mechanism, name);
    form.AddRow(QString(), Bytes(name));
  }
}

TTokenSelForm::TTokenSelForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TokenSelForm"));
  setWindowTitle(QStringLiteral("Select a Token"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lDisplayString_ = new QLabel(QStringLiteral("Please select a token"), this);
  lDisplayString_->setObjectName(QStringLiteral("lDisplayString"));
  lDisplayString_->setTextFormat(Qt::PlainText);
  lDisplayString_->setWordWrap(true);

  ListView_ = new QTreeWidget(this);
  ListView_->setObjectName(QStringLiteral("ListView"));
  ListView_->setColumnCount(3);
  ListView_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Memory"), QStringLiteral("Serial No")});
  foundation::SetUpReportList(ListView_, {kNameWidth, kMemoryWidth});

  using foundation::NamedButton;
  bOK_ = NamedButton(this, "bOK", "&OK");
  bOK_->setDefault(true);
  bCancel_ = NamedButton(this, "bCancel", "Cancel");
  bHelp_ = NamedButton(this, "bHelp", "Help");
  biKeyRefresh_ = NamedButton(this, "biKeyRefresh", "Refresh");
  bView_ = NamedButton(this, "bView", "View");
  bEdit_ = NamedButton(this, "bEdit", "Edit");
  // These four buttons end the dialog with their own modal codes and leave refreshing and editing
  // to the caller; View, below, keeps the dialog open.
  connect(bOK_, &QPushButton::clicked, this, [this] { done(kTokenSelOK); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { done(kTokenSelCancel); });
  connect(biKeyRefresh_, &QPushButton::clicked, this, [this] { done(kTokenSelRefresh); });
  connect(bEdit_, &QPushButton::clicked, this, [this] { done(kTokenSelEdit); });
  connect(bHelp_, &QPushButton::clicked, this, [] { platform::OpenHelpContext(kHelpContext); });
  connect(bView_, &QPushButton::clicked, this, &TTokenSelForm::ViewClick);

  // Each of these signals rechecks the selection, so OK, Edit and View follow it however it
  // changes.
  connect(ListView_, &QTreeWidget::itemSelectionChanged, this, &TTokenSelForm::UpdateButtons);
  connect(ListView_, &QTreeWidget::currentItemChanged, this, &TTokenSelForm::UpdateButtons);
  connect(ListView_, &QTreeWidget::itemClicked, this, &TTokenSelForm::UpdateButtons);
  // A double-click acts as OK only while OK is enabled, that is, while a valid row is selected.
  connect(ListView_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (bOK_->isEnabled()) bOK_->click();
  });

  auto* below = new QHBoxLayout;
  below->addWidget(bView_);
  below->addWidget(bEdit_);
  below->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(lDisplayString_);
  left->addWidget(ListView_, 1);
  left->addLayout(below);
  auto* right = new QVBoxLayout;
  for (QPushButton* button : {bOK_, bCancel_, bHelp_, biKeyRefresh_}) right->addWidget(button);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  resize(kClientWidth, kClientHeight);

  // The list is still empty here, so OK, Edit and View start disabled.
  UpdateButtons();
  foundation::ApplyLanguage(this);
}

TTokenSelForm::~TTokenSelForm() = default;

void TTokenSelForm::ClearSlots() {
  // Both are cleared together, which keeps each row at the index of its list item.
  rows_.clear();
  ListView_->clear();
}

bool TTokenSelForm::AddSlot(TTokenSelRow row) {
  // Once kMaxTokenSelRows rows are held, the row is refused with false and neither list changes.
  if (rows_.size() >= static_cast<size_t>(kMaxTokenSelRows)) return false;
  auto* item = new QTreeWidgetItem(ListView_);  // owned by the list
  // The item texts are read before row is moved into rows_.
  item->setText(0, Text(TokenLabel(row.tokenInfo)));
  item->setText(1, MemoryColumnText(row.tokenInfo));
  item->setText(2, Bytes(TokenSerial(row.tokenInfo)));
  rows_.push_back(std::move(row));
  return true;
}

void TTokenSelForm::SetPrompt(const QString& prompt) { lDisplayString_->setText(prompt); }

int TTokenSelForm::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = ListView_->selectedItems();
  if (selected.isEmpty()) return -1;
  const int index = ListView_->indexOfTopLevelItem(selected.first());
  // Only the first selected item counts; an item outside the rows counted by Count() also answers
  // -1.
  return index >= 0 && index < Count() ? index : -1;
}

// Esc and the close box end the dialog as kTokenSelCancel rather than QDialog::Rejected.
void TTokenSelForm::reject() { done(kTokenSelCancel); }

void TTokenSelForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first time the form shows, the first row is selected (unless one already is).
  if (!shown_) {
    shown_ = true;
    foundation::CentreOnScreen(this);
    SelectFirstRow();
  }
}

void TTokenSelForm::SelectFirstRow() {
  // An existing selection is kept. With no rows nothing is selected, and the buttons end disabled.
  if (ListView_->selectedItems().isEmpty()) {
    if (QTreeWidgetItem* first = ListView_->topLevelItem(0)) {
      ListView_->setCurrentItem(first);
      first->setSelected(true);
    }
  }
  UpdateButtons();
}

// This only hides the button; UpdateButtons still sets its enabled state.
void TTokenSelForm::HideEditButton() { bEdit_->hide(); }

void TTokenSelForm::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  bOK_->setEnabled(selected);
  bEdit_->setEnabled(selected);
  bView_->setEnabled(selected);
}

void TTokenSelForm::ViewClick() {
  const int index = SelectedRow();
  if (index < 0) return;
  // RunGuarded runs the lambda at once, so capturing index by reference holds. Each click makes a
  // new details form and shows it modally.
  foundation::RunGuarded(this, [&] {
    // Owned by this form: hidden when closed, freed with it.
    auto* details = new TTokenDetailsForm(this);
    FillTokenDetails(*details, rows_[static_cast<size_t>(index)]);
    details->exec();
  });
}

}  // namespace tokens
