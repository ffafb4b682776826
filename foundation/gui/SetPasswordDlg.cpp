/*
 * Builds and runs the Set Password dialog. ExecSetPasswordDlg packs its arguments into
 * TExecGetSetPDlgParams and passes them to the module's sync object, whose DoSync uses a test's
 * runner when one is installed, else RunSetPasswordDlg. RunSetPasswordDlg fills a fresh
 * TSetPasswordDlg through friend access, then removes or sizes the title band and runs it modally.
 * done() checks the two entries before storing the first into the caller's result, and both edits
 * are cleared on every close and again on destruction.
 */
#include "foundation/gui/SetPasswordDlg.h"

#include "foundation/Messages.h"
#include "foundation/gui/AbstractSyncClass.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/KbdIndicator.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "platform/CodePages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace foundation {
namespace {

// Pixel sizes of the fixed layout; kTopHeight and kBottomHeight are only the bands' minimum
// heights, each grown when its contents need more.
constexpr int kFormWidth = 343;
constexpr int kTopHeight = 26;
constexpr int kBottomHeight = 120;
constexpr int kTitleWidth = 289;
constexpr int kLabelWidth = 130;
constexpr int kEditLeft = 146;
constexpr int kButtonWidth = 75;

// An entry that the ANSI code page cannot hold. Kept out of the numbered table, whose
// numbers a language file replaces; %d is the code page.
constexpr char16_t kEntryOutsideCodePage[] =
    u"The password contains characters that cannot be represented in the current code page (%d).";

// The dialog module's dispatcher: runs the dialog on the main thread for callers on
// any thread; 1 when the entry was accepted, else 0.
class TSyncClassFSetPsw final : public TAbstractSyncClass<TExecGetSetPDlgParams> {
 protected:
  int DoSync(TExecGetSetPDlgParams& params) override;
};

// ScopedSetPasswordDlgRunner hands its runner to this seam; DoSync asks it on every call and falls
// back to RunSetPasswordDlg when it gives null.
platform::TSeam<ISetPasswordDlgRunner> gRunner;  // a test's runner
TSyncClassFSetPsw gSyncClassFSetPsw;

int TSyncClassFSetPsw::DoSync(TExecGetSetPDlgParams& params) {
  ISetPasswordDlgRunner* runner = gRunner.Get();
  return (runner != nullptr ? runner->Run(params) : RunSetPasswordDlg(params)) ? 1 : 0;
}

}  // namespace

ScopedSetPasswordDlgRunner::ScopedSetPasswordDlgRunner(ISetPasswordDlgRunner& runner)
    : TScopedReplacement(gRunner, runner) {}

bool ExecSetPasswordDlg(const WideString& caption, const WideString& label1,
                        const WideString& label2, const AnsiString& initialText,
                        TShortString& result, int maxLength, const WideString& title,
                        QWidget* owner, int helpContext, uint8_t flags) {
  TExecGetSetPDlgParams params;
  params.caption = caption;
  params.label1 = label1;
  params.label2 = label2;
  params.initialText = initialText;
  // Only a pointer is passed, so the dialog writes the accepted entry straight into the caller's
  // result and leaves it alone on Cancel.
  params.result = &result;
  params.maxLength = maxLength;
  params.title = title;
  params.owner = owner;
  params.helpContext = helpContext;
  params.flags = flags;
  const bool accepted = (gSyncClassFSetPsw.Sync(params) & 0x7F) != 0;
  // params holds its own copy of the initial text, which is wiped before params is destroyed.
  WipeString(params.initialText);
  return accepted;
}

