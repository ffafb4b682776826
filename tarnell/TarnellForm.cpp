#include "tarnell/TarnellForm.h"

#include "foundation/Messages.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/QtText.h"
#include "tarnell/TarnellTokenTypes.h"
#include "tokens/TokenAPI.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/ChangeUserPin.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tarnell {

TTarnellForm::TTarnellForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TarnellForm"));
  setWindowTitle(QStringLiteral("Tarnell"));

  auto makeLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  };
  lKind_ = makeLabel("lKind");
  lSerial_ = makeLabel("lSerial");
  lLabel_ = makeLabel("lLabel");
  lError_ = makeLabel("lError");
  lError_->setWordWrap(true);

  using foundation::NamedButton;
  bChooseKind_ = NamedButton(this, "bChooseKind", "Choose Kind...");
  bSelectToken_ = NamedButton(this, "bSelectToken", "Select Token...");
  bChangePin_ = NamedButton(this, "bChangePin", "Change PIN...");
  bTokenEditor_ = NamedButton(this, "bTokenEditor", "Token Editor...");
  bClose_ = NamedButton(this, "bClose", "Close");

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Token kind:"), lKind_);
  fields->addRow(QStringLiteral("Serial number:"), lSerial_);
  fields->addRow(QStringLiteral("Label:"), lLabel_);
  fields->addRow(QStringLiteral("Last error:"), lError_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {bChooseKind_, bSelectToken_, bChangePin_, bTokenEditor_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(bClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  auto guarded = [this](void (TTarnellForm::*action)()) {
    return [this, action] {
      foundation::RunGuarded(this, [&] { (this->*action)(); });
      foundation::RunGuarded(this, [this] { UpdateView(); });
    };
  };
  connect(bChooseKind_, &QPushButton::clicked, this, guarded(&TTarnellForm::ChooseKindClick));
  connect(bSelectToken_, &QPushButton::clicked, this, guarded(&TTarnellForm::SelectTokenClick));
  connect(bChangePin_, &QPushButton::clicked, this, guarded(&TTarnellForm::ChangePinClick));
  connect(bTokenEditor_, &QPushButton::clicked, this, guarded(&TTarnellForm::TokenEditorClick));
  connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
  UpdateView();
}

void TTarnellForm::ChooseKindClick() {
  int typeId = tokens::kTokenTypeNone;
  ChooseTokenType(this, typeId);  // its exceptions end the action
  // The previous back-end and the token it had selected go first.
  serial_.clear();
  CreateTokenAPI(typeId);
}

void TTarnellForm::SelectTokenClick() {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  if (api == nullptr) return;
  if (!api->SelectToken(this, {}, {})) return;  // cancelled, or the back-end said why
  api->GetSerialNumber(serial_);
}

void TTarnellForm::ChangePinClick() {
  if (tokens::CurrentTokenAPI() == nullptr || serial_.empty()) return;
  tokens::ChangeUserPinDialog(this, serial_);
}

void TTarnellForm::TokenEditorClick() {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  if (api == nullptr || serial_.empty()) return;
  std::unique_ptr<QObject> object;
  api->OpenTokenEditor(this, serial_, object);
}

void TTarnellForm::UpdateView() {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  const bool selected = api != nullptr && !serial_.empty();
  lKind_->setText(api ? foundation::AnsiToQString(api->GetDisplayName()) : QString());
  lSerial_->setText(selected ? foundation::AnsiToQString(serial_) : QString());
  WideString label;
  if (selected) api->GetTokenLabel(serial_, label);
  lLabel_->setText(foundation::ToQString(label));
  WideString error;
  if (api && api->LastErrorCode() != 0) api->ErrorText(api->LastErrorCode(), error);
  lError_->setText(foundation::ToQString(error));

  bSelectToken_->setEnabled(api != nullptr);
  bChangePin_->setEnabled(selected);
  // Every kind but Avtor has a token editor.
  bTokenEditor_->setEnabled(selected && api->GetTokenType() != tokens::kTokenTypeAvtor);
}

int RunTarnell(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarnell"));
  foundation::SetDefaultMessages();  // the built-in texts: Tarnell reads no language file
  TTarnellForm form;
  form.show();
  return QApplication::exec();
}

}  // namespace tarnell
