/*
 * Runs the Enter Password dialog. Each Exec routine packs its arguments into a
 * TEnterPasswordParams and passes it to gSyncClassFPsw.Sync. DoSync hands the params to a test's
 * runner when one is installed, and otherwise to RunEnterPasswordDlg. That routine builds a
 * TEnterPswDlg, hides or resizes its bands to match the params, runs it modally, and on OK copies
 * the entry out. Closing with OK makes done move the edit's text into dialogBuffer_ and wipe the
 * edit; the runner then copies that buffer into *params.password and clears it.
 */
#include "foundation/gui/EnterPswDlg.h"

#include "foundation/gui/AbstractSyncClass.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/KbdIndicator.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/QtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace foundation {
namespace {

// The form's width is fixed. The heights are only lower bounds: each band may grow to fit its
// font, and the form's height is the sum of the bands' heights.
constexpr int kFormWidth = 498;
constexpr int kTopPanelHeight = 149;
constexpr int kClientPanelHeight = 50;
constexpr int kCheckboxPanelHeight = 22;
constexpr int kBottomPanelHeight = 38;
constexpr int kTitleWidth = 481;
constexpr int kButtonWidth = 75;

// The dialog module's dispatcher: runs the dialog on the main thread for callers on
// any thread and answers its modal result.
class TSyncClassFPsw final : public TAbstractSyncClass<TEnterPasswordParams> {
 protected:
  int DoSync(TEnterPasswordParams& params) override;
};

// Empty unless a ScopedEnterPasswordDlgRunner is alive. While it is, DoSync calls that runner
// instead of building the real dialog.
platform::TSeam<IEnterPasswordDlgRunner> gRunner;  // a test's runner
TSyncClassFPsw gSyncClassFPsw;

int TSyncClassFPsw::DoSync(TEnterPasswordParams& params) {
  IEnterPasswordDlgRunner* runner = gRunner.Get();
  return runner != nullptr ? runner->Run(params) : RunEnterPasswordDlg(params);
}

}  // namespace

ScopedEnterPasswordDlgRunner::ScopedEnterPasswordDlgRunner(IEnterPasswordDlgRunner& runner)
    : TScopedReplacement(gRunner, runner) {}

int ExecEnterPasswordDlgEx(const WideString& caption, const WideString& title,
                           TShortString& psw, int maxLength, const WideString& listTitle,
                           const std::vector<AnsiString>* list, QWidget* owner,
                           const WideString& customButton, const WideString& checkBoxCaption,
                           bool* checkBoxValue, int helpContext, uint8_t flags) {
  TEnterPasswordParams params;
  params.caption = caption;
  params.title = title;
  params.password = &psw;
  params.listTitle = listTitle;
  params.list = list;
  params.owner = owner;
  params.customButton = customButton;
  params.checkBoxCaption = checkBoxCaption;
  params.checkBoxValue = checkBoxValue;
  params.helpContext = helpContext;
  params.flags = flags;
  return gSyncClassFPsw.Sync(params);
}

bool ExecEnterPasswordDlg(const WideString& caption, const WideString& title,
                          TShortString& psw, int maxLength, const WideString& listTitle,
                          const std::vector<AnsiString>* list, QWidget* owner, int helpContext,
                          uint8_t flags) {
  // Empty customButton and checkBoxCaption make the runner hide the extra button and the check-box
  // band.
  return ExecEnterPasswordDlgEx(caption, title, psw, maxLength, listTitle, list, owner, {}, {},
                                nullptr, helpContext, flags) == kPswResultOK;
}

bool ExecInputTextDlg(QWidget* owner, const WideString& caption, const WideString& title,
                      TShortString& text, int maxLength, int helpContext) {
  // With no list the top band is hidden; kPswVisible alone gives a plain 8-bit edit that shows the
  // text as typed.
  return ExecEnterPasswordDlgEx(caption, title, text, maxLength, {}, nullptr, owner, {}, {},
                                nullptr, helpContext, kPswVisible) == kPswResultOK;
}

