/*
 * Tests the helpers that put plain QLineEdits and TRichEdit widgets in front of the same entry
 * code. MakeUnicodeEdit swaps a form's QLineEdit for a TRichEdit that holds its text as UTF-16.
 * StoreEditEntry and LoadEditEntry then move entries to and from a TShortString of at most 255
 * bytes. A plain edit's text passes through the ANSI code page, which is 1252 in most of these
 * tests and 932 in the last one. A TRichEdit's text is stored as raw UTF-16 bytes. Stored entries
 * are cut only at a whole character.
 */
#include "foundation/gui/GuiUtils.h"

#include "foundation/Utils.h"
#include "foundation/gui/RichEdit.h"
#include "platform/CodePages.h"
#include "tests/support/PasswordDlgTestSupport.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace foundation;
using pswtest::Bytes;
using pswtest::TypeText;

TEST(TRichEdit, TextGoesInAndOutAsUtf16) {
  TRichEdit edit;
  // The text holds characters beyond the ANSI code page and one above U+FFFF that UTF-16 keeps as
  // a surrogate pair, so the pair must come back whole.
  const WideString text = u"\u041F\u0430\u0440\u043E\u043B\u044C \u00E9 \U0001F511";
  SetUnicodeText(&edit, text);
  // The target starts non-empty, so the check proves that GetUnicodeText replaces the string and
  // does not append to it.
  WideString read = u"left over";
  GetUnicodeText(&edit, read);
  EXPECT_EQ(read, text);

  // An empty text must round-trip as well and clear what was read before.
  SetUnicodeText(&edit, u"");
  GetUnicodeText(&edit, read);
  EXPECT_EQ(read, u"");
}

TEST(TRichEdit, PasswordModeMasksWhatIsShownNotWhatIsRead) {
  TRichEdit edit;
  edit.SetPassword(true);
  EXPECT_TRUE(edit.Password());
  // TypeText feeds the characters in as if typed, so the text goes through the edit's input path
  // and not through setText.
  TypeText(&edit, QStringLiteral("\u0436 pin"));
  EXPECT_NE(edit.displayText(), QStringLiteral("\u0436 pin"));
  WideString read;
  GetUnicodeText(&edit, read);
  // The mask changes only the display: the text read back is still the typed text.
  EXPECT_EQ(read, u"\u0436 pin");
  edit.SetPassword(false);
  EXPECT_EQ(edit.displayText(), QStringLiteral("\u0436 pin"));
}

TEST(MakeUnicodeEdit, TakesThePlaceStateAndTextOfThePlainEdit) {
  // Read-only is set opposite to password mode, so each flag is checked on its own and cannot pass
  // by matching the other.
  for (bool password : {true, false}) {
    SCOPED_TRACE(password);
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* edit = new QLineEdit(&form);
    auto* after = new QLineEdit(&form);
    auto* label = new QLabel("&Password:", &form);
    edit->setObjectName("ePsw");
    edit->setGeometry(10, 20, 200, 24);
    edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    edit->setReadOnly(!password);
    edit->setText(QStringLiteral("caf\u00E9 \u0436"));
    label->setBuddy(edit);
    QWidget::setTabOrder(before, edit);
    QWidget::setTabOrder(edit, after);

    // MakeUnicodeEdit takes the pointer by reference and points it at the replacement, so the copy
    // here is what moves to the TRichEdit.
    QLineEdit* swapped = edit;
    MakeUnicodeEdit(swapped);
    auto* rich = qobject_cast<TRichEdit*>(swapped);
    ASSERT_NE(rich, nullptr);
    // Only one child named ePsw remains, and it is the new widget, so lookups by name find only
    // the TRichEdit.
    EXPECT_EQ(form.findChildren<QLineEdit*>("ePsw").size(), 1);
    EXPECT_EQ(form.findChild<QLineEdit*>("ePsw"), rich);
    EXPECT_EQ(rich->parentWidget(), &form);
    EXPECT_EQ(rich->geometry(), QRect(10, 20, 200, 24));
    EXPECT_EQ(rich->Password(), password);
    EXPECT_EQ(rich->isReadOnly(), !password);
    EXPECT_EQ(label->buddy(), rich);
    // The replacement takes the old edit's place in the focus chain between its two neighbours.
    EXPECT_EQ(before->nextInFocusChain(), rich);
    EXPECT_EQ(rich->nextInFocusChain(), after);
    // The plain edit's text was 8-bit: what the ANSI code page (1252) lacks is "?".
    WideString text;
    GetUnicodeText(rich, text);
    EXPECT_EQ(text, u"caf\u00E9 ?");
  }
  // A null pointer is accepted and left null.
  QLineEdit* none = nullptr;
  MakeUnicodeEdit(none);
  EXPECT_EQ(none, nullptr);
}

