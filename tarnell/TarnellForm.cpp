#include "tarnell/TarnellForm.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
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
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace tarnell {
namespace {

// Texts of the back-ends break lines with CR LF; a label breaks them at LF.
QString DisplayText(const WideString& text) {
  QString shown = foundation::ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

}  // namespace

TTarnellForm::TTarnellForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TarnellForm"));
  setWindowTitle(QStringLiteral("Tarnell"));

  auto makeLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    // Token names and error texts are shown as they are (never as markup) and whole.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  };
  lKind_ = makeLabel("lKind");
  lSerial_ = makeLabel("lSerial");
  lLabel_ = makeLabel("lLabel");
  lError_ = makeLabel("lError");
  lStatus_ = makeLabel("lStatus");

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
  fields->addRow(lStatus_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {bChooseKind_, bSelectToken_, bChangePin_, bTokenEditor_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(bClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  auto action = [this](void (TTarnellForm::*handler)()) { return [this, handler] { RunAction(handler); }; };
  connect(bChooseKind_, &QPushButton::clicked, this, action(&TTarnellForm::ChooseKindClick));
  connect(bSelectToken_, &QPushButton::clicked, this, action(&TTarnellForm::SelectTokenClick));
  connect(bChangePin_, &QPushButton::clicked, this, action(&TTarnellForm::ChangePinClick));
  connect(bTokenEditor_, &QPushButton::clicked, this, action(&TTarnellForm::TokenEditorClick));
  connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
  UpdateView();
}

void TTarnellForm::RunAction(void (TTarnellForm::*handler)()) {
  // The window shows what this action did, never what an earlier one left: the
  // back-ends keep their last failure code across successes.
  lastError_.clear();
  status_.clear();
  foundation::RunGuarded(this, [&] {
    try {
      (this->*handler)();
    } catch (const foundation::EAbort&) {
      throw;  // cancelled: nothing to show
    } catch (const foundation::TUnicodeException& e) {
      // The guard shows it in a box; the window keeps it as the action's outcome.
      lastError_ = foundation::FailureTextIfBlank(e.WideMessage().empty() ? foundation::AnsiToWide(e.what())
                                                                          : e.WideMessage());
      throw;
    } catch (const std::exception& e) {
      lastError_ = foundation::FailureTextIfBlank(foundation::AnsiToWide(e.what()));
      throw;
    }
  });
  foundation::RunGuarded(this, [this] { UpdateView(); });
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
  // False: cancelled, or the back-end has said why in its own box.
  if (!api->SelectToken(this, {}, {})) return;
  api->GetSerialNumber(serial_);
}

void TTarnellForm::ChangePinClick() {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  if (api == nullptr || serial_.empty()) return;
  switch (tokens::ChangeUserPinDialog(this, serial_)) {
    case tokens::TPinChangeResult::Changed:
      status_ = QStringLiteral("The user PIN was changed.");
      break;
    case tokens::TPinChangeResult::Failed: {
      WideString text;  // the text of the box just shown
      api->ErrorText(api->LastErrorCode(), text);
      lastError_ = foundation::FailureTextIfBlank(text);
      break;
    }
    case tokens::TPinChangeResult::Cancelled:
      break;
  }
}

void TTarnellForm::TokenEditorClick() {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  if (api == nullptr || serial_.empty()) return;
  std::unique_ptr<QObject> object;
  api->OpenTokenEditor(this, serial_, object);  // the editor reports in its own boxes
}

void TTarnellForm::UpdateView() {
  tokens::TAbstractTokenAPI* api = tokens::CurrentTokenAPI();
  const bool selected = api != nullptr && !serial_.empty();
  lKind_->setText(api ? foundation::AnsiToQString(api->GetDisplayName()) : QString());
  lSerial_->setText(selected ? foundation::AnsiToQString(serial_) : QString());
  WideString label;
  if (selected) api->GetTokenLabel(serial_, label);
  lLabel_->setText(DisplayText(label));
  lError_->setText(DisplayText(lastError_));
  lStatus_->setText(status_);
  lStatus_->setVisible(!status_.isEmpty());

  bSelectToken_->setEnabled(api != nullptr);
  const int kind = api != nullptr ? api->GetTokenType() : tokens::kTokenTypeNone;
  // The iKey back-end has no PIN change of its own (its token editor changes the PIN
  // through the iKey library), as the Avtor back-end has no token editor.
  bChangePin_->setEnabled(selected && kind != tokens::kTokenTypeIKey1000);
  bTokenEditor_->setEnabled(selected && kind != tokens::kTokenTypeAvtor);
  FitToTexts();
}

void TTarnellForm::FitToTexts() {
  if (!isVisible()) return;  // the first show gives the window the size of its contents
  QLayout* fit = layout();
  fit->activate();
  const QSize before = sizeBeforeGrowth_.isValid() ? sizeBeforeGrowth_ : size();
  const QSize least = fit->totalMinimumSize();
  const int fitWidth = std::max(before.width(), least.width());
  const int textHeight = fit->hasHeightForWidth() ? fit->totalHeightForWidth(fitWidth) : 0;
  const QSize target(fitWidth, std::max({before.height(), least.height(), textHeight}));
  sizeBeforeGrowth_ = target == before ? QSize() : before;
  fittedWidth_ = fitWidth;
  // Nor may the user make the window too short for its texts at this width.
  setMinimumHeight(std::max(least.height(), textHeight));
  if (target != size()) resize(target);
}

void TTarnellForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int newWidth = event->size().width();
  if (fittedWidth_ == 0 || newWidth == fittedWidth_) return;
  // The user changed the width: the texts wrap anew, and that width is the window's own.
  if (sizeBeforeGrowth_.isValid()) sizeBeforeGrowth_.setWidth(newWidth);
  fittedWidth_ = newWidth;
  QMetaObject::invokeMethod(this, [this] { FitToTexts(); }, Qt::QueuedConnection);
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
