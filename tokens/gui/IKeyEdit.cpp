/*
 * Builds the iKey editor dialog and routes its four action buttons. The three PIN actions share
 * one path. A TPinAction constant holds the dialog texts, help context, new-PIN limit and token
 * call. RunPinAction hands that constant to AskAndRun, which collects the PINs, calls the token
 * and wipes the PINs. ShowOutcome then reports the result, and ShowTokenName rereads the name
 * through CurrentTokenAPI. Setting the name follows the same order written out by hand, with the
 * SO PIN. The first show queues FormActivate, so the serial and name are filled after the dialog
 * is visible.
 */
#include "tokens/gui/IKeyEdit.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/Utils.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "foundation/gui/RichEdit.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "platform/HelpService.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyPinPrompt.h"
#include "tokens/TokenMessages.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/IKeyGlyphs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tokens::gui {

// One PIN action: the current PIN (or SO PIN), then the new PIN chosen twice, then the
// token operation.
struct TPinAction {
  // These are message ids, turned into text by MsgText when the dialogs open; caption titles both
  // dialogs of the action.
  uint8_t caption;
  uint8_t currentTitle;
  int help;
  // The longest new PIN the set dialog accepts is 12 for the user PIN and 31 for the SO PIN. The
  // current PIN prompt always uses kCurrentPinLimit instead.
  int newLimit;
  uint8_t newTitle;
  // The token call reports its result code through status and, through notReset, whether only the
  // ending reset failed. The PIN views point into buffers that AskAndRun clears after the call
  // returns.
  void (*operation)(std::string_view current, std::string_view fresh, const TIKeySerial& serial,
                    int32_t& status, bool* notReset);
  const char* done;  // what the operation did, for a box when only its ending reset failed
};

namespace {

// This help context belongs to the editor's own Help button; the ids below go to each action's
// dialogs.
constexpr int kHelpContext = 1002;
constexpr int kSetNameHelp = 1012;
constexpr int kChangeUserPinHelp = 1007;
constexpr int kUnblockHelp = 1008;
constexpr int kChangeSoPinHelp = 1009;
// Every current-PIN and SO-PIN prompt accepts up to 255 characters; only the new PIN's limit
// differs from action to action.
constexpr int kCurrentPinLimit = 255;
constexpr int kUserPinLimit = 12;
constexpr int kSoPinLimit = 31;
// The longest name taken from the input box, and the length from which it is warned
// about (the token keeps 32 bytes).
constexpr size_t kMaxNameInput = 255;
constexpr size_t kWarnNameLength = 32;


using foundation::MsgText;


constexpr TPinAction kChangeUserPin = {kMsgChangeUserPin, kMsgEnterUserPin, kChangeUserPinHelp,
                                       kUserPinLimit, kMsgNewUserPin, &IKeyChangeUserPin,
                                       "The user PIN was changed"};
// Unblocking differs from changing the user PIN only in asking for the SO PIN as the current PIN.
// Both set a new user PIN of at most 12 characters.
constexpr TPinAction kUnblockUserPin = {kMsgUnblockUserPin, kMsgEnterSoPin, kUnblockHelp,
                                        kUserPinLimit, kMsgNewUserPin, &IKeyUnblockUserPin,
                                        "The user PIN was unblocked"};
constexpr TPinAction kChangeSoPin = {kMsgChangeSoPin, kMsgEnterSoPin, kChangeSoPinHelp, kSoPinLimit,
                                     kMsgNewSoPin, &IKeyChangeSoPin,
                                     "The Security Officer PIN was changed"};
// This is the done text for the name action, which does not go through a TPinAction.
constexpr char kNameSetText[] = "The token name was set";

// Shows how an action that reached the token ended: nothing for a success; for a
// change done whose ending reset failed, what was done and that the token is to be
// pulled out; for any other failure its code's text.
void ShowOutcome(QWidget* owner, int32_t status, bool notReset, const char* done) {
  // notReset is checked first: when it is set, the change happened. The status then goes with the
  // done text to IKeyShowNotReset instead of into an error box.
  if (notReset) {
    IKeyShowNotReset(done, status, owner);
  } else if (status != kIKeyOk) {
    foundation::ErrorBoxW(IKeyErrorText(status), owner);
  }
}

// Asks for both PINs and runs the operation. Both buffers are wiped on every path.
// Answers true when both dialogs were confirmed (the token was asked); status and
// notReset are then the operation's.
bool AskAndRun(QWidget* owner, const TPinAction& action, const TIKeySerial& serial,
               int32_t& status, bool& notReset) {
  // A cancelled dialog returns early without calling the operation, leaving status and notReset as
  // the caller set them.
  foundation::TShortString current, fresh;
  if (!foundation::ExecEnterPasswordDlg(MsgText(action.caption), MsgText(action.currentTitle),
                                        current, kCurrentPinLimit, {}, nullptr, owner, action.help,
                                        0))
    return false;
  if (!foundation::ExecSetPasswordDlg(MsgText(action.caption), MsgText(kMsgPin),
                                      MsgText(kMsgConfirmPin), "", fresh, action.newLimit,
                                      MsgText(action.newTitle), owner, action.help, 0))
    return false;
  action.operation(current.View(), fresh.View(), serial, status, &notReset);
  // The buffers are wiped right after the token call; on the cancel paths they are wiped when they
  // leave scope.
  current.Clear();
  fresh.Clear();
  return true;
}

}  // namespace