bool RunSetPasswordDlg(TExecGetSetPDlgParams& params) {
  TSetPasswordDlg dlg(params.owner);
  if (params.flags & kSetPswUnicode) {
    // Done before the limits and the initial text are applied, so both reach the edits the dialog
    // will actually use.
    MakeUnicodeEdit(dlg.ePsw_);
    MakeUnicodeEdit(dlg.eCfm_);
  }
  if (params.helpContext != 0) dlg.helpContext_ = params.helpContext;
  if (!params.caption.empty()) dlg.setWindowTitle(ToQString(params.caption));
  if (!params.label1.empty()) dlg.lPassword_->setText(ToQString(params.label1));
  if (!params.label2.empty()) dlg.lConfirm_->setText(ToQString(params.label2));
  // The limit first: the initial text is then cut to it as it would be when typed.
  LimitEditEntry(dlg.ePsw_, params.maxLength);
  LimitEditEntry(dlg.eCfm_, params.maxLength);
  if (!params.initialText.empty()) {
    // The same text goes into both edits, so an unchanged initial entry confirms itself.
    LoadEditEntry(dlg.ePsw_, params.initialText);
    LoadEditEntry(dlg.eCfm_, params.initialText);
  }
  dlg.ePsw_->setFocus();
  dlg.result_ = params.result;

  if (!params.title.empty()) {
    dlg.lTitle_->setText(ToQString(params.title));
  } else {
    delete dlg.pnTop_;  // a widget owned by the form; the title band goes with its label
    dlg.pnTop_ = nullptr;
    dlg.lTitle_ = nullptr;
    // Without the top band, the form is just the bottom band at the height recorded in the
    // constructor; the growing step below is skipped because lTitle_ is now null.
    dlg.setFixedSize(kFormWidth, dlg.pnBottomHeight_);
  }
  if (dlg.lTitle_ != nullptr) {
    // The band and the form have fixed sizes and would not grow by themselves, so the wrapped
    // title's extra height is added to both.
    const int delta = GrowLabelToWrappedText(dlg.lTitle_);
    dlg.pnTop_->setFixedHeight(dlg.pnTop_->height() + delta);
    dlg.setFixedSize(kFormWidth, dlg.height() + delta);
  }
  // Only the OK button produces kPswResultOK, and done() lets it through only after both checks
  // pass.
  return dlg.exec() == kPswResultOK;
}