int RunEnterPasswordDlg(TEnterPasswordParams& params) {
  TEnterPswDlg dlg(params.owner);
  if (params.helpContext != 0) {
    dlg.helpContext_ = params.helpContext;
    dlg.bHelp_->setEnabled(true);
    dlg.bHelp_->show();
  }
  if (params.flags & kPswVisible) dlg.ePsw_->setEchoMode(QLineEdit::Normal);
  // MakeUnicodeEdit replaces ePsw_ through its reference, so the member then points at the new
  // TRichEdit. It must come before LimitEditEntry and LoadEditEntry, which need to see the Unicode
  // edit to count UTF-16 units and read UTF-16LE bytes.
  if (params.flags & kPswUnicode) MakeUnicodeEdit(dlg.ePsw_);
  // A maxLength of 0 keeps only the buffer's own limit: 255 bytes for a plain edit, or 127 UTF-16
  // units for a Unicode one.
  LimitEditEntry(dlg.ePsw_, 0);

  const TShortString& psw = *params.password;
  // Only a one-byte buffer holding #0 is the message signal; an empty buffer opens the dialog with
  // an empty edit.
  if (psw.Length() == 1 && psw.Data()[0] == '\0') {
    // A message without input: OK alone, and Esc answers OK.
    dlg.messageOnly_ = true;
    dlg.ePsw_->hide();
    dlg.bCancel_->hide();
    // A negative delta shrinks the middle band and the form by the height of the hidden edit.
    dlg.GrowClientPanel(-dlg.ePsw_->height());
  } else {
    LoadEditEntry(dlg.ePsw_, psw.View());
  }

  if (!params.checkBoxCaption.empty()) {
    dlg.CheckBox_->setText(ToQString(params.checkBoxCaption));
    dlg.CheckBox_->setChecked(params.checkBoxValue != nullptr && *params.checkBoxValue);
  } else {
    // HideBand also takes the band's height off the form.
    dlg.HideBand(dlg.pnCheckbox_);
  }
  if (params.list != nullptr) {
    dlg.lListTitle_->setText(ToQString(params.listTitle));
    for (const AnsiString& line : *params.list) dlg.ListBox_->addItem(AnsiToQString(line));
  } else {
    dlg.HideBand(dlg.TopPanel_);
  }
  if (!dlg.messageOnly_) dlg.ePsw_->setFocus();
  if (!params.caption.empty()) dlg.setWindowTitle(ToQString(params.caption));
  if (!params.title.empty()) dlg.lTitle_->setText(ToQString(params.title));

  // delta is how far the title grew when wrapped. For example, a 16-pixel label whose text wraps
  // to three lines grows by about 32, so the edit moves down 32 and the band and form grow by 32.
  const int delta = GrowLabelToWrappedText(dlg.lTitle_);
  dlg.ePsw_->move(dlg.ePsw_->x(), dlg.ePsw_->y() + delta);
  dlg.GrowClientPanel(delta);

  if (!params.customButton.empty()) {
    const QString caption = ToQString(params.customButton);
    // The caption's width is padded by one 'Z' on each side to leave a margin, and the button
    // never gets narrower than kButtonWidth.
    const int width = dlg.bCustom_->fontMetrics().horizontalAdvance(QLatin1Char('Z') + caption +
                                                                    QLatin1Char('Z'));
    dlg.bCustom_->setMinimumWidth(std::max(dlg.bCustom_->minimumWidth(), width));
    dlg.bCustom_->setText(caption);
  } else {
    dlg.bCustom_->hide();
  }

  const int result = dlg.exec();
  // On OK, done has already stored the entry in dialogBuffer_. Every other result leaves *password
  // and *checkBoxValue as they were.
  if (result == kPswResultOK) {
    if (!params.checkBoxCaption.empty() && params.checkBoxValue != nullptr)
      *params.checkBoxValue = dlg.CheckBox_->isChecked();
    *params.password = dlg.dialogBuffer_;
  }
  // The buffer is cleared for every result, before the dialog is destroyed.
  dlg.dialogBuffer_.Clear();
  return result;
}

