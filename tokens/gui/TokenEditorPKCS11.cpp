#include "tokens/gui/TokenEditorPKCS11.h"

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/ChangeUserPin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tokens {
namespace {

constexpr int kHelpContext = 1002;

platform::TSeam<ITokenEditorRunner> gRunner;

}  // namespace

ScopedTokenEditorRunner::ScopedTokenEditorRunner(ITokenEditorRunner& runner)
    : TScopedReplacement(gRunner, runner) {}

int ShowTokenEditor(TTokenEditorPKCS11Form& form) {
  ITokenEditorRunner* runner = gRunner.Get();
  return runner != nullptr ? runner->Run(form) : form.exec();
}

TTokenEditorPKCS11Form::TTokenEditorPKCS11Form(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TokenEditorPKCS11Form"));
  setWindowTitle(QStringLiteral("Token Editor"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto makeLabel = [this](const char* name, const char* caption) {
    auto* label = new QLabel(QLatin1String(caption), this);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  auto makeEdit = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
  };
  using foundation::NamedButton;
  lSerialNo_ = makeLabel("lSerialNo", "Serial No");
  eSerialNo_ = makeEdit("eSerialNo");
  lTokenName_ = makeLabel("lTokenName", "Token Name");
  eTokenName_ = makeEdit("eTokenName");
  lSerialNo_->setBuddy(eSerialNo_);
  lTokenName_->setBuddy(eTokenName_);
  bChangeUserPIN_ = NamedButton(this, "bChangeUserPIN", "Change User PIN");
  bDeleteAllPrivateKeys_ = NamedButton(this, "bDeleteAllPrivateKeys", "Destroy all private keys");
  // The back-end keeps no private keys of its own to destroy: the button has nothing
  // to do and is not offered (it stays for the language file).
  bDeleteAllPrivateKeys_->hide();
  bHelp_ = NamedButton(this, "bHelp", "Help");
  bClose_ = NamedButton(this, "bClose", "Close");
  bClose_->setDefault(true);

  connect(bChangeUserPIN_, &QPushButton::clicked, this, &TTokenEditorPKCS11Form::bChangeUserPINClick);
  connect(bHelp_, &QPushButton::clicked, this, [] { platform::OpenHelpContext(kHelpContext); });
  connect(bClose_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  auto* fields = new QGridLayout;
  fields->addWidget(lSerialNo_, 0, 0);
  fields->addWidget(eSerialNo_, 0, 1);
  fields->addWidget(lTokenName_, 1, 0);
  fields->addWidget(eTokenName_, 1, 1);
  auto* actions = new QHBoxLayout;
  actions->addWidget(bChangeUserPIN_);
  actions->addWidget(bDeleteAllPrivateKeys_);
  actions->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bHelp_);
  buttons->addWidget(bClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(actions);
  layout->addStretch(1);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  foundation::ApplyLanguage(this);
}

// Close is also the cancel button: Esc and the close box answer OK.
void TTokenEditorPKCS11Form::reject() { done(QDialog::Accepted); }

void TTokenEditorPKCS11Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    foundation::CentreOnScreen(this);
    // The label is read from the token: a failure is shown, it never leaves the event.
    foundation::RunGuarded(this, [this] { FormActivate(); });
  }
}

void TTokenEditorPKCS11Form::FormActivate() {
  eSerialNo_->setText(foundation::AnsiToQString(serial_));
  WideString label;
  if (TAbstractTokenAPI* api = CurrentTokenAPI()) api->GetTokenLabel(serial_, label);
  // The label is shown as the token has it (UTF-8), not narrowed to the ANSI code page.
  eTokenName_->setText(foundation::ToQString(label));
}

void TTokenEditorPKCS11Form::bChangeUserPINClick() {
  foundation::RunGuarded(this, [this] { ChangeUserPinDialog(this, serial_); });
}

}  // namespace tokens
