/*
 * Builds a message box dialog from a TMsgBoxRequest in the manner of the platform's message box.
 * The flags' button type picks the row of buttons, their icon bits pick a standard icon, and their
 * default bits pick the focused default button. Each button closes the dialog through done with
 * its id, which Run returns from exec. Esc and the close button go through reject, which answers
 * only when EscapeResult found an escape answer.
 */
#include "foundation/gui/MessageBoxDlg.h"

#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace foundation {
namespace {

struct ButtonInfo {
  int id;
  const char* caption;
  const char* objectName;
};

const ButtonInfo kButtons[] = {
    {IDOK, "OK", "bOK"},
    {IDCANCEL, "Cancel", "bCancel"},
    {IDABORT, "&Abort", "bAbort"},
    {IDRETRY, "&Retry", "bRetry"},
    {IDIGNORE, "&Ignore", "bIgnore"},
    {IDYES, "&Yes", "bYes"},
    {IDNO, "&No", "bNo"},
    {IDTRYAGAIN, "&Try Again", "bTryAgain"},
    {IDCONTINUE, "&Continue", "bContinue"},
};

// An id that is not in the table falls back to the OK entry.
const ButtonInfo& InfoOf(int id) {
  for (const auto& b : kButtons)
    if (b.id == id) return b;
  return kButtons[0];
}

QStyle::StandardPixmap IconOf(uint32_t flags) {
  // Only the icon bits are compared, so the other flags never change the icon; SP_CustomBase
  // stands for no icon.
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
    case MB_ICONINFORMATION: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_CustomBase;  // no icon
  }
}

}  // namespace

std::vector<int> TMessageBoxDlg::ButtonIds(uint32_t flags) {
  // MB_OK and any button type not listed here give a lone OK.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

int TMessageBoxDlg::EscapeResult(uint32_t flags) {
  const std::vector<int> ids = ButtonIds(flags);
  if (ids.size() == 1) return ids[0];  // a lone OK answers Esc with OK
  // With several buttons, Esc means Cancel when the box has one; for example, Retry/Cancel answers
  // IDCANCEL.
  for (int id : ids)
    if (id == IDCANCEL) return IDCANCEL;
  return 0;  // Yes/No and Abort/Retry/Ignore must be answered with a button
}

TMessageBoxDlg::TMessageBoxDlg(const TMsgBoxRequest& request)
    : QDialog(request.owner), helpContext_(request.helpContext),
      escapeResult_(EscapeResult(request.style)) {
  setObjectName("TMessageBoxDlg");
  setWindowTitle(ToQString(request.caption));
  setWindowModality(Qt::ApplicationModal);
  Qt::WindowFlags windowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  // The close button appears only when Esc has an answer, so a box that must be answered with a
  // button offers no other way to close it.
  if (escapeResult_ != 0) windowFlags |= Qt::WindowCloseButtonHint;
  if (request.style & MB_TOPMOST) windowFlags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(windowFlags);

  auto* top = new QHBoxLayout;
  if (QStyle::StandardPixmap icon = IconOf(request.style); icon != QStyle::SP_CustomBase) {
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName("lIcon");
    iconLabel->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    iconLabel->setAlignment(Qt::AlignTop);
    top->addWidget(iconLabel);
  }
  QString text = ToQString(request.text);
  // Each CRLF becomes a single newline, so every line break counts once in the plain-text label.
  text.replace("\r\n", "\n");
  auto* textLabel = new QLabel(text, this);
  textLabel->setObjectName("lText");
  textLabel->setTextFormat(Qt::PlainText);
  textLabel->setWordWrap(true);
  textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The word-wrapped text stays between 260 and 560 pixels wide; longer text takes more lines.
  textLabel->setMinimumWidth(260);
  textLabel->setMaximumWidth(560);
  top->addWidget(textLabel, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  const std::vector<int> ids = ButtonIds(request.style);
  // The default bits give a zero-based index: MB_DEFBUTTON2 (0x100) shifts down to 1, the second
  // button.
  const size_t defaultIndex = (request.style & MB_DEFMASK) >> 8;
  for (size_t i = 0; i < ids.size(); ++i) {
    const ButtonInfo& info = InfoOf(ids[i]);
    auto* button = new QPushButton(QString::fromLatin1(info.caption), this);
    button->setObjectName(info.objectName);
    // An index past the last button, for example MB_DEFBUTTON3 on a Yes/No box, falls back to the
    // first button.
    const bool isDefault = i == (defaultIndex < ids.size() ? defaultIndex : 0);
    button->setDefault(isDefault);
    button->setAutoDefault(true);
    const int id = ids[i];
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
    buttons->addWidget(button);
    if (isDefault) button->setFocus();
  }
  if (request.style & MB_HELP) {
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName("bHelp");
    // Help never becomes the default on focus, so Enter never opens help; its click does not call
    // done, so the box stays open.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { platform::OpenHelpContext(helpContext_); });
    buttons->addWidget(help);
  }
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // SetFixedSize locks the dialog to its layout's size hint, so the user cannot resize the box.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TMessageBoxDlg::Run() { return exec(); }

void TMessageBoxDlg::reject() {
  // Esc and the close button: the box's escape answer, or nothing at all.
  if (escapeResult_ != 0) done(escapeResult_);
}

void TMessageBoxDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Raising and activating the box on show brings it in front of other windows.
  raise();
  activateWindow();
}

}  // namespace foundation