TEST(StoreEditEntry, LongEntriesAreCutAfterTheLastWholeCharacter) {
  struct Case {
    const char* name;
    bool unicode;
    QString text;
    std::string stored;
  };
  const QString key = QStringLiteral("\U0001F511");
  const Case cases[] = {
      {"plain", false, QString(300, 'a'), std::string(255, 'a')},
      {"plain in the code page", false, QStringLiteral("\u00E9\u0436") + key, "\xE9??"},
      {"unicode", true, QString(200, QChar(0x0436)), WideToBytes(WideString(127, u'\u0436'))},
      {"unicode pair not split", true, QString(126, 'a') + key + "b",
       WideToBytes(WideString(126, u'a'))},
      {"unicode pair at the end", true, QString(125, 'a') + key + "b",
       WideToBytes(WideString(125, u'a') + u"\U0001F511")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget form;
    QLineEdit* edit = new QLineEdit(&form);
    if (c.unicode) MakeUnicodeEdit(edit);
    // setText bypasses any typing limit, so the cut must come from StoreEditEntry itself.
    edit->setText(c.text);  // past any limit, as a paste of old data could be
    // The buffer starts with other content, to show that the old bytes are overwritten and the
    // tail is zeroed.
    TShortString buffer("previous");
    StoreEditEntry(edit, buffer);
    EXPECT_EQ(Bytes(buffer), c.stored);
    // The bytes after the entry are zero.
    for (size_t i = 1 + buffer.Length(); i < 256; ++i) ASSERT_EQ(buffer.Raw()[i], 0) << i;
  }
}

// A plain edit decodes the bytes through the ANSI code page, so "\xE9" reads back as the accented
// letter, while a unicode edit reads the bytes as UTF-16.
TEST(LoadEditEntry, BufferBytesBecomeTheEditsText) {
  QWidget form;
  QLineEdit* plain = new QLineEdit(&form);
  QLineEdit* unicode = new QLineEdit(&form);
  MakeUnicodeEdit(unicode);
  LoadEditEntry(plain, "caf\xE9");
  LoadEditEntry(unicode, WideToBytes(u"\u0436\u0436"));
  EXPECT_EQ(plain->text(), QStringLiteral("caf\u00E9"));
  EXPECT_EQ(unicode->text(), QStringLiteral("\u0436\u0436"));
}

TEST(SameEditEntries, ComparesExactlyAndWithCase) {
  const std::pair<const char*, const char*> pairs[] = {
      {"", ""}, {"abc", "abc"}, {"abc", "abC"}, {"abc", "abc "}, {"", "a"}};
  for (bool unicode : {false, true}) {
    for (const auto& [a, b] : pairs) {
      QWidget form;
      QLineEdit* first = new QLineEdit(&form);
      QLineEdit* second = new QLineEdit(&form);
      if (unicode) {
        MakeUnicodeEdit(first);
        MakeUnicodeEdit(second);
      }
      first->setText(a);
      second->setText(b);
      // The expected result is exact byte equality, so a change of case or a trailing space makes
      // the entries differ.
      EXPECT_EQ(SameEditEntries(first, second), std::string(a) == b) << a << "|" << b;
    }
  }
}

TEST(ClearSecretEdit, EmptiesTheEditAndItsUndo) {
  QLineEdit edit;
  edit.setEchoMode(QLineEdit::Normal);
  TypeText(&edit, "secret");
  ASSERT_TRUE(edit.isUndoAvailable());
  // Clearing must also drop the undo history, or an undo would bring the secret back.
  ClearSecretEdit(&edit);
  EXPECT_EQ(edit.text(), "");
  EXPECT_FALSE(edit.isUndoAvailable());
  // An undo after the clear still yields nothing.
  edit.undo();
  EXPECT_EQ(edit.text(), "");
}

// Run with a multi-byte ANSI code page (932): some characters take two bytes, so the
// limit of a plain edit is in bytes, not characters.
TEST(MultiByteAnsiPage, PlainEditTakesWhatFitsIn255Bytes) {
  if (platform::GetACP() != 932) GTEST_SKIP() << "needs --ansi-codepage=932";
  const QString kana(200, QChar(0x3042));  // two bytes each in code page 932

  QLineEdit typed;
  // Typing is then limited by bytes of the code page, so only the first 127 two-byte characters
  // after the one-byte "a" are accepted.
  LimitEditEntry(&typed, 0);
  TypeText(&typed, "a" + kana);
  EXPECT_EQ(typed.text().size(), 128);  // 1 + 127 * 2 = 255 bytes

  QLineEdit pasted;
  pasted.setText(kana);
  TShortString buffer;
  // Pasting with setText skips the typing limit, and StoreEditEntry cuts instead: a 128th two-byte
  // character would end at byte 256, so 254 bytes are kept.
  StoreEditEntry(&pasted, buffer);
  EXPECT_EQ(buffer.Length(), 254u);  // 127 whole characters, not 255 bytes
  EXPECT_EQ(AnsiToWide(Bytes(buffer)), WideString(127, u'\u3042'));
}

}  // namespace
