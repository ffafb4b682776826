#include "foundation/gui/GuiUtils.h"

#include "foundation/Utils.h"
#include "foundation/gui/QtText.h"
#include "foundation/gui/RichEdit.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace foundation {
namespace {

constexpr size_t kEntryBytes = TShortString::kMaxLength;
// UTF-16 units of a Unicode edit that a password buffer holds whole.
constexpr int kUnicodeEntryUnits = static_cast<int>(kEntryBytes / 2);

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The edit's entry as wide text: as typed for a Unicode edit, the text of a plain one.
WideString EntryText(const QLineEdit* edit) {
  WideString text;
  if (const auto* rich = qobject_cast<const TRichEdit*>(edit)) {
    GetUnicodeText(rich, text);
  } else {
    text = ToWide(edit->text());
  }
  return text;
}

// The bytes a password buffer carries for an entry.
AnsiString EncodeEntry(const WideString& text, bool unicode) {
  return unicode ? WideToBytes(text) : WideToAnsi(text);
}

// The number of UTF-16 units at the start of text whose bytes fit in limit bytes,
// ending on a whole character (a surrogate pair is never split).
size_t WholeCharactersFitting(const WideString& text, bool unicode, size_t limit) {
  if (unicode) {
    size_t n = std::min(text.size(), limit / 2);
    if (n > 0 && n < text.size() && IsHighSurrogate(text[n - 1]) && IsLowSurrogate(text[n])) --n;
    return n;
  }
  // An 8-bit character takes one or, in a multi-byte code page, two bytes.
  size_t bytes = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t units =
        IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
    WideString character = text.substr(i, units);
    AnsiString encoded = WideToAnsi(character);
    const size_t size = encoded.size();
    WipeString(character);
    WipeString(encoded);
    if (bytes + size > limit) break;
    bytes += size;
    i += units;
  }
  return i;
}

// Refuses a plain edit's text whose 8-bit bytes would not fit in a password buffer
// (a multi-byte ANSI code page takes two bytes for some characters).
class TEntryBytesValidator final : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int&) const override {
    WideString text = ToWide(input);
    AnsiString bytes = WideToAnsi(text);
    const bool fits = bytes.size() <= kEntryBytes;
    WipeString(bytes);
    WipeString(text);
    return fits ? Acceptable : Invalid;
  }
};

}  // namespace

bool IsUnicodeEdit(const QLineEdit* edit) {
  return qobject_cast<const TRichEdit*>(edit) != nullptr;
}

void MakeUnicodeEdit(QLineEdit*& edit) {
  if (edit == nullptr) return;
  // The plain edit's 8-bit text, read in the ANSI code page (the default character
  // set of the form's font).
  WideString text = ToWide(edit->text());
  AnsiString ansi = WideToAnsi(text);
  WipeString(text);
  text = AnsiToWide(ansi);
  WipeString(ansi);

  QWidget* parent = edit->parentWidget();
  auto rich = std::make_unique<TRichEdit>(parent);
  rich->setObjectName(edit->objectName());
  rich->SetPassword(edit->echoMode() != QLineEdit::Normal);
  rich->setReadOnly(edit->isReadOnly());
  rich->setGeometry(edit->geometry());
  rich->setFrame(edit->hasFrame());
  rich->setPalette(edit->palette());
  rich->setFont(edit->font());
  if (edit->testAttribute(Qt::WA_WState_ExplicitShowHide)) rich->setVisible(!edit->isHidden());
  if (QLayout* layout = parent != nullptr ? parent->layout() : nullptr)
    layout->replaceWidget(edit, rich.get());
  QWidget::setTabOrder(edit, rich.get());
  for (QLabel* label : edit->window()->findChildren<QLabel*>())
    if (label->buddy() == edit) label->setBuddy(rich.get());
  const bool focused = edit->window()->focusWidget() == edit;

  ClearSecretEdit(edit);
  delete edit;  // a widget owned by its parent
  auto* created = rich.release();
  edit = created;
  if (focused) created->setFocus();
  SetUnicodeText(created, text);
  WipeString(text);
}

