/*
 * Builds the Token Details dialog: a two-column report list above a right-aligned OK button, sized
 * to a fixed client area. Callers append rows with AddRow before showing it, and OK ends the
 * dialog as Accepted.
 */
#include "tokens/gui/TokenDet.h"

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LanguageForms.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tokens {
namespace {

constexpr int kClientWidth = 612;
constexpr int kClientHeight = 373;
// The widths of the Property and Value columns, handed to SetUpReportList in column order.
constexpr int kPropertyWidth = 200;
constexpr int kValueWidth = 389;

}  // namespace

TTokenDetailsForm::TTokenDetailsForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TokenDetailsForm"));
  setWindowTitle(QStringLiteral("Token Details"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lv_ = new QTreeWidget(this);
  lv_->setObjectName(QStringLiteral("lv"));
  lv_->setColumnCount(2);
  lv_->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  foundation::SetUpReportList(lv_, {kPropertyWidth, kValueWidth});

  bOK_ = new QPushButton(QStringLiteral("&OK"), this);
  bOK_->setObjectName(QStringLiteral("bOK"));
  bOK_->setDefault(true);
  connect(bOK_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bOK_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lv_, 1);
  layout->addLayout(buttons);
  resize(kClientWidth, kClientHeight);

  // Comes last, once every widget exists and has its object name.
  foundation::ApplyLanguage(this);
}

void TTokenDetailsForm::AddRow(const QString& property, const QString& value) {
  // Each item goes after the existing ones, so rows appear in the order AddRow is called.
  auto* item = new QTreeWidgetItem(lv_);  // owned by the list
  item->setText(0, property.trimmed());
  item->setText(1, value.trimmed());
}

}  // namespace tokens
