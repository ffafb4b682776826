#include "kelvane/InputId.h"

#include "foundation/Utils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace kelvane {
namespace {

constexpr int kClientWidth = 312;
constexpr int kClientHeight = 158;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonGap = 6;

platform::TSeam<IBeeper> gBeeper;  // a test's beeper

void Beep() {
  if (IBeeper* beeper = gBeeper.Get()) {
    beeper->Beep();
  } else {
    QApplication::beep();
  }
}

// What a typed character becomes in a name: a blank "_"; control characters,
// "-", ".", digits, letters and "_" themselves; anything else 0 (dropped).
char32_t IdKeyChar(char32_t key) {
  if (key == U' ') return U'_';
  if (key < 32 || key == U'-' || key == U'.' || key == U'_' || (key >= U'0' && key <= U'9') ||
      (key >= U'A' && key <= U'Z') || (key >= U'a' && key <= U'z'))
    return key;
  return 0;
}

// The name field shows and stores letters in lower case.
char16_t LowerIdChar(char32_t c) {
  return static_cast<char16_t>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
}

// True when a key event carries a command rather than text: Backspace, Delete, Enter,
// Esc and the like carry a control character, shortcuts Ctrl (the edit inserts
// neither).
bool IsCommandKey(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.isEmpty()) return true;
  const char16_t first = text.front().unicode();
  if (first < 32 || (first >= 0x7F && first <= 0x9F)) return true;
  const Qt::KeyboardModifiers mods =
      key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  return mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

// The rule of the name field for everything put into it (typed, pasted, dropped,
// set): each character as the key filter would let it through, in lower case, with
// control characters dropped (as keys they are commands, never text); at most
// kMaxIdNameLength characters. Typed text has passed eIDKeyPress and is changed here
// only by the length limit; other text that loses characters costs one beep.
class TIdNameValidator final : public QValidator {
 public:
  explicit TIdNameValidator(QObject* parent) : QValidator(parent) {}

  State validate(QString& input, int& pos) const override {
    QString name;
    name.reserve(input.size());
    qsizetype cursor = -1;
    bool dropped = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
      if (i == pos) cursor = name.size();
      const char16_t c = input[i].unicode();
      const char32_t kept = c < 32 ? 0 : IdKeyChar(c);
      if (kept == 0) {
        dropped = true;
      } else {
        name += QChar(LowerIdChar(kept));
      }
    }
    if (cursor < 0) cursor = name.size();
    if (name.size() > kMaxIdNameLength) {
      // The cursor stands after what was just put in: the surplus is cut from its end.
      const qsizetype surplus = name.size() - kMaxIdNameLength;
      const qsizetype from = std::max<qsizetype>(0, cursor - surplus);
      name.remove(from, surplus);
      cursor = from;
    }
    if (dropped) Beep();
    input = name;
    pos = static_cast<int>(cursor);
    return Acceptable;
  }
};

}  // namespace

ScopedBeeper::ScopedBeeper(IBeeper& beeper) : TScopedReplacement(gBeeper, beeper) {}

bool InputNewId(QWidget* owner, AnsiString& userName, WideString& description) {
  TInputIdForm form(owner);
  if (form.exec() != kInputIdResultOK) return false;
  userName = foundation::Trim(foundation::QStringToAnsi(form.eID_->text()));
  description = foundation::Trim(foundation::ToWide(form.eDescription_->text()));
  return true;
}

TInputIdForm::TInputIdForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("InputIdForm"));
  setWindowTitle(QStringLiteral("Create New ID"));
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
    return edit;
  };
  using foundation::NamedButton;

  lEdit_ = makeLabel("lEdit", "User Name");
  eID_ = makeEdit("eID");
  // The length limit is the validator's: QLineEdit's own limit would cut pasted text
  // before the characters that the rule drops are gone.
  eID_->setValidator(new TIdNameValidator(eID_));
  eID_->installEventFilter(this);
  lEdit_->setBuddy(eID_);
  lDescription_ = makeLabel("lDescription", "Description");
  eDescription_ = makeEdit("eDescription");
  lDescription_->setBuddy(eDescription_);

  bOK_ = NamedButton(this, "bOK", "OK");
  bOK_->setDefault(true);
  connect(bOK_, &QPushButton::clicked, this, [this] { done(kInputIdResultOK); });
  bCancel_ = NamedButton(this, "bCancel", "Cancel");
  connect(bCancel_, &QPushButton::clicked, this, [this] { done(kInputIdResultCancel); });
  bHelp_ = NamedButton(this, "bHelp", "Help");
  connect(bHelp_, &QPushButton::clicked, this, &TInputIdForm::bHelpClick);

  // Laid out by coordinates (the language file may move the components); the form
  // grows beyond its designed height only when the font needs it.
  const int lineHeight = fontMetrics().height();
  const int editHeight = std::max(21, eID_->sizeHint().height());
  const int buttonHeight = std::max(25, bOK_->sizeHint().height());
  const int fieldWidth = kClientWidth - 2 * kMargin;
  int y = kMargin;
  for (auto [label, edit] : {std::pair{lEdit_, eID_}, std::pair{lDescription_, eDescription_}}) {
    label->setGeometry(kMargin, y, fieldWidth, lineHeight);
    y += lineHeight + 3;
    edit->setGeometry(kMargin, y, fieldWidth, editHeight);
    y += editHeight + 10;
  }
  const int height = std::max(kClientHeight, y + 6 + buttonHeight + 12);
  int x = kClientWidth - kMargin - kButtonWidth;
  for (QPushButton* button : {bHelp_, bCancel_, bOK_}) {
    button->setGeometry(x, height - 12 - buttonHeight, kButtonWidth, buttonHeight);
    x -= kButtonWidth + kButtonGap;
  }
  setFixedSize(kClientWidth, height);

  eID_->setFocus();
  foundation::ApplyLanguage(this);
}

void TInputIdForm::done(int result) {
  if (result == kInputIdResultOK && !FormCloseQuery()) return;
  QDialog::done(result);
}

void TInputIdForm::reject() { done(kInputIdResultCancel); }

bool TInputIdForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != eID_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (IsCommandKey(*key)) return false;
  const QString text = key->text();
  QString typed;
  for (char32_t c : text.toUcs4()) {
    eIDKeyPress(c);
    if (c != 0) typed += QChar(LowerIdChar(c));
  }
  if (typed == text) return false;  // the edit inserts the key's text itself
  if (!typed.isEmpty()) eID_->insert(typed);
  return true;
}

void TInputIdForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!centred_) {
    centred_ = true;
    foundation::CentreOnScreen(this);
  }
}

void TInputIdForm::eIDKeyPress(char32_t& key) {
  key = IdKeyChar(key);
  if (key == 0) Beep();
}

bool TInputIdForm::FormCloseQuery() {
  QLineEdit* empty = nullptr;
  if (foundation::Trim(foundation::QStringToAnsi(eID_->text())).empty()) {
    empty = eID_;
  } else if (foundation::Trim(foundation::ToWide(eDescription_->text())).empty()) {
    empty = eDescription_;
  }
  if (empty == nullptr) return true;
  Beep();
  empty->setFocus();
  return false;
}

void TInputIdForm::bHelpClick() { platform::OpenHelpContext(kInputIdHelpContext); }

}  // namespace kelvane
