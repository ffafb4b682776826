// The New ID dialog driven offscreen: the name field's character rule for typed and
// pasted text, the refusal of OK while a text is empty, the ways out, help and the
// language file.
#include "kelvane/InputId.h"

#include "foundation/gui/QtText.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/GuiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <ostream>
#include <vector>

// Failure messages show texts as text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using kelvane::InputNewId;
using pswtest::Find;
using pswtest::TypeText;
using testsupport::ClickButton;
using testsupport::WhenModalAppears;

// Stands in for the real beeper and only counts beeps. `beeps` is declared before `scope`, so it
// is already 0 when `scope` is built and handed this object; both live as long as the fixture.
struct CountingBeeper final : kelvane::IBeeper {
  void Beep() override { ++beeps; }
  int beeps = 0;
  kelvane::ScopedBeeper scope{*this};
};

// Returns an empty name when nothing has focus, so a comparison with "eID" fails instead of
// dereferencing null.
QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr ? focus->objectName() : QString();
}

// The fields start at sentinel values, so a test can tell whether InputNewId wrote to `name` and
// `description` or left them alone.
struct Outcome {
  bool ok = false;
  AnsiString name = "untouched";
  WideString description = u"untouched";
};

// Each test gets a fresh fixture, so the beep count starts at 0.
class InputIdDlg : public ::testing::Test {
 protected:
  // Runs InputNewId while the user does `act` in the dialog.
  Outcome Run(std::function<void(QWidget*)> act, QWidget* owner = nullptr) {
    // The action is registered before the call because InputNewId returns only after the dialog
    // closes; every action therefore ends by closing it.
    WhenModalAppears(std::move(act));
    Outcome outcome;
    // `name` and `description` are passed as out-parameters; after Cancel they must still hold
    // their sentinels.
    outcome.ok = InputNewId(owner, outcome.name, outcome.description);
    return outcome;
  }

  CountingBeeper beeper;
};

TEST_F(InputIdDlg, LooksAsDesigned) {
  // A real owner is passed so the test can check that the dialog is parented to it.
  QWidget owner;
  Run(
      [&](QWidget* w) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(w->objectName(), "InputIdForm");
        EXPECT_EQ(w->parentWidget(), &owner);
        EXPECT_EQ(w->windowTitle(), "Create New ID");
        EXPECT_EQ(w->width(), 312);
        EXPECT_GE(w->height(), 158);
        EXPECT_EQ(w->minimumSize(), w->maximumSize());  // a fixed border
        EXPECT_EQ(Find<QLabel>(w, "lEdit")->text(), "User Name");
        EXPECT_EQ(Find<QLabel>(w, "lEdit")->buddy(), Find(w, "eID"));
        EXPECT_EQ(Find<QLabel>(w, "lDescription")->text(), "Description");
        EXPECT_EQ(Find<QLabel>(w, "lDescription")->buddy(), Find(w, "eDescription"));
        EXPECT_EQ(Find<QPushButton>(w, "bOK")->text(), "OK");
        EXPECT_TRUE(Find<QPushButton>(w, "bOK")->isDefault());
        EXPECT_EQ(Find<QPushButton>(w, "bCancel")->text(), "Cancel");
        EXPECT_EQ(Find<QPushButton>(w, "bHelp")->text(), "Help");
        // Focus starts in the name field.
        EXPECT_EQ(QApplication::focusWidget(), Find(w, "eID"));
        // Every control must lie wholly inside the client area; `<< name` says which one failed.
        for (const char* name : {"lEdit", "eID", "lDescription", "eDescription", "bOK", "bCancel",
                                 "bHelp"}) {
          const QRect r = Find(w, name)->geometry();
          EXPECT_TRUE(w->rect().contains(r)) << name;
        }
        // Closing the dialog lets InputNewId return, so Run can finish.
        ClickButton(w, "bCancel");
      },
      &owner);
}