void LimitEditEntry(QLineEdit* edit, int maxLength) {
  const bool unicode = IsUnicodeEdit(edit);
  int limit = unicode ? kUnicodeEntryUnits : static_cast<int>(kEntryBytes);
  if (maxLength > 0) limit = std::min(limit, maxLength);
  edit->setMaxLength(limit);
  if (!unicode) edit->setValidator(new TEntryBytesValidator(edit));
}

void LoadEditEntry(QLineEdit* edit, std::string_view bytes) {
  AnsiString copy(bytes);
  if (auto* rich = qobject_cast<TRichEdit*>(edit)) {
    WideString text = BytesToWide(copy);
    SetUnicodeText(rich, text);
    WipeString(text);
  } else {
    WideString text = AnsiToWide(copy);
    edit->setText(ToQString(text));
    WipeString(text);
  }
  WipeString(copy);
}

void StoreEditEntry(const QLineEdit* edit, TShortString& buffer) {
  const bool unicode = IsUnicodeEdit(edit);
  WideString text = EntryText(edit);
  const size_t keep = WholeCharactersFitting(text, unicode, kEntryBytes);
  if (keep < text.size()) {
    SecureZero(text.data() + keep, (text.size() - keep) * sizeof(char16_t));
    text.resize(keep);
  }
  AnsiString bytes = EncodeEntry(text, unicode);
  buffer.Assign(bytes);
  WipeString(bytes);
  WipeString(text);
}

bool SameEditEntries(const QLineEdit* a, const QLineEdit* b) {
  WideString textA = EntryText(a);
  WideString textB = EntryText(b);
  AnsiString bytesA = EncodeEntry(textA, IsUnicodeEdit(a));
  AnsiString bytesB = EncodeEntry(textB, IsUnicodeEdit(b));
  const bool same = bytesA == bytesB;
  WipeString(bytesA);
  WipeString(bytesB);
  WipeString(textA);
  WipeString(textB);
  return same;
}

bool EditEntryFitsCodePage(const QLineEdit* edit) {
  if (IsUnicodeEdit(edit)) return true;
  WideString text = EntryText(edit);
  AnsiString bytes = WideToAnsi(text);
  WideString back = AnsiToWide(bytes);
  const bool fits = back == text;
  WipeString(back);
  WipeString(bytes);
  WipeString(text);
  return fits;
}

void ClearSecretEdit(QLineEdit* edit) {
  if (edit == nullptr) return;
  QString text = edit->text();  // shares the edit's buffer
  edit->setText(QString());     // the edit lets go of it, and of its undo history
  WipeQString(text);            // now the only holder: overwritten in place
}

void WipeQString(QString& s) {
  if (!s.isEmpty() && s.isDetached())
    SecureZero(s.data(), static_cast<size_t>(s.size()) * sizeof(QChar));
  s.clear();
}

void CentreOnScreen(QWidget* form) {
  if (QScreen* screen = form->screen()) {
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
  }
}

void KeepOnScreen(QWidget* form) {
  const QScreen* screen = form->screen();
  if (screen == nullptr || !form->isVisible()) return;
  const QRect room = screen->availableGeometry();
  QRect frame = form->frameGeometry();
  if (frame.right() > room.right()) frame.moveRight(room.right());
  if (frame.left() < room.left()) frame.moveLeft(room.left());
  if (frame.topLeft() != form->frameGeometry().topLeft()) form->move(frame.topLeft());
}

int GrowLabelToWrappedText(QLabel* label) {
  label->ensurePolished();
  const QFontMetrics metrics(label->font());
  const QString text = label->text();
  if (metrics.horizontalAdvance(text) <= label->width()) return 0;
  int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
  if (label->buddy() != nullptr) flags |= Qt::TextShowMnemonic;
  const QRect wrapped = metrics.boundingRect(QRect(0, 0, label->width(), 0), flags, text);
  const int delta = wrapped.height() - label->height();
  label->resize(label->width(), wrapped.height());
  return delta;
}

QPushButton* NamedButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QLatin1String(caption), parent);
  button->setObjectName(QLatin1String(objectName));
  return button;
}

void SetUpReportList(QTreeWidget* list, std::initializer_list<int> sectionWidths) {
  list->setRootIsDecorated(false);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  int section = 0;
  for (const int width : sectionWidths) list->header()->resizeSection(section++, width);
  list->header()->setStretchLastSection(true);
}

}  // namespace foundation
