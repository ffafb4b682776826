#include "foundation/gui/LanguageForms.h"

#include "foundation/Language.h"
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/QtText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace foundation {
namespace {

// An index beyond the strings of an entry.
class EMissingString : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

const AnsiString& Str(const TFLngEntry& entry, size_t index) {
  if (index >= entry.strings.size())
    throw EMissingString(FormatMsg("List index out of bounds (%d)", {index}));
  return entry.strings[index];
}

// A text of the language: 8-bit in the code page of the form font charset.
QString Decode(const AnsiString& text) {
  return ToQString(CodePageToWide(text, CharsetToCodePage(FormFontCharset())));
}

bool SameName(const QString& objectName, const AnsiString& name) {
  return objectName.compare(AnsiToQString(name), Qt::CaseInsensitive) == 0;
}

// A window of its own (not a popup menu or tooltip): a form of the programs.
bool IsForm(const QWidget* widget) {
  const Qt::WindowType type = widget->windowType();
  return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// The form's component of that name: a depth-first walk over its objects that leaves
// out the forms it holds, which own their components themselves.
QObject* FindComponent(QWidget* form, const AnsiString& name) {
  if (name.empty()) return nullptr;
  std::vector<QObject*> pending(form->children().rbegin(), form->children().rend());
  while (!pending.empty()) {
    QObject* object = pending.back();
    pending.pop_back();
    if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && IsForm(widget))
      continue;
    if (SameName(object->objectName(), name)) return object;
    const QObjectList& children = object->children();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return nullptr;
}

void SetHint(QObject* component, const AnsiString& hint) {
  const QString text = Decode(hint);
  component->setProperty(kHintProperty, text);
  const QString shown = hint.empty() || hint == "nograb" ? QString() : text;
  if (auto* widget = qobject_cast<QWidget*>(component))
    widget->setToolTip(shown);
  else if (auto* action = qobject_cast<QAction*>(component))
    action->setToolTip(shown);
}

void SetCaption(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(text);
  else if (auto* line = qobject_cast<QLineEdit*>(widget))
    line->setText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    plain->setPlainText(text);
  else if (auto* rich = qobject_cast<QTextEdit*>(widget))
    rich->setPlainText(text);
  else if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->isEditable())
    combo->setEditText(text);
  else if (auto* menu = qobject_cast<QMenu*>(widget))
    menu->setTitle(text);
  else if (widget->isWindow())
    widget->setWindowTitle(text);
}

// The text before a geometry suffix "|" + 8 lower-case hexadecimal digits, and the
// four signed bytes the digits give; false (the whole text is the caption) for a text
// without a "|", with a tail after the first "|" of another length, or with any other
// character in it.
bool SplitGeometrySuffix(const AnsiString& text, AnsiString& caption, std::array<int, 4>& delta) {
  const size_t bar = text.find('|');
  if (bar == AnsiString::npos || text.size() - bar - 1 != 8) return false;
  for (size_t i = bar + 1; i < text.size(); ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t byte = HexPairToByte(text[bar + 1 + 2 * i], text[bar + 2 + 2 * i]);
    delta[i] = static_cast<int8_t>(byte);
  }
  caption = text.substr(0, bar);
  return true;
}

void SetCaptionWithGeometry(QWidget* widget, const AnsiString& text) {
  AnsiString caption;
  std::array<int, 4> delta{};
  if (!SplitGeometrySuffix(text, caption, delta)) {
    SetCaption(widget, Decode(text));
    return;
  }
  SetCaption(widget, Decode(caption));
  const QRect r = widget->geometry();
  widget->setGeometry(r.x() + delta[0], r.y() + delta[1], std::max(0, r.width() + delta[2]),
                      std::max(0, r.height() + delta[3]));
}

// A label that the language re-texted shows its whole text: when the text needs more
// width than the label has, the label grows. A right-aligned label (a caption beside
// its control) keeps its right edge and grows to the left, a centred one grows to both
// sides, any other to the right; never past the form's edges (the text is then cut
// there). Word-wrapped labels take more lines instead and are left alone.
void GrowLabelToText(QLabel* label) {
  if (label->wordWrap()) return;
  const int needed = label->sizeHint().width();
  QRect r = label->geometry();
  if (needed <= r.width()) return;
  // The form's edges in the coordinates of the label's parent.
  QWidget* form = label->window();
  QWidget* parent = label->parentWidget();
  const int offset = parent == nullptr || parent == form ? 0 : parent->mapTo(form, QPoint(0, 0)).x();
  const int formLeft = -offset;
  const int formRight = form->width() - offset;  // one past the last column
  const Qt::Alignment horizontal = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
  const int grow = needed - r.width();
  if (horizontal & Qt::AlignRight) {
    r.setLeft(std::max(formLeft, r.left() - grow));
  } else if (horizontal & Qt::AlignHCenter) {
    r.setLeft(std::max(formLeft, r.left() - grow / 2));
    r.setRight(std::min(formRight - 1, r.right() + (grow - grow / 2)));
  } else {
    r.setRight(std::min(formRight - 1, r.right() + grow));
  }
  label->setGeometry(r);
}

// Item i - 1 := s(i) for i = 1, 2, ... while both exist.
void SetItems(const TFLngEntry& entry, int count, const std::function<void(int, QString)>& set) {
  for (size_t i = 1; i < entry.strings.size() && static_cast<int>(i) - 1 < count; ++i)
    set(static_cast<int>(i) - 1, Decode(entry.strings[i]));
}

void SetTabs(QWidget* widget, const TFLngEntry& entry) {
  if (auto* tabs = qobject_cast<QTabWidget*>(widget))
    SetItems(entry, tabs->count(), [tabs](int i, QString t) { tabs->setTabText(i, t); });
  else if (auto* bar = qobject_cast<QTabBar*>(widget))
    SetItems(entry, bar->count(), [bar](int i, QString t) { bar->setTabText(i, t); });
  else if (auto* box = qobject_cast<QToolBox*>(widget))
    SetItems(entry, box->count(), [box](int i, QString t) { box->setItemText(i, t); });
}

void SetItemTexts(QWidget* widget, const TFLngEntry& entry) {
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    SetItems(entry, combo->count(), [combo](int i, QString t) { combo->setItemText(i, t); });
  } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
    QAbstractItemModel* model = view->model();
    SetItems(entry, model->rowCount(), [model](int i, QString t) {
      model->setData(model->index(i, 0), t, Qt::DisplayRole);
    });
  }
}