// Typed characters pass the key filter: a blank becomes "_", letters appear in lower
// case, anything but "-", ".", digits, letters and "_" is dropped with a beep, and
// the editing keys keep working.
TEST_F(InputIdDlg, TypedNameFollowsTheKeyFilter) {
  // One scenario: a label for SCOPED_TRACE, the keystrokes, the expected field text and the
  // expected beep count.
  struct Case {
    const char* what;
    std::function<void(QLineEdit*)> type;
    QString name;
    int beeps;
  };
  // Each dropped character beeps once. "other ASCII" drops 28 characters between a and b, giving
  // 28 beeps. The non-ASCII case has four characters between x and y, one of them outside the BMP,
  // and expects 4 beeps.
  const Case cases[] = {
      {"blank", [](QLineEdit* e) { QTest::keyClicks(e, "Ann Lee"); }, "ann_lee", 0},
      {"at sign", [](QLineEdit* e) { QTest::keyClicks(e, "a@b"); }, "ab", 1},
      {"allowed set", [](QLineEdit* e) { QTest::keyClicks(e, "Z-9.x_Y"); }, "z-9.x_y", 0},
      {"other ASCII", [](QLineEdit* e) { QTest::keyClicks(e, "a!\"#$%&'()*+,/:;<=>?[\\]^`{|}~b"); },
       "ab", 28},
      {"outside ASCII, one beep per character",
       [](QLineEdit* e) { TypeText(e, QString::fromUtf8("x\u00E9\u20AC\u0416\U0001F511y")); },
       "xy", 4},
      {"blanks only", [](QLineEdit* e) { QTest::keyClicks(e, "   "); }, "___", 0},
      {"spaces and format characters that show nothing",
       [](QLineEdit* e) { TypeText(e, QString::fromUtf8("\u00A0\u3000\u200B\uFEFF\u3164")); }, "", 5},
      {"21 characters stop at 20",
       [](QLineEdit* e) { QTest::keyClicks(e, "abcdefghijklmnopqrstu"); }, "abcdefghijklmnopqrst",
       0},
      {"typing in a full field changes nothing",
       [](QLineEdit* e) {
         // This fills the field to its 20-character limit.
         QTest::keyClicks(e, "abcdefghijklmnopqrst");
         e->setCursorPosition(5);
         // With the field full, both "X" and the blank (which would become "_") are refused, and
         // no beep sounds.
         QTest::keyClicks(e, "X ");
       },
       "abcdefghijklmnopqrst", 0},
      {"Backspace, Home and Delete, with the texts X11 gives them",
       [](QLineEdit* e) {
         QTest::keyClicks(e, "abcd");
         // Backspace is sent with text 8 and Delete with text 0x7F, as X11 sends them. The filter
         // must pass these keys without a beep: "abcd" becomes "abc" after Backspace, and Delete
         // at Home leaves "bc".
         QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Backspace, QString(QChar(8)), Qt::NoModifier);
         QTest::keyClick(e, Qt::Key_Home);
         QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
       },
       "bc", 0},
      {"a capital replaces the selection",
       [](QLineEdit* e) {
         QTest::keyClicks(e, "abc");
         // With everything selected, the lower-cased "q" replaces all three characters.
         e->selectAll();
         QTest::keyClicks(e, "Q");
       },
       "q", 0},
  };
  // All cases share one dialog; the field and the beep count are reset before each case.
  Run([&](QWidget* w) {
    auto* eID = Find<QLineEdit>(w, "eID");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      eID->clear();
      beeper.beeps = 0;
      c.type(eID);
      EXPECT_EQ(eID->text(), c.name);
      EXPECT_EQ(beeper.beeps, c.beeps);
    }
    // Closes the dialog so that InputNewId can return.
    ClickButton(w, "bCancel");
  });
}

