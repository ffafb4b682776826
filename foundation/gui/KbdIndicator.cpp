/*
 * Builds and refreshes the small keyboard label of password forms. MakeKbdIndicatorLabel creates
 * it in the highlight colours. UpdateKbdIndicator rewrites it from the active layout's language
 * and the Caps Lock state, and hides it when there is neither. TKbdIndicatorPreview watches key
 * presses across the whole application and refreshes the label only for keys aimed at its form or
 * the widgets inside it.
 */
#include "foundation/gui/KbdIndicator.h"

#include "foundation/Messages.h"
#include "foundation/Product.h"
#include "foundation/gui/QtText.h"
#include "platform/KeyboardState.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace foundation {
namespace {

// The Caps Lock text of the running program's table.
uint8_t CapsLockMessage() {
  // Only two tables are told apart: every program other than Tarnell gets the Kelvane text.
  return kProductInfo.program == TProgram::Tarnell ? kMsgCapsLockTarnell : kMsgCapsLockKelvane;
}

}  // namespace

void UpdateKbdIndicator(const AnsiString& languageName, bool severalLayouts, QLabel* indicator) {
  QString text;
  // The language name is cut to nine characters, then trimmed and upper-cased; with a single
  // layout the text starts empty.
  if (severalLayouts) text = QString::fromLatin1(languageName.substr(0, 9)).trimmed().toUpper();
  if (platform::KeyboardState().CapsLockOn()) {
    text += QLatin1Char(' ') + ToQString(MsgText(CapsLockMessage()));
  }
  if (text.isEmpty()) {
    indicator->hide();
    return;
  }
  // Blanks pad both ends, and adjustSize fits the label to its new text.
  indicator->setText(QLatin1Char(' ') + text + QLatin1Char(' '));
  indicator->adjustSize();
  indicator->show();
}

QLabel* MakeKbdIndicatorLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral(" EN "), parent);
  label->setObjectName(QStringLiteral("lLanguage"));
  label->setTextFormat(Qt::PlainText);
  label->setAutoFillBackground(true);
  QPalette colours = label->palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
  label->setPalette(colours);
  label->adjustSize();
  return label;
}

bool HasSeveralKeyboardLayouts() { return platform::KeyboardState().LayoutCount() > 1; }

TKbdIndicatorPreview::TKbdIndicatorPreview(QWidget* form, QLabel* indicator)
    : QObject(form), form_(form), indicator_(indicator),
      severalLayouts_(HasSeveralKeyboardLayouts()) {
  // A filter on the application sees a key press before the focused widget does, wherever the
  // focus lies in the form.
  QApplication::instance()->installEventFilter(this);
}

bool TKbdIndicatorPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == form_ || form_->isAncestorOf(widget))
      UpdateKbdIndicator(platform::KeyboardState().ActiveLayoutLanguage(), severalLayouts_,
                         indicator_);
  }
  return false;  // the key goes on to its widget
}

}  // namespace foundation