TEnterPswDlg::TEnterPswDlg(QWidget* owner) : TPasswordForm(owner) {
  setObjectName(QStringLiteral("EnterPswDlg"));
  setWindowTitle(QStringLiteral("Enter password"));

  TopPanel_ = new QWidget(this);
  TopPanel_->setObjectName(QStringLiteral("TopPanel"));
  TopPanel_->setFixedHeight(kTopPanelHeight);
  lListTitle_ = new QLabel(QStringLiteral("Can be decrypted by"), TopPanel_);
  lListTitle_->setObjectName(QStringLiteral("lListTitle"));
  lListTitle_->setTextFormat(Qt::PlainText);
  lListTitle_->setWordWrap(true);
  ListBox_ = new QListWidget(TopPanel_);
  ListBox_->setObjectName(QStringLiteral("ListBox"));
  auto* top = new QVBoxLayout(TopPanel_);
  top->setContentsMargins(8, 6, 8, 4);
  top->addWidget(lListTitle_);
  top->addWidget(ListBox_, 1);

  // The middle band places its label and edit itself: the title wrap moves the edit.
  ClientPanel_ = new QWidget(this);
  ClientPanel_->setObjectName(QStringLiteral("ClientPanel"));
  lTitle_ = new QLabel(QStringLiteral("&Password"), ClientPanel_);
  lTitle_->setObjectName(QStringLiteral("lTitle"));
  lTitle_->setTextFormat(Qt::PlainText);
  lTitle_->setWordWrap(true);
  ePsw_ = new QLineEdit(ClientPanel_);
  ePsw_->setObjectName(QStringLiteral("ePsw"));
  ePsw_->setEchoMode(QLineEdit::Password);
  lTitle_->setBuddy(ePsw_);
  const int lineHeight = lTitle_->fontMetrics().height();
  lTitle_->setGeometry(8, 6, kTitleWidth, lineHeight);
  // The edit sits below the title: 6 pixels from the top, plus the title's line height, plus a
  // 4-pixel gap. It is at least 21 pixels high.
  ePsw_->setGeometry(8, 6 + lineHeight + 4, kTitleWidth, std::max(21, ePsw_->sizeHint().height()));
  // The band is at least 50 pixels high, or reaches 7 pixels below the edit's bottom if that is
  // more.
  ClientPanel_->setFixedHeight(std::max(kClientPanelHeight, ePsw_->geometry().bottom() + 7));

  pnCheckbox_ = new QWidget(this);
  pnCheckbox_->setObjectName(QStringLiteral("pnCheckbox"));
  CheckBox_ = new QCheckBox(pnCheckbox_);
  CheckBox_->setObjectName(QStringLiteral("CheckBox"));
  CheckBox_->move(8, 2);
  pnCheckbox_->setFixedHeight(std::max(kCheckboxPanelHeight, CheckBox_->sizeHint().height() + 4));

  BottomPanel_ = new QWidget(this);
  BottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
  lLanguage_ = MakeKbdIndicatorLabel(BottomPanel_);
  auto makeButton = [&](const char* name, const char* caption, int result) {
    auto* button = NamedButton(BottomPanel_, name, caption);
    button->setMinimumWidth(kButtonWidth);
    // A result of 0 connects nothing; Help is connected to HelpClick separately.
    if (result != 0) connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
  };
  bCustom_ = makeButton("bCustom", "", kPswResultCustom);
  bOK_ = makeButton("bOK", "&OK", kPswResultOK);
  bOK_->setDefault(true);
  bCancel_ = makeButton("bCancel", "Cancel", kPswResultCancel);
  bHelp_ = makeButton("bHelp", "Help", 0);
  bHelp_->setEnabled(false);
  bHelp_->hide();
  connect(bHelp_, &QPushButton::clicked, this, &TEnterPswDlg::HelpClick);
  auto* bottom = new QHBoxLayout(BottomPanel_);
  bottom->setContentsMargins(8, 0, 8, 0);
  bottom->addWidget(lLanguage_, 0, Qt::AlignVCenter);
  bottom->addStretch(1);
  // After the stretch the buttons sit at the right, in the order custom, OK, Cancel, Help.
  for (QPushButton* button : {bCustom_, bOK_, bCancel_, bHelp_}) bottom->addWidget(button);
  BottomPanel_->setFixedHeight(std::max(kBottomPanelHeight, bOK_->sizeHint().height() + 12));

  auto* bands = new QVBoxLayout(this);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  // The form's height starts as the sum of the bands' fixed heights. HideBand and GrowClientPanel
  // keep it in step later.
  int height = 0;
  for (QWidget* band : {TopPanel_, ClientPanel_, pnCheckbox_, BottomPanel_}) {
    bands->addWidget(band);
    height += band->height();
  }
  setFixedSize(kFormWidth, height);

  new TKbdIndicatorPreview(this, lLanguage_);  // owned by the form
  ApplyLanguage(this);
}

// Wipes the edit again, which covers a dialog destroyed without done having run.
TEnterPswDlg::~TEnterPswDlg() { ClearSecretEdit(ePsw_); }

void TEnterPswDlg::HideBand(QWidget* band) {
  band->hide();
  setFixedSize(width(), height() - band->height());
}

void TEnterPswDlg::GrowClientPanel(int delta) {
  ClientPanel_->setFixedHeight(ClientPanel_->height() + delta);
  setFixedSize(width(), height() + delta);
}

void TEnterPswDlg::done(int result) {
  // done may be called more than once. Only the first call stores the entry, so a later call
  // cannot overwrite dialogBuffer_ with the edit that has since been wiped.
  if (!closed_) {
    closed_ = true;
    if (result == kPswResultOK) StoreEditEntry(ePsw_, dialogBuffer_);
    ClearSecretEdit(ePsw_);
  }
  QDialog::done(result);
}

void TEnterPswDlg::FirstActivate() {
  // In message-only mode the edit is hidden, so it gets no focus.
  if (ePsw_->isEnabled() && ePsw_->isVisible()) {
    ePsw_->setFocus();
    ePsw_->deselect();
  }
}

void TEnterPswDlg::keyPressEvent(QKeyEvent* event) {
  // Without an edit OK is also the cancel button: Esc answers OK.
  if (messageOnly_ && event->matches(QKeySequence::Cancel)) {
    done(kPswResultOK);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace foundation