// Pasted or inserted text obeys the same rule: a name can never hold a character that
// typing could not produce. Characters are dropped before the 20-character limit
// cuts the end of the insertion; a paste that lost characters beeps once.
TEST_F(InputIdDlg, PastedNameFollowsTheSameRule) {
  struct Case {
    const char* what;
    QString before;
    // A value of -1 makes the loop call selectAll instead of setCursorPosition.
    int cursor;  // -1: everything selected
    QString pasted;
    QString name;
    int beeps;
  };
  // Characters are dropped before the text is cut. For example, 24 '@' followed by "x" leaves "x",
  // even though the raw paste is longer than 20. For "into the middle", 10 existing characters
  // leave room for only 10 of the 15 X's: "abcde" + 10 "x" + "fghij". Cutting alone does not beep.
  const Case cases[] = {
      {"blank", "", 0, "Ann Lee", "ann_lee", 0},
      {"at sign", "", 0, "a@b", "ab", 1},
      {"letters outside ASCII and a line break", "", 0, QString::fromUtf8("J\u00F6rg M\u00FCller\n"),
       "jrg_mller", 1},
      {"control characters", "", 0, "\tbob\r\n", "bob", 1},
      {"characters that show nothing", "", 0, QString::fromUtf8("\u00A0\u2007\u3000\u200B\u0085"), "", 1},
      {"character beyond the BMP", "", 0, QString::fromUtf8("\U0001F511"), "", 1},
      {"too long", "", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrst", 0},
      {"dropped characters do not count", "", 0, "@@@@@@@@@@@@@@@@@@@@@@@@x", "x", 1},
      {"into the middle, cut to what fits", "abcdefghij", 5, "XXXXXXXXXXXXXXX",
       "abcdexxxxxxxxxxfghij", 0},
      {"over the whole text", "abcdefghijklmnopqrst", -1, "New Name", "new_name", 0},
  };
  // Ctrl+V goes through the keyboard path and insert() is called directly; both must meet the same
  // filter.
  const std::pair<const char*, std::function<void(QLineEdit*, const QString&)>> ways[] = {
      {"clipboard",
       [](QLineEdit* e, const QString& text) {
         QGuiApplication::clipboard()->setText(text);
         QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
       }},
      {"insert", [](QLineEdit* e, const QString& text) { e->insert(text); }},
  };
  Run([&](QWidget* w) {
    auto* eID = Find<QLineEdit>(w, "eID");
    for (const auto& [way, paste] : ways) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << way << ": " << c.what);
        // setText leaves the cursor at the end, so the insert point is set afterwards.
        eID->setText(c.before);
        if (c.cursor < 0) {
          eID->selectAll();
        } else {
          eID->setCursorPosition(c.cursor);
        }
        beeper.beeps = 0;
        paste(eID, c.pasted);
        EXPECT_EQ(eID->text(), c.name);
        EXPECT_EQ(beeper.beeps, c.beeps);
      }
    }
    ClickButton(w, "bCancel");
  });
}

TEST_F(InputIdDlg, OkIsRefusedWhileNameOrDescriptionIsEmpty) {
  bool openWithoutName = false, openWithoutDescription = false, openWithBlankDescription = false;
  QString focusWithoutName, focusWithoutDescription;
  int beepsWithoutName = 0, beepsWithoutDescription = 0, beepsWithBlankDescription = 0;
  const Outcome outcome = Run([&](QWidget* w) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    auto* eID = Find<QLineEdit>(w, "eID");
    auto* eDescription = Find<QLineEdit>(w, "eDescription");

    eDescription->setFocus();
    // Return in the description field triggers the default OK button. With the name empty, the
    // dialog must stay open, move focus to eID and beep once.
    QTest::keyClick(eDescription, Qt::Key_Return);  // the default button
    openWithoutName = w->isVisible();
    focusWithoutName = FocusName();
    beepsWithoutName = beeper.beeps;

    // Once a name is typed, the empty description is what blocks OK; focus moves there and the
    // total reaches 2 beeps.
    QTest::keyClicks(eID, "Bob");
    ClickButton(w, "bOK");
    openWithoutDescription = w->isVisible();
    focusWithoutDescription = FocusName();
    beepsWithoutDescription = beeper.beeps;

    // A description of only blanks is refused as well, for a third beep.
    QTest::keyClicks(eDescription, "   ");
    ClickButton(w, "bOK");
    openWithBlankDescription = w->isVisible();
    beepsWithBlankDescription = beeper.beeps;

    // This text follows the three blanks already typed. The expected result "Sales office" shows
    // that both ends are trimmed.
    QTest::keyClicks(eDescription, "Sales office  ");
    ClickButton(w, "bOK");
  });
  EXPECT_TRUE(openWithoutName);
  EXPECT_EQ(focusWithoutName, "eID");
  EXPECT_EQ(beepsWithoutName, 1);
  EXPECT_TRUE(openWithoutDescription);
  EXPECT_EQ(focusWithoutDescription, "eDescription");
  EXPECT_EQ(beepsWithoutDescription, 2);
  EXPECT_TRUE(openWithBlankDescription);
  EXPECT_EQ(beepsWithBlankDescription, 3);

  EXPECT_TRUE(outcome.ok);
  // "Bob" was typed; the key filter lower-cases it.
  EXPECT_EQ(outcome.name, "bob");
  EXPECT_EQ(outcome.description, u"Sales office");  // trimmed
}