// Builds the widgets by hand with absolute geometry inside two stacked bands; the caption, labels
// and help context set here are defaults that RunSetPasswordDlg may override.
TSetPasswordDlg::TSetPasswordDlg(QWidget* owner) : TPasswordForm(owner) {
  setObjectName(QStringLiteral("SetPasswordDlg"));
  setWindowTitle(QStringLiteral("Set password"));
  helpContext_ = kSetPasswordHelpContext;

  pnTop_ = new QWidget(this);
  pnTop_->setObjectName(QStringLiteral("pnTop"));
  lTitle_ = new QLabel(pnTop_);
  lTitle_->setObjectName(QStringLiteral("lTitle"));
  lTitle_->setTextFormat(Qt::PlainText);
  lTitle_->setWordWrap(true);

  pnBottom_ = new QWidget(this);
  pnBottom_->setObjectName(QStringLiteral("pnBottom"));
  QFont editFont(QStringLiteral("Tahoma"));
  editFont.setPixelSize(12);
  auto makeEdit = [&](const char* name) {
    auto* edit = new QLineEdit(pnBottom_);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setFont(editFont);
    return edit;
  };
  auto makeLabel = [&](const char* name, const char* caption, QLineEdit* buddy) {
    auto* label = new QLabel(QLatin1String(caption), pnBottom_);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The buddy lets the label's & shortcut move the focus to its edit.
    label->setBuddy(buddy);
    return label;
  };
  ePsw_ = makeEdit("ePsw");
  lPassword_ = makeLabel("lPassword", "&Password:", ePsw_);
  eCfm_ = makeEdit("eCfm");
  lConfirm_ = makeLabel("lConfirm", "&Confirm password:", eCfm_);
  bOK_ = NamedButton(pnBottom_, "bOK", "&OK");
  // OK is the default button, so Enter in either edit tries to accept.
  bOK_->setDefault(true);
  bCancel_ = NamedButton(pnBottom_, "bCancel", "Cancel");
  bHelp_ = NamedButton(pnBottom_, "bHelp", "Help");
  // Both buttons go through done(), so OK is subject to the checks there and Cancel still clears
  // the edits.
  connect(bOK_, &QPushButton::clicked, this, [this] { done(kPswResultOK); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { done(kPswResultCancel); });
  connect(bHelp_, &QPushButton::clicked, this, &TSetPasswordDlg::HelpClick);
  lLanguage_ = MakeKbdIndicatorLabel(pnBottom_);

  // The geometry: two rows of a label and its edit, then the buttons.
  const int editHeight = std::max(21, ePsw_->sizeHint().height());
  const int buttonHeight = std::max(25, bOK_->sizeHint().height());
  // With size hints of 21 and 25: the rows are at y=12 and y=41 and the buttons at y=76; the
  // bottom band is max(120, 76+25+10=111) = 120. The edits are 343-8-146 = 189 wide.
  int y = 12;
  lPassword_->setGeometry(8, y, kLabelWidth, editHeight);
  ePsw_->setGeometry(kEditLeft, y, kFormWidth - 8 - kEditLeft, editHeight);
  y += editHeight + 8;
  lConfirm_->setGeometry(8, y, kLabelWidth, editHeight);
  eCfm_->setGeometry(kEditLeft, y, kFormWidth - 8 - kEditLeft, editHeight);
  y += editHeight + 14;
  int x = kFormWidth - 8 - kButtonWidth;
  // Laid out right to left: Help at x=260, Cancel at 179, OK at 98, each 75 wide with 6 between
  // them.
  for (QPushButton* button : {bHelp_, bCancel_, bOK_}) {
    button->setGeometry(x, y, kButtonWidth, buttonHeight);
    x -= kButtonWidth + 6;
  }
  lLanguage_->move(8, y + (buttonHeight - lLanguage_->height()) / 2);
  const int bottomHeight = std::max(kBottomHeight, y + buttonHeight + 10);

  const int lineHeight = lTitle_->fontMetrics().height();
  // The title is centred vertically as a single line; it grows only when RunSetPasswordDlg fits it
  // to its wrapped text.
  lTitle_->setGeometry(8, std::max(0, (kTopHeight - lineHeight) / 2), kTitleWidth, lineHeight);
  pnTop_->setFixedHeight(std::max(kTopHeight, lineHeight));
  pnBottom_->setFixedHeight(bottomHeight);
  auto* bands = new QVBoxLayout(this);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  bands->addWidget(pnTop_);
  bands->addWidget(pnBottom_);
  // The form's size is fixed to the sum of the two bands, so any later change of height must
  // resize the band and the form together.
  setFixedSize(kFormWidth, pnTop_->height() + bottomHeight);

  new TKbdIndicatorPreview(this, lLanguage_);  // owned by the form
  ApplyLanguage(this);
  // Kept for RunSetPasswordDlg, which sizes the form to this height when it drops the title band.
  pnBottomHeight_ = pnBottom_->height();
}

// Clears the edits again in case the dialog is destroyed without done() having run.
TSetPasswordDlg::~TSetPasswordDlg() {
  ClearSecretEdit(ePsw_);
  ClearSecretEdit(eCfm_);
}

// Every close passes here. A failed check returns without closing and keeps both entries.
// Otherwise the entry is stored only on OK, and both edits are cleared before the dialog closes.
void TSetPasswordDlg::done(int result) {
  if (result == kPswResultOK) {
    if (!SameEditEntries(ePsw_, eCfm_)) {
      ErrorBoxA(MsgTextA(kMsgPasswordNotConfirmed), this);
      ePsw_->setFocus();
      return;  // the dialog stays open with both entries as typed
    }
    // A plain edit's entry is stored in the ANSI code page, which turns every character
    // it cannot hold into "?": such a secret would be far weaker than the one typed.
    if (!EditEntryFitsCodePage(ePsw_) || !EditEntryFitsCodePage(eCfm_)) {
      // The message shows the number of the active ANSI code page.
      ErrorBoxW(FormatMsgW(kEntryOutsideCodePage, {platform::GetACP()}), this);
      ePsw_->setFocus();
      return;
    }
    // A null result_ still lets OK close the dialog, storing nothing.
    if (result_ != nullptr) StoreEditEntry(ePsw_, *result_);
  }
  ClearSecretEdit(ePsw_);
  ClearSecretEdit(eCfm_);
  QDialog::done(result);
}

// Called by TPasswordForm::event on the first activation; it puts the caret in the first entry.
void TSetPasswordDlg::FirstActivate() { ePsw_->setFocus(); }

}  // namespace foundation
