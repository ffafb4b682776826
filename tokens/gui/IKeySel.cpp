#include "tokens/gui/IKeySel.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"
#include "tokens/IKeyAPI.h"
#include "tokens/TokenMessages.h"
#include "tokens/gui/IKeyEdit.h"
#include "tokens/gui/IKeyGlyphs.h"
#include "tokens/gui/IKeySpec.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tokens::gui {
namespace {

constexpr int kHelpContext = 1004;
constexpr int kNameWidth = 180;
constexpr int kMemoryWidth = 80;
// The columns of the Name, Memory and Serial No texts.
constexpr int kNameColumn = 0;
constexpr int kMemoryColumn = 1;
constexpr int kSerialColumn = 2;
// How long after showing the form the list is filled when no activation came.
constexpr int kActivationGraceMs = 1000;

// Runs its action when it goes, whichever way the scope is left.
template <class F>
class TFinally {
 public:
  explicit TFinally(F f) : f_(std::move(f)) {}
  ~TFinally() { f_(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F f_;
};

}  // namespace

bool ExecIKeySelDialog(TIKeySerial& serial, QWidget* owner, const WideString& caption,
                       const WideString& prompt) {
  TiKeySelForm form(owner);
  form.SetSerial(serial);
  // The caption is 8-bit text of the ANSI code page, as every form caption is.
  if (!caption.empty())
    form.setWindowTitle(foundation::AnsiToQString(
        foundation::WideToCodePage(caption, foundation::kCodePageAnsiAlias)));
  if (!prompt.empty()) form.SetPrompt(foundation::ToQString(prompt));
  if (form.exec() != kIKeySelOK) return false;
  serial = form.Serial();
  return true;
}

TiKeySelForm::TiKeySelForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("iKeySelForm"));
  setWindowTitle(QStringLiteral("Select iKey Token"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lDisplayString_ = new QLabel(QStringLiteral("Please select a token"), this);
  lDisplayString_->setObjectName(QStringLiteral("lDisplayString"));
  lDisplayString_->setTextFormat(Qt::PlainText);
  lDisplayString_->setWordWrap(true);

  ListView_ = new QTreeWidget(this);
  ListView_->setObjectName(QStringLiteral("ListView"));
  ListView_->setColumnCount(3);
  ListView_->setHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Memory"), QStringLiteral("Serial No")});
  foundation::SetUpReportList(ListView_, {kNameWidth, kMemoryWidth});
  ListView_->setItemsExpandable(false);
  ListView_->viewport()->installEventFilter(this);

  using foundation::NamedButton;
  bOK_ = NamedButton(this, "bOK", "&OK");
  bOK_->setDefault(true);
  bCancel_ = NamedButton(this, "bCancel", "Cancel");
  biKeyRefresh_ = NamedButton(this, "biKeyRefresh", "Refresh");
  bView_ = NamedButton(this, "bView", "View");
  bEdit_ = NamedButton(this, "bEdit", "Edit");
  bHelp_ = NamedButton(this, "bHelp", "Help");
  // Nothing can be chosen or closed until the first fill has ended.
  for (QPushButton* b : {bOK_, bCancel_, bView_, bEdit_}) b->setEnabled(false);
  SetButtonGlyph(bOK_, TIKeyGlyph::OK);
  SetButtonGlyph(bCancel_, TIKeyGlyph::Cancel);
  SetButtonGlyph(biKeyRefresh_, TIKeyGlyph::Refresh);
  SetButtonGlyph(bHelp_, TIKeyGlyph::Help);

  connect(bOK_, &QPushButton::clicked, this, [this] { done(kIKeySelOK); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { done(kIKeySelCancel); });
  connect(biKeyRefresh_, &QPushButton::clicked, this,
          [this] { foundation::RunGuarded(this, [this] { RefreshList(); }); });
  connect(bView_, &QPushButton::clicked, this, [this] {
    foundation::RunGuarded(this, [this] { ShowSpecification(); });
    foundation::RunGuarded(this, [this] { RefreshList(); });
  });
  connect(bEdit_, &QPushButton::clicked, this, [this] {
    foundation::RunGuarded(this, [this] { EditToken(); });
    foundation::RunGuarded(this, [this] { RefreshList(); });
  });
  connect(bHelp_, &QPushButton::clicked, this, [] { platform::OpenHelpContext(kHelpContext); });
  connect(ListView_, &QTreeWidget::itemClicked, this, &TiKeySelForm::PostUpdateButtons);
  connect(ListView_, &QTreeWidget::itemSelectionChanged, this, &TiKeySelForm::PostUpdateButtons);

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
  resize(586, 199);

  foundation::ApplyLanguage(this);
}

// The rows go before the entries they refer to.
TiKeySelForm::~TiKeySelForm() { ListView_->clear(); }

void TiKeySelForm::SetPrompt(const QString& prompt) { lDisplayString_->setText(prompt); }

void TiKeySelForm::done(int result) {
  // Still filling: the form stays.
  if (!bOK_->isEnabled() && !bCancel_->isEnabled()) return;
  if (result == kIKeySelOK) {
    // The buttons may not have caught up with the selection yet.
    const TIkeyInfo* entry = SelectedEntry();
    if (entry != nullptr && !entry->InUse) {
      serial_ = entry->Serial;
    } else {
      result = kIKeySelCancel;
    }
  }
  QDialog::done(result);
}

void TiKeySelForm::reject() { done(kIKeySelCancel); }

bool TiKeySelForm::event(QEvent* event) {
  // The first activation: the list is filled once the form is on screen.
  if (event->type() == QEvent::WindowActivate) PostFill();
  if (event->type() == QEvent::Show && !centred_) {
    centred_ = true;
    foundation::CentreOnScreen(this);
    // A window manager that never activates the form must not leave it unclosable.
    QTimer::singleShot(kActivationGraceMs, this, &TiKeySelForm::PostFill);
  }
  return QDialog::event(event);
}

void TiKeySelForm::PostFill() {
  if (fillPosted_) return;
  fillPosted_ = true;
  QMetaObject::invokeMethod(this, &TiKeySelForm::WMFillList, Qt::QueuedConnection);
}

bool TiKeySelForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    if (bOK_->isEnabled()) bOK_->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TiKeySelForm::WMFillList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Whatever the fill does, the form can be closed afterwards.
  TFinally after([this] {
    bCancel_->setEnabled(true);
    QApplication::restoreOverrideCursor();
  });
  foundation::RunGuarded(this, [this] {
    FillList();
    UpdateButtons();
  });
}

void TiKeySelForm::FillList() {
  // The rows refer to the entries: they go first.
  ListView_->clear();
  entries_.clear();
  int32_t status = kIKeyOk;
  const bool listed = IKeyListDevices(entries_, status);

  QTreeWidgetItem* preselected = nullptr;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TIkeyInfo& entry = *entries_[i];
    auto* item = new QTreeWidgetItem(ListView_);  // owned by the list
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    if (entry.InUse) {
      item->setText(0, foundation::ToQString(u"<" + foundation::MsgText(kMsgTokenInUse) + u">"));
      item->setText(1, QStringLiteral("???"));
      item->setText(2, QStringLiteral("???"));
      continue;
    }
    item->setText(0, foundation::AnsiToQString(entry.TokenName));
    item->setText(1, foundation::AnsiToQString(foundation::FormatMsg(
                         foundation::MsgTextA(kMsgMemoryOf), {entry.FreeMemory(), entry.MemorySize})));
    item->setText(2, foundation::AnsiToQString(IKeySerialToText(entry.Serial)));
    // A device in use has no serial number to match.
    if (preselected == nullptr && entry.Serial == serial_) preselected = item;
  }
  ShowTextsWhole();
  if (preselected != nullptr) {
    ListView_->setCurrentItem(preselected);
    preselected->setSelected(true);
    ListView_->setFocus();
  }
  if (!listed) foundation::ErrorBoxW(IKeyErrorText(status), this);
}

void TiKeySelForm::ShowTextsWhole() {
  // The room the widest text of a column needs, as the list's delegate draws it.
  const QAbstractItemView* list = ListView_;
  const auto textWidth = [list](int column) { return list->sizeHintForColumn(column); };
  QHeaderView* header = ListView_->header();
  // The Name and Memory columns widen to their widest texts (a token name takes up to
  // 32 characters); they never narrow, so the designed widths stay the least and a
  // refresh does not make the columns jump.
  for (const int column : {kNameColumn, kMemoryColumn})
    header->resizeSection(column, std::max(header->sectionSize(column), textWidth(column)));
  // The Serial No column fills the rest of the list: the list itself (and with it the
  // form) widens until the rest holds the widest serial number, as far as the screen
  // leaves room beside the list.
  int width = header->sectionSize(kNameColumn) + header->sectionSize(kMemoryColumn) +
              textWidth(kSerialColumn) + 2 * ListView_->frameWidth() +
              ListView_->verticalScrollBar()->sizeHint().width();
  if (const QScreen* screen = this->screen())
    width = std::min(width, screen->availableGeometry().width() - (frameGeometry().width() - ListView_->width()));
  if (width <= ListView_->minimumWidth()) return;
  ListView_->setMinimumWidth(width);
  // A form on screen grows to the right; it is moved back when that took it past the
  // screen's edge.
  if (layout() != nullptr) layout()->activate();
  foundation::KeepOnScreen(this);
}

const TIkeyInfo* TiKeySelForm::SelectedEntry() const {
  const QList<QTreeWidgetItem*> selected = ListView_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const qulonglong index = selected.first()->data(0, Qt::UserRole).toULongLong();
  return index < entries_.size() ? entries_[index].get() : nullptr;
}

void TiKeySelForm::UpdateButtons() {
  const TIkeyInfo* entry = SelectedEntry();
  const bool choosable = entry != nullptr && !entry->InUse;
  for (QPushButton* b : {bOK_, bEdit_, bView_}) b->setEnabled(choosable);
  if (choosable) serial_ = entry->Serial;
}

void TiKeySelForm::PostUpdateButtons() {
  QMetaObject::invokeMethod(this, &TiKeySelForm::UpdateButtons, Qt::QueuedConnection);
}

void TiKeySelForm::RefreshList() {
  FillList();
  UpdateButtons();
}

void TiKeySelForm::ShowSpecification() {
  const TIkeyInfo* entry = SelectedEntry();
  if (entry == nullptr || entry->InUse) return;
  TIkeySpecForm spec(this);
  spec.Fill(*entry);
  spec.exec();
}

void TiKeySelForm::EditToken() {
  const TIkeyInfo* entry = SelectedEntry();
  if (entry == nullptr || entry->InUse) return;
  const TIKeySerial serial = entry->Serial;  // the entries are rebuilt after the editor
  RunIKeyEditor(this, serial);
}

}  // namespace tokens::gui