TEST_F(InputIdDlg, NameOfBlanksOnlyIsAccepted) {
  const Outcome outcome = Run([](QWidget* w) {
    // Blanks become "___", so the name is not empty and OK is accepted.
    QTest::keyClicks(Find(w, "eID"), "   ");
    QTest::keyClicks(Find(w, "eDescription"), "Nobody in particular");
    ClickButton(w, "bOK");
  });
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.name, "___");
  EXPECT_EQ(outcome.description, u"Nobody in particular");
}

// The description comes back as typed, also with characters that the ANSI code page
// (1252 here) lacks.
TEST_F(InputIdDlg, DescriptionKeepsEveryCharacter) {
  // The text has a leading and a trailing blank, non-ASCII characters and one character outside
  // the BMP; only the blanks at the ends may be lost.
  const QString typed = QString::fromUtf8(
      " \u041E\u0442\u0434\u0435\u043B \u043F\u0440\u043E\u0434\u0430\u0436 \u20AC & \U0001F511 ");
  const Outcome outcome = Run([&](QWidget* w) {
    QTest::keyClicks(Find(w, "eID"), "sales");
    TypeText(Find(w, "eDescription"), typed);
    ClickButton(w, "bOK");
  });
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.description, foundation::ToWide(typed.trimmed()));
  // The description field has no character filter, so nothing beeps.
  EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(InputIdDlg, CancelEscAndCloseAnswerFalse) {
  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"Cancel", [](QWidget* w) { ClickButton(w, "bCancel"); }},
      {"Esc", [](QWidget* w) { QTest::keyClick(Find(w, "eDescription"), Qt::Key_Escape); }},
      {"close", [](QWidget* w) { w->close(); }},
  };
  for (const auto& [name, finish] : ways) {
    SCOPED_TRACE(name);
    bool closed = false;
    // The init-capture copies `finish` because a structured binding cannot be captured directly
    // before C++20.
    const Outcome outcome = Run([&, finish = finish](QWidget* w) {
      QTest::keyClicks(Find(w, "eID"), "bob");
      QTest::keyClicks(Find(w, "eDescription"), "Sales");
      finish(w);
      // Visibility is read inside the action, while the dialog still exists.
      closed = !w->isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(outcome.ok);
    // Although both fields were filled, leaving by any of the three ways keeps the sentinels.
    EXPECT_EQ(outcome.name, "untouched");
    EXPECT_EQ(outcome.description, u"untouched");
  }
}

TEST_F(InputIdDlg, HelpOpensItsContextAndKeepsTheDialogOpen) {
  // Records the help contexts that are requested while it is alive.
  pswtest::RecordingHelp help;
  bool open = false;
  const Outcome outcome = Run([&](QWidget* w) {
    ClickButton(w, "bHelp");
    open = w->isVisible();
    ClickButton(w, "bCancel");
  });
  EXPECT_TRUE(open);
  // Exactly one request is made, for this single context.
  EXPECT_EQ(help.contexts, std::vector<int>{1005});
  EXPECT_FALSE(outcome.ok);
}

TEST_F(InputIdDlg, LanguageFileRecaptionsTheForm) {
  using namespace lngfile;
  pswtest::ScopedGerman german(
      {Form("InputIdForm", "Neue ID anlegen",
            {Component("lEdit", 1, {"", "Benutzername"}),
             Component("lDescription", 1, {"", "Beschreibung"}),
             Component("bCancel", 2, {"", "Abbrechen"}), Component("bHelp", 2, {"", "Hilfe"})})},
      {});
  Run([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Neue ID anlegen");
    EXPECT_EQ(Find<QLabel>(w, "lEdit")->text(), "Benutzername");
    EXPECT_EQ(Find<QLabel>(w, "lDescription")->text(), "Beschreibung");
    EXPECT_EQ(Find<QPushButton>(w, "bOK")->text(), "OK");
    EXPECT_EQ(Find<QPushButton>(w, "bCancel")->text(), "Abbrechen");
    EXPECT_EQ(Find<QPushButton>(w, "bHelp")->text(), "Hilfe");
    ClickButton(w, "bCancel");
  });
}

}  // namespace
