// The chosen token's serial number and name in Kelvane's main window, at the default
// font and at a font half as large again: every serial number and name a token reports
// (an iKey's 19 characters, a PKCS#11 token's 16, a name of 32 characters of any
// width) is shown whole, from its first character, in the real window after Browse.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <QScreen>
#include <QTextLayout>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mainwindowtest;

const std::string kUserPin = "1234";

// Where the field puts its cursor at this position: a line edit decides how far its
// text is scrolled when it paints, so the field is painted first. The rectangle spans
// a few pixels either side of the cursor, the cursor at its middle.
QRect PaintedCursorRect(QLineEdit* field, int position) {
  field->setCursorPosition(position);
  field->grab();
  return field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// The width of the text laid out on one line in this font, from the cursor before its
// first character to the cursor after its last.
int LaidOutWidth(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return qRound(line.cursorToX(static_cast<int>(text.size()))) - qRound(line.cursorToX(0));
}

// What a field shows wrong: another text, a text that starts scrolled, or one that the
// field scrolls to show its end (the cursor at the end is nearer the start than the
// text is wide) or whose cursor leaves the field's contents; empty when it shows the
// text whole. The field is left with its cursor where it was found.
std::string FieldFault(QLineEdit* field, const QString& text) {
  if (field->text() != text) return "shows \"" + field->text().toStdString() + "\"";
  if (field->cursorPosition() != 0) return "starts at character " + std::to_string(field->cursorPosition());
  const QRect start = PaintedCursorRect(field, 0);
  const QRect end = PaintedCursorRect(field, static_cast<int>(text.size()));
  PaintedCursorRect(field, 0);
  const QRect contents = field->contentsRect();
  if (!contents.contains(start.center()) || !contents.contains(end.center()))
    return "the cursor leaves the contents: " + std::to_string(start.center().x()) + " and " +
           std::to_string(end.center().x()) + " of " + std::to_string(contents.left()) + ".." +
           std::to_string(contents.right());
  const int width = LaidOutWidth(text, field->font());
  if (end.left() - start.left() != width)
    return "scrolled by " + std::to_string(width - (end.left() - start.left())) + " pixels to show its end";
  return {};
}

// The window's shown components that have less room than their least size, by name;
// empty when there are none.
std::string SqueezedComponents(const QWidget& window) {
  std::string squeezed;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->objectName().isEmpty()) continue;
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (w->width() < least.width())
      squeezed += w->objectName().toStdString() + " " + std::to_string(w->width()) + " of " +
                  std::to_string(least.width()) + "; ";
  }
  return squeezed;
}

class TokenFields : public MainWindowIKey, public ::testing::WithParamInterface<double> {};

TEST_P(TokenFields, EverySerialNumberAndNameIsShownWhole) {
  const testsupport::ScopedFontScale font(GetParam());
  struct Token {
    Kind kind;
    const char* serial;  // empty: the one SoftHSM2 gives
    const char* name;
  };
  const Token tokens[] = {
      {Kind::IKey, "0296-34E6-1EC0-F88E", "Quarterly accounts, second floor"},
      {Kind::IKey, "0123-4567-89AB-CDEF", "Desk"},
      // The widest letters: more than any designed width holds.
      {Kind::IKey, "DDDD-DDDD-DDDD-DDDD", "WMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWM"},
      {Kind::Pkcs11, "", "Road token of the regional sales"},
  };
  std::vector<std::string> serials;
  for (const Token& t : tokens) {
    ASSERT_LE(std::strlen(t.name), 32u);
    serials.push_back(t.kind == Kind::Pkcs11 ? hsm_.InitToken(t.name, "87654321", kUserPin)
                                             : sim_.Create({"--serial", t.serial, "--name", t.name,
                                                            "--user-pin", kUserPin}));
    ASSERT_FALSE(serials.back().empty());
  }
  Start(StoreOf(storefile::KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin(kUserPin);

  for (size_t i = 0; i < std::size(tokens); ++i) {
    SCOPED_TRACE(tokens[i].name);
    // Another kind: a back-end of its own, as Kelvane started anew makes it.
    if (i > 0 && tokens[i].kind != tokens[i - 1].kind) tokens::CreateTokenAPI(tokens::kTokenTypeNone);
    {
      const TokenDialogAnswers answers(tokens[i].kind, serials[i]);
      Find<QPushButton>("biKeyBrowse")->click();
      WaitForRefresh();
    }
    ASSERT_EQ(form_->SerialNumber(), serials[i]);
    ASSERT_TRUE(form_->TokenReady());
    EXPECT_EQ(FieldFault(Find<QLineEdit>("eiKeySerNum"), QString::fromStdString(serials[i])), "");
    EXPECT_EQ(FieldFault(Find<QLineEdit>("eiKeyName"), QString::fromLatin1(tokens[i].name)), "");
    // The window widened for the fields rather than squeezing another component.
    EXPECT_EQ(SqueezedComponents(*form_), "");
    // A window that grew past the screen's edge is moved back onto the screen; one
    // wider than the screen shows its left part, where the fields are.
    const QRect room = form_->screen()->availableGeometry();
    const QRect frame = form_->frameGeometry();
    if (frame.width() <= room.width()) {
      EXPECT_TRUE(room.contains(frame)) << frame.x() << "+" << frame.width();
    } else {
      EXPECT_EQ(frame.left(), room.left());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TokenFields, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& scale) {
                           return scale.param == 1.0 ? std::string("DefaultFont") : std::string("FontOneAndAHalf");
                         });

}  // namespace