void RunIKeyEditor(QWidget* owner, const TIKeySerial& serial) {
  // The result of exec is ignored: every way of closing answers Accepted.
  TiKeyEditorForm form(owner);
  form.SetSerial(serial);
  form.exec();
}

TiKeyEditorForm::TiKeyEditorForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("iKeyEditorForm"));
  setWindowTitle(QStringLiteral("iKey Editor"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  // A TRichEdit is held through a QLineEdit pointer. It is read-only and frameless, so the name
  // and serial read like labels.
  auto* tokenName = new foundation::TRichEdit(this);
  eTokenName_ = tokenName;
  eTokenName_->setObjectName(QStringLiteral("eTokenName"));
  eTokenName_->setReadOnly(true);
  eTokenName_->setFrame(false);
  eSerialNo_ = new QLineEdit(this);
  eSerialNo_->setObjectName(QStringLiteral("eSerialNo"));
  eSerialNo_->setReadOnly(true);
  eSerialNo_->setFrame(false);
  // Each label is the buddy of its field, so the label's mnemonic moves focus to that field.
  auto makeLabel = [this](const char* name, const char* caption, QWidget* buddy) {
    auto* label = new QLabel(QLatin1String(caption), this);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
  };
  using foundation::NamedButton;
  gbUserOptions_ = new QGroupBox(QStringLiteral("User Options"), this);
  gbUserOptions_->setObjectName(QStringLiteral("gbUserOptions"));
  bChangeUserPIN_ = NamedButton(gbUserOptions_, "bChangeUserPIN", "Change User PIN");
  gbSecurityOfficerOptions_ = new QGroupBox(QStringLiteral("Security Officer Options"), this);
  gbSecurityOfficerOptions_->setObjectName(QStringLiteral("gbSecurityOfficerOptions"));
  bSetName_ = NamedButton(gbSecurityOfficerOptions_, "bSetName", "Set Token Name");
  bChangeSOPIN_ = NamedButton(gbSecurityOfficerOptions_, "bChangeSOPIN", "Change Security Officer PIN");
  bUnblockUserPIN_ = NamedButton(gbSecurityOfficerOptions_, "bUnblockUserPIN", "Unblock User PIN");
  bClose_ = NamedButton(this, "bClose", "Close");
  bClose_->setDefault(true);
  bHelp_ = NamedButton(this, "bHelp", "Help");
  SetButtonGlyph(bClose_, TIKeyGlyph::OK);
  SetButtonGlyph(bHelp_, TIKeyGlyph::Help);

  // Wraps a member handler so that it runs inside RunGuarded with this form as owner, rather than
  // being called directly from the signal.
  auto guarded = [this](void (TiKeyEditorForm::*handler)()) {
    return [this, handler] { foundation::RunGuarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(bSetName_, &QPushButton::clicked, this, guarded(&TiKeyEditorForm::bSetNameClick));
  connect(bChangeUserPIN_, &QPushButton::clicked, this,
          guarded(&TiKeyEditorForm::bChangeUserPINClick));
  connect(bUnblockUserPIN_, &QPushButton::clicked, this,
          guarded(&TiKeyEditorForm::bUnblockUserPINClick));
  connect(bChangeSOPIN_, &QPushButton::clicked, this, guarded(&TiKeyEditorForm::bChangeSOPINClick));
  // Close answers Accepted, just as Esc and the close box do through reject.
  connect(bClose_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(bHelp_, &QPushButton::clicked, this, [] { platform::OpenHelpContext(kHelpContext); });

  auto* fields = new QFormLayout;
  fields->addRow(makeLabel("lTokenName", "Token Name", eTokenName_), eTokenName_);
  fields->addRow(makeLabel("lSerialNo", "Serial No", eSerialNo_), eSerialNo_);
  auto* user = new QVBoxLayout(gbUserOptions_);
  user->addWidget(bChangeUserPIN_);
  auto* so = new QVBoxLayout(gbSecurityOfficerOptions_);
  for (QPushButton* b : {bSetName_, bChangeSOPIN_, bUnblockUserPIN_}) so->addWidget(b);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bClose_);
  buttons->addWidget(bHelp_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(gbUserOptions_);
  layout->addWidget(gbSecurityOfficerOptions_);
  layout->addLayout(buttons);
  setMinimumWidth(380);

  foundation::ApplyLanguage(this);
}

void TiKeyEditorForm::reject() { done(QDialog::Accepted); }

void TiKeyEditorForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once: reading the name asks for the PIN, and that prompt activates the editor
  // again when it closes.
  if (!shown_) {
    shown_ = true;
    foundation::CentreOnScreen(this);
    // Queued so that the name read, which prompts for the PIN, runs after showEvent has returned
    // and the dialog is on screen.
    QMetaObject::invokeMethod(
        this, [this] { foundation::RunGuarded(this, [this] { FormActivate(); }); },
        Qt::QueuedConnection);
  }
}

void TiKeyEditorForm::FormActivate() {
  eSerialNo_->setText(foundation::AnsiToQString(IKeySerialToText(serial_)));
  ShowTokenName();
}

void TiKeyEditorForm::ShowTokenName() {
  TAbstractTokenAPI* api = CurrentTokenAPI();
  if (api == nullptr) return;
  WideString name, error;
  // ready, x, y and z are outputs that the editor never reads; only name and error are used.
  bool ready = false, x = false, y = false, z = false;
  // The token is looked up by its serial's text. The error text becomes the name field's tooltip.
  api->EnumerateIds(this, nullptr, 0, IKeySerialToText(serial_), name, error, ready, x, y, z);
  eTokenName_->setText(foundation::AnsiToQString(foundation::WideToAnsi(name)));
  eTokenName_->setToolTip(foundation::AnsiToQString(foundation::WideToAnsi(error)));
}

void TiKeyEditorForm::bSetNameClick() {
  foundation::TShortString input;
  // Cancel ends the action: nothing is asked or written.
  if (!foundation::ExecInputTextDlg(this, MsgText(kMsgSetTokenName), MsgText(kMsgEnterTokenName),
                                    input, static_cast<int>(kMaxNameInput), 0))
    return;
  // Trimmed before the length checks, so surrounding spaces do not count towards the warning.
  AnsiString name = foundation::Trim(AnsiString(input.View()));
  input.Clear();
  // The name is cut to 255 characters should the input ever come back longer than the dialog's
  // limit.
  if (name.size() > kMaxNameInput) name.resize(kMaxNameInput);
  // This is only a warning: a name of 32 characters or more still goes to the token, and the
  // message names 31 as the limit. For example, a 40-character name shows the warning, then the SO
  // PIN prompt.
  if (name.size() >= kWarnNameLength)
    foundation::ErrorBoxA(foundation::FormatMsg(foundation::MsgTextA(kMsgNameTooLong),
                                                {static_cast<int>(kWarnNameLength) - 1}),
                          this);
  foundation::TShortString soPin;
  // Cancelling here also ends the action without writing anything, even after the warning was
  // shown.
  if (!foundation::ExecEnterPasswordDlg(MsgText(kMsgSetTokenName), MsgText(kMsgEnterSoPin), soPin,
                                        kCurrentPinLimit, {}, nullptr, this, kSetNameHelp, 0))
    return;
  // status starts as kIKeyOk, so ShowOutcome shows nothing unless the call reports a failure.
  int32_t status = kIKeyOk;
  bool notReset = false;
  IKeySetTokenName(name, soPin.View(), serial_, status, &notReset);
  soPin.Clear();
  ShowOutcome(this, status, notReset, kNameSetText);
  // The name is read again after success or failure, so the field shows what the token now holds.
  ShowTokenName();
}

void TiKeyEditorForm::RunPinAction(const TPinAction& action) {
  int32_t status = kIKeyOk;
  bool notReset = false;
  if (!AskAndRun(this, action, serial_, status, notReset)) return;  // cancelled: nothing happened
  ShowOutcome(this, status, notReset, action.done);
  // The name is read again after any action that reached the token, whatever its outcome.
  ShowTokenName();
}

// The three buttons differ only in the TPinAction constant they pass.
void TiKeyEditorForm::bChangeUserPINClick() { RunPinAction(kChangeUserPin); }
void TiKeyEditorForm::bUnblockUserPINClick() { RunPinAction(kUnblockUserPin); }
void TiKeyEditorForm::bChangeSOPINClick() { RunPinAction(kChangeSoPin); }

}  // namespace tokens::gui