void SetColumnCaptions(QWidget* widget, const TFLngEntry& entry) {
  if (auto* table = qobject_cast<QTableWidget*>(widget)) {
    // A table keeps header texts only in header items, made here when missing.
    SetItems(entry, table->columnCount(), [table](int i, QString t) {
      if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
        item->setText(t);
      else
        table->setHorizontalHeaderItem(i, new QTableWidgetItem(t));
    });
  } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
    QAbstractItemModel* model = view->model();
    SetItems(entry, model->columnCount(), [model](int i, QString t) {
      model->setHeaderData(i, Qt::Horizontal, t, Qt::DisplayRole);
    });
  }
}

// Whether a control kind addresses this widget: labels only for kind 1, list widgets
// only for kind 13, any widget for the other control kinds.
bool KindAddresses(uint8_t kind, QWidget* widget) {
  switch (kind) {
    case 1: return qobject_cast<QLabel*>(widget) != nullptr;
    case 13: return qobject_cast<QListWidget*>(widget) != nullptr;
    case 2: case 3: case 5: case 7: case 8: case 9: case 11: case 12: case 15: return true;
    default: return false;
  }
}

void ApplyKind(const TFLngEntry& entry, QObject* component) {
  if (entry.kind == 0) {  // menu item
    if (auto* action = qobject_cast<QAction*>(component))
      action->setText(Decode(Str(entry, 0)));
    else if (auto* menu = qobject_cast<QMenu*>(component))
      menu->setTitle(Decode(Str(entry, 0)));
    return;
  }
  if (entry.kind == 20) {  // action
    if (auto* action = qobject_cast<QAction*>(component)) {
      SetHint(action, Str(entry, 0));
      action->setText(Decode(Str(entry, 1)));
    }
    return;
  }
  auto* widget = qobject_cast<QWidget*>(component);
  if (widget == nullptr || !KindAddresses(entry.kind, widget)) return;
  SetHint(widget, Str(entry, 0));
  switch (entry.kind) {
    case 1: case 2: case 3: case 9:
      SetCaptionWithGeometry(widget, Str(entry, 1));
      if (auto* label = qobject_cast<QLabel*>(widget)) GrowLabelToText(label);
      break;
    case 5: case 15:
      SetCaption(widget, Decode(Str(entry, 1)));
      if (auto* label = qobject_cast<QLabel*>(widget)) GrowLabelToText(label);
      break;
    case 7: case 11: SetTabs(widget, entry); break;
    case 8: case 13: SetItemTexts(widget, entry); break;
    case 12: SetColumnCaptions(widget, entry); break;
  }
}

void ApplyLngEntry(const TFLngEntry& entry, QWidget* form) {
  QObject* component = FindComponent(form, entry.name);
  if (component == nullptr) return;
  try {
    ApplyKind(entry, component);
  } catch (const EMissingString& e) {
    throw TUnicodeException(
        FormatMsg("Invalid string parameters of the language entry \"%s\" in file \"%s\". %s",
                  {entry.name, LanguageFileName(), e.what()}));
  } catch (const std::exception& e) {
    throw TUnicodeException(FormatMsg("Invalid language entry \"%s\" in file \"%s\". %s",
                                      {entry.name, LanguageFileName(), e.what()}));
  }
}

}  // namespace

void ApplyLanguage(QWidget* form) {
  const QString formName = form->objectName();
  for (const TFFormEntry& entry : FormEntries()) {
    if (!formName.startsWith(AnsiToQString(entry.prefix), Qt::CaseInsensitive)) continue;
    form->setWindowTitle(Decode(entry.caption));
    for (const TFLngEntry& component : entry.entries) ApplyLngEntry(component, form);
    const QObjectList children = form->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto* child = qobject_cast<QWidget*>(*it);
      if (child == nullptr || !IsForm(child)) continue;
      try {
        ApplyLanguage(child);
      } catch (...) {
        // A form held by this one that cannot be localised keeps its texts.
      }
    }
    return;
  }
}

}  // namespace foundation
