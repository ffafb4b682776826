/*
 * Builds and runs the token type chooser: RunTokenTypeChoice creates the dialog over the caller's
 * typeId, adds one row per type with its id in the row's user data, and runs it modally. Every
 * close passes through done, which calls FormCloseQuery before QDialog::done so an OK result
 * copies the selected row's id into typeId. Selection changes and window activation both recompute
 * whether OK is enabled, and a double-click on the list clicks OK only while it is enabled.
 */
#include "tokens/gui/TokenTypeChoice.h"

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/QtText.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace tokens::gui {
namespace {

constexpr int kClientWidth = 391;
constexpr int kClientHeight = 138;
constexpr int kBorder = 14;
constexpr int kListHeight = 97;
constexpr int kButtonWidth = 75;
constexpr int kButtonGap = 8;

}  // namespace

bool RunTokenTypeChoice(QWidget* owner, const TInstalledTokenTypes& types, int& typeId) {
  TTokenTypeChoice form(owner, &typeId);
  for (const TInstalledTokenType& type : types) form.AddType(type);
  return form.exec() == kTokenTypeChoiceOK;
}

TTokenTypeChoice::TTokenTypeChoice(QWidget* owner, int* typeId) : QDialog(owner), typeId_(typeId) {
  setObjectName(QStringLiteral("TokenTypeChoice"));
  setWindowTitle(QStringLiteral("Select Token Type"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  ListView_ = new QTreeWidget(this);
  ListView_->setObjectName(QStringLiteral("ListView"));
  ListView_->setColumnCount(1);
  ListView_->setHeaderLabels({QStringLiteral("Please select token type to use")});
  foundation::SetUpReportList(ListView_, {});
  ListView_->header()->setSectionsClickable(false);
  ListView_->setItemsExpandable(false);
  connect(ListView_, &QTreeWidget::itemSelectionChanged, this, &TTokenTypeChoice::ListViewSelectItem);
  ListView_->viewport()->installEventFilter(this);

  bOK_ = new QPushButton(QStringLiteral("&OK"), this);
  bOK_->setObjectName(QStringLiteral("bOK"));
  bOK_->setDefault(true);
  bOK_->setEnabled(false);
  connect(bOK_, &QPushButton::clicked, this, [this] { done(kTokenTypeChoiceOK); });
  bCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  bCancel_->setObjectName(QStringLiteral("bCancel"));
  connect(bCancel_, &QPushButton::clicked, this, [this] { done(kTokenTypeChoiceCancel); });

  // Laid out by coordinates (the language file may move the components); the form
  // grows beyond its designed height only when the font needs it.
  const int buttonHeight = std::max(25, bOK_->sizeHint().height());
  // The list spans the client width less both borders: 391 - 2 * 14 = 363 pixels wide.
  ListView_->setGeometry(kBorder, kBorder, kClientWidth - 2 * kBorder, kListHeight);
  const int buttonTop = kBorder + kListHeight + kButtonGap;
  // With a 25-pixel button, buttonTop is 14 + 97 + 8 = 119 and 119 + 25 + 14 = 158, which exceeds
  // 138, so the form is 158 high.
  const int height = std::max(kClientHeight, buttonTop + buttonHeight + kBorder);
  // Buttons are placed right to left: Cancel at 391 - 14 - 75 = 302, then OK at 302 - 83 = 219.
  int x = kClientWidth - kBorder - kButtonWidth;
  for (QPushButton* button : {bCancel_, bOK_}) {
    button->setGeometry(x, buttonTop, kButtonWidth, buttonHeight);
    x -= kButtonWidth + kButtonGap;
  }
  setFixedSize(kClientWidth, height);

  ListView_->setFocus();
  foundation::ApplyLanguage(this);
}

void TTokenTypeChoice::AddType(const TInstalledTokenType& type) {
  auto* item = new QTreeWidgetItem(ListView_);
  item->setText(0, foundation::AnsiToQString(type.displayName));
  // The type id rides in the row's UserRole data so FormCloseQuery can read it back from the
  // selected item.
  item->setData(0, Qt::UserRole, type.typeId);
}

void TTokenTypeChoice::done(int result) {
  FormCloseQuery(result);
  QDialog::done(result);
}

void TTokenTypeChoice::reject() { done(kTokenTypeChoiceCancel); }

bool TTokenTypeChoice::event(QEvent* event) {
  // Centres only on the first Show, so a later re-show keeps any position the user gave the
  // window.
  if (event->type() == QEvent::Show && !centred_) {
    centred_ = true;
    foundation::CentreOnScreen(this);
  }
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

bool TTokenTypeChoice::eventFilter(QObject* watched, QEvent* event) {
  // The press that precedes a double-click has already selected the row under it.
  if (watched == ListView_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    ListViewDblClick();
    // Returning true consumes the double-click, so the tree never handles it itself.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TTokenTypeChoice::FormActivate() { ListViewSelectItem(); }

void TTokenTypeChoice::ListViewSelectItem() {
  bOK_->setEnabled(!ListView_->selectedItems().isEmpty());
}

void TTokenTypeChoice::ListViewDblClick() {
  if (bOK_->isEnabled()) bOK_->click();
}

void TTokenTypeChoice::FormCloseQuery(int result) {
  // Any result other than OK, a null target, or an empty selection leaves the caller's typeId
  // untouched.
  if (result != kTokenTypeChoiceOK || typeId_ == nullptr) return;
  const QList<QTreeWidgetItem*> selected = ListView_->selectedItems();
  if (!selected.isEmpty()) *typeId_ = selected.front()->data(0, Qt::UserRole).toInt();
}

}  // namespace tokens::gui
