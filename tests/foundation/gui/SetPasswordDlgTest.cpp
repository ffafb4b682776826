/*
 * Tests ExecSetPasswordDlg. The function shows a modal dialog with a password edit ePsw and a
 * confirmation edit eCfm. It writes the entry into the caller's TShortString only when OK is
 * clicked and both entries are equal and can be stored. The call blocks until the dialog closes,
 * so each test first registers the user's actions with WhenModalAppears and then calls it.
 * ScriptedMessageBoxes captures the error boxes. A mismatch or an entry the code page cannot hold
 * shows an error and keeps the dialog open with the result untouched. Other tests cover layout,
 * limits, Unicode edits, help, translation, calls from a worker and the replaceable runner.
 */
#include "foundation/gui/SetPasswordDlg.h"

#include "foundation/Utils.h"
#include "foundation/gui/RichEdit.h"
#include "platform/CodePages.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/GuiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <functional>
#include <optional>
#include <string>

namespace {

using namespace foundation;
using pswtest::Bytes;
using pswtest::Find;
using pswtest::TypeText;
using testsupport::ClickButton;
using testsupport::ScriptedMessageBoxes;
using testsupport::WhenModalAppears;

class SetPasswordDlg : public pswtest::PasswordDlgTest {};

// Runs the dialog for a caller that gives a title, a limit and flags; the user does `act`.
bool Choose(TShortString& result, std::function<void(QWidget*)> act, const WideString& title = u"",
            int maxLength = 0, uint8_t flags = 0, int helpContext = 0) {
  // Registered before the call because ExecSetPasswordDlg does not return until the callback has
  // closed the dialog.
  WhenModalAppears(std::move(act));
  // The empty caption and labels select the dialog's defaults, and the empty initial text leaves
  // both edits blank.
  return ExecSetPasswordDlg(u"", u"", u"", "", result, maxLength, title, nullptr, helpContext,
                            flags);
}

// Types the two entries and clicks OK.
void Enter(QWidget* w, const QString& password, const QString& confirmation) {
  TypeText(Find(w, "ePsw"), password);
  TypeText(Find(w, "eCfm"), confirmation);
  ClickButton(w, "bOK");
}

TEST_F(SetPasswordDlg, TwoEqualEntriesAreAccepted) {
  // The result starts as "old" so the test can see it being overwritten.
  TShortString result("old");
  QLineEdit* edit = nullptr;
  EXPECT_TRUE(Choose(result, [&](QWidget* w) {
    edit = Find<QLineEdit>(w, "ePsw");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Find<QLineEdit>(w, "eCfm")->echoMode(), QLineEdit::Password);
    Enter(w, "Tr1cky pass", "Tr1cky pass");
    // Both edits are emptied as the dialog closes.
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(Find<QLineEdit>(w, "eCfm")->text(), "");
  }));
  EXPECT_EQ(Bytes(result), "Tr1cky pass");
}

// Nothing is typed: two empty entries match, so the call succeeds and the old value is replaced by
// a zero-length result.
TEST_F(SetPasswordDlg, TwoEmptyEntriesAreAnEmptyPassword) {
  TShortString result("old");
  EXPECT_TRUE(Choose(result, [](QWidget* w) { ClickButton(w, "bOK"); }));
  EXPECT_EQ(result.Length(), 0u);
}

TEST_F(SetPasswordDlg, MismatchShowsTheErrorAndKeepsTheDialogOpen) {
  ScriptedMessageBoxes boxes;
  TShortString result("old");
  bool openAfterMismatch = false;
  QString pswAfter, cfmAfter, resultAfterMismatch;
  QWidget* dialog = nullptr;
  bool focusOnPswAfterMismatch = false;
  // The values are captured between the two OK clicks, so they show the dialog's state right after
  // the refused attempt.
  const bool accepted = Choose(result, [&](QWidget* w) {
    dialog = w;
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), Find(w, "ePsw"));
    TypeText(Find(w, "ePsw"), "secret");
    Find(w, "eCfm")->setFocus();
    // The entries differ only in the case of one letter, and that still counts as a mismatch.
    TypeText(Find(w, "eCfm"), "Secret");  // differs only in case
    ClickButton(w, "bOK");
    openAfterMismatch = w->isVisible();
    focusOnPswAfterMismatch = QApplication::focusWidget() == Find(w, "ePsw");
    pswAfter = Find<QLineEdit>(w, "ePsw")->text();
    cfmAfter = Find<QLineEdit>(w, "eCfm")->text();
    resultAfterMismatch = QString::fromStdString(Bytes(result));
    // The user corrects the confirmation and tries again.
    auto* confirm = Find<QLineEdit>(w, "eCfm");
    confirm->clear();
    TypeText(confirm, "secret");
    ClickButton(w, "bOK");
  });
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(openAfterMismatch);
  EXPECT_TRUE(focusOnPswAfterMismatch);
  EXPECT_EQ(pswAfter, "secret");
  EXPECT_EQ(cfmAfter, "Secret");
  EXPECT_EQ(resultAfterMismatch, "old");
  EXPECT_EQ(Bytes(result), "secret");
  ASSERT_EQ(boxes.Count(), 1u);
  const TMsgBoxRequest box = boxes.Shown()[0];
  EXPECT_EQ(box.text, u"Password is not confirmed");
  // The error box is owned by the dialog and uses the dialog's title as its caption.
  EXPECT_EQ(box.owner, dialog);
  EXPECT_EQ(box.caption, u"Set password");  // the dialog's title
  EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONERROR);
}

// A plain edit's entry is stored in the ANSI code page, where a character the page
// cannot hold becomes "?". Such an entry is refused with its own error box and the
// dialog stays open; one the page holds (non-ASCII letters included) is stored as its
// bytes in the page. The rows of the program's own page run: 1252 by default, 1251 in
// the run with --ansi-codepage=1251.
class SetPasswordCodePage : public SetPasswordDlg {};

TEST_F(SetPasswordCodePage, AnEntryThePageCannotHoldIsRefused) {
  struct Case {
    int codePage;
    const char* what;
    QString password, confirmation;
    std::optional<std::string> stored;  // nullopt: refused
  };
  const QString russian = QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C");
  const QString german = QStringLiteral("Gr\u00FC\u00DFe");
  // The second row shows that two different entries which would both become question marks are
  // refused, not accepted as equal. The "why?" rows show the difference between a question mark
  // the user typed and one produced by conversion.
  const Case cases[] = {
      {1252, "Cyrillic typed twice", russian, russian, std::nullopt},
      {1252, "two Cyrillic words that are the same question marks",
       russian, QStringLiteral("\u0430\u0430\u0430\u0430\u0430\u0430"), std::nullopt},
      {1252, "one Cyrillic letter among Western ones", german + QStringLiteral("\u044F"),
       german + QStringLiteral("\u044F"), std::nullopt},
      {1252, "Chinese", QStringLiteral("\u5BC6\u7801"), QStringLiteral("\u5BC6\u7801"), std::nullopt},
      {1252, "a character beyond the BMP", QStringLiteral("key\U0001F511"), QStringLiteral("key\U0001F511"),
       std::nullopt},
      {1252, "Western letters of the page", german, german, "Gr\xFC\xDF" "e"},
      {1252, "a question mark of its own", "why?", "why?", "why?"},
      {1252, "a confirmation whose Cyrillic letter is stored as that question mark", "why?",
       QStringLiteral("why\u044F"), std::nullopt},
      {1251, "Cyrillic typed twice", russian, russian, "\xEF\xE0\xF0\xEE\xEB\xFC"},
      {1251, "Western letters outside the page", german, german, std::nullopt},
  };
  bool ran = false;
  for (const Case& c : cases) {
    // Only rows for the running page apply. ran records whether any did, so that a run without
    // rows is reported as skipped rather than passed.
    if (c.codePage != platform::GetACP()) continue;
    ran = true;
    SCOPED_TRACE(c.what);
    ScriptedMessageBoxes boxes;
    TShortString result("old");
    QWidget* dialog = nullptr;
    bool openAfterRefusal = false, focusOnPsw = false;
    QString pswAfter, cfmAfter;
    std::string resultAfterRefusal;
    const bool accepted = Choose(result, [&](QWidget* w) {
      dialog = w;
      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
      Enter(w, c.password, c.confirmation);
      // Accepted rows closed on the first OK, so there is nothing left to do in the dialog.
      if (c.stored) return;
      openAfterRefusal = w->isVisible();
      focusOnPsw = QApplication::focusWidget() == Find(w, "ePsw");
      pswAfter = Find<QLineEdit>(w, "ePsw")->text();
      cfmAfter = Find<QLineEdit>(w, "eCfm")->text();
      resultAfterRefusal = Bytes(result);
      // The user chooses another one.
      Find<QLineEdit>(w, "ePsw")->clear();
      Find<QLineEdit>(w, "eCfm")->clear();
      // After a refusal the dialog must be closed with an entry that every page can hold, or
      // Choose would never return.
      Enter(w, "plain", "plain");
    });
    EXPECT_TRUE(accepted);
    if (c.stored) {
      EXPECT_EQ(boxes.Count(), 0u);
      EXPECT_EQ(Bytes(result), *c.stored);
      continue;
    }
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_TRUE(focusOnPsw);
    EXPECT_EQ(pswAfter, c.password);
    EXPECT_EQ(cfmAfter, c.confirmation);
    EXPECT_EQ(resultAfterRefusal, "old");
    EXPECT_EQ(Bytes(result), "plain");
    ASSERT_EQ(boxes.Count(), 1u);
    const TMsgBoxRequest box = boxes.Shown()[0];
    // The refusal text names the number of the code page in use.
    EXPECT_EQ(box.text, u"The password contains characters that cannot be represented in the current code page (" +
                            AnsiToWide(std::to_string(c.codePage)) + u").");
    EXPECT_EQ(box.owner, dialog);
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONERROR);
  }
  if (!ran) GTEST_SKIP() << "no rows for code page " << platform::GetACP();
}

TEST_F(SetPasswordDlg, CancelEscAndCloseLeaveTheResultUntouched) {
  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"Cancel", [](QWidget* w) { ClickButton(w, "bCancel"); }},
      {"Esc", [](QWidget* w) { QTest::keyClick(Find(w, "eCfm"), Qt::Key_Escape); }},
      {"close", [](QWidget* w) { w->close(); }},
  };
  // Cancel, Esc (pressed even from inside the confirmation edit) and closing the window all return
  // false and leave "kept" untouched.
  for (const auto& [name, finish] : ways) {
    SCOPED_TRACE(name);
    TShortString result("kept");
    EXPECT_FALSE(Choose(result, [&](QWidget* w) {
      TypeText(Find(w, "ePsw"), "new");
      TypeText(Find(w, "eCfm"), "new");
      finish(w);
    }));
    EXPECT_EQ(Bytes(result), "kept");
  }
}

TEST_F(SetPasswordDlg, CaptionLabelsAndInitialText) {
  TShortString result;
  WhenModalAppears([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "New PIN");
    EXPECT_EQ(Find<QLabel>(w, "lPassword")->text(), "&New PIN:");
    EXPECT_EQ(Find<QLabel>(w, "lConfirm")->text(), "Con&firm PIN:");
    EXPECT_EQ(Find<QLineEdit>(w, "ePsw")->text(), "1234");
    EXPECT_EQ(Find<QLineEdit>(w, "eCfm")->text(), "1234");
    ClickButton(w, "bOK");
  });
  // The caller's caption and labels are used as given. The initial text fills both edits, so OK on
  // its own stores "1234".
  EXPECT_TRUE(ExecSetPasswordDlg(u"New PIN", u"&New PIN:", u"Con&firm PIN:", "1234", result, 0,
                                 u"", nullptr, 0, 0));
  EXPECT_EQ(Bytes(result), "1234");

  WhenModalAppears([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Set password");
    EXPECT_EQ(Find<QLabel>(w, "lPassword")->text(), "&Password:");
    EXPECT_EQ(Find<QLabel>(w, "lConfirm")->text(), "&Confirm password:");
    ClickButton(w, "bCancel");
  });
  // Empty strings bring back the default title and labels.
  ExecSetPasswordDlg(u"", u"", u"", "", result, 0, u"", nullptr, 0, 0);
}

// Measures the window and its panels for no title, a short title and a long title that wraps.
TEST_F(SetPasswordDlg, TitleBandIsRemovedWhenEmptyAndGrowsWithALongTitle) {
  struct Shown {
    bool hasBand = false;
    int height = 0, bandHeight = 0, bottomHeight = 0, titleHeight = 0;
    bool titleFits = false;
  };
  auto show = [](const WideString& title) {
    Shown s;
    TShortString result;
    Choose(
        result,
        [&](QWidget* w) {
          auto* band = w->findChild<QWidget*>("pnTop");
          s.hasBand = band != nullptr;
          s.height = w->height();
          s.bottomHeight = Find(w, "pnBottom")->height();
          if (band != nullptr) {
            auto* label = Find<QLabel>(w, "lTitle");
            s.bandHeight = band->height();
            s.titleHeight = label->height();
            s.titleFits = label->heightForWidth(label->width()) <= label->height();
            EXPECT_EQ(label->text(), QString::fromStdU16String(std::u16string(title)));
          } else {
            EXPECT_EQ(w->findChild<QWidget*>("lTitle"), nullptr);
          }
          ClickButton(w, "bCancel");
        },
        title);
    return s;
  };
  const Shown none = show(u"");
  const Shown shortTitle = show(u"Choose the Master Password");
  const Shown longTitle = show(
      u"Choose the Master Password of the new ID store. Nobody can open the store "
      u"without it, so pick one you will remember and keep it safe.");

  EXPECT_FALSE(none.hasBand);
  // Without a title the band is removed, not just hidden, and the window is only as tall as the
  // bottom panel.
  EXPECT_EQ(none.height, none.bottomHeight);
  EXPECT_TRUE(shortTitle.hasBand);
  EXPECT_EQ(shortTitle.height, shortTitle.bandHeight + shortTitle.bottomHeight);
  EXPECT_EQ(shortTitle.bottomHeight, none.bottomHeight);

  // Extra height of the wrapped title label is passed on exactly to the band and the window, and
  // the bottom panel stays the same. For example, a label 30 pixels taller makes both the band and
  // the window 30 pixels taller.
  const int delta = longTitle.titleHeight - shortTitle.titleHeight;
  EXPECT_GT(delta, 0);
  EXPECT_TRUE(longTitle.titleFits);
  EXPECT_EQ(longTitle.bandHeight, shortTitle.bandHeight + delta);
  EXPECT_EQ(longTitle.height, shortTitle.height + delta);
}

TEST_F(SetPasswordDlg, LengthLimitAppliesToBothEdits) {
  struct Case {
    int maxLength;
    uint8_t flags;
    int typable;  // what the edits take
  };
  // A caller's limit of 12 holds in both modes. A limit of 0 falls back to the buffer: 255 bytes
  // for plain edits, or 127 UTF-16 units (254 bytes) with kSetPswUnicode. A limit of 400 is capped
  // at 255.
  const Case cases[] = {
      {12, 0, 12},
      {12, kSetPswUnicode, 12},
      {0, 0, 255},                // no limit of the caller: what the buffer holds
      {0, kSetPswUnicode, 127},   // 127 UTF-16 units, 254 bytes
      {400, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    TShortString result;
    int inPsw = 0, inCfm = 0;
    EXPECT_TRUE(Choose(
        result,
        [&](QWidget* w) {
          const QString typed(300, 'x');
          TypeText(Find(w, "ePsw"), typed);
          TypeText(Find(w, "eCfm"), typed);
          inPsw = int(Find<QLineEdit>(w, "ePsw")->text().size());
          inCfm = int(Find<QLineEdit>(w, "eCfm")->text().size());
          ClickButton(w, "bOK");
        },
        u"", c.maxLength, c.flags));
    EXPECT_EQ(inPsw, c.typable);
    EXPECT_EQ(inCfm, c.typable);
    // The stored length is in bytes: each unit counts twice with the Unicode flag, so 127 units
    // give 254.
    EXPECT_EQ(result.Length(), size_t(c.typable) * (c.flags ? 2 : 1));
  }
}

// With kSetPswUnicode the edits are TRichEdit and the entry is stored as UTF-16 bytes. Cyrillic
// and a character beyond the BMP are accepted here, though a plain edit would refuse them in page
// 1252.
TEST_F(SetPasswordDlg, UnicodeEditsCarryTheEntryAsUtf16) {
  TShortString result;
  bool unicodeEdits = false;
  EXPECT_TRUE(Choose(
      result,
      [&](QWidget* w) {
        unicodeEdits = qobject_cast<TRichEdit*>(Find<QLineEdit>(w, "ePsw")) != nullptr &&
                       qobject_cast<TRichEdit*>(Find<QLineEdit>(w, "eCfm")) != nullptr;
        // The labels still lead to the edits that replaced the plain ones.
        EXPECT_EQ(Find<QLabel>(w, "lPassword")->buddy(), Find(w, "ePsw"));
        // The labels' buddies point to the edits that replaced the plain ones, so the labels'
        // shortcut keys still reach them.
        EXPECT_EQ(Find<QLabel>(w, "lConfirm")->buddy(), Find(w, "eCfm"));
        Enter(w, QStringLiteral("\u043A\u043B\u044E\u0447 \U0001F511"),
              QStringLiteral("\u043A\u043B\u044E\u0447 \U0001F511"));
      },
      u"", 0, kSetPswUnicode));
  EXPECT_TRUE(unicodeEdits);
  EXPECT_EQ(Bytes(result), WideToBytes(u"\u043A\u043B\u044E\u0447 \U0001F511"));
}

TEST_F(SetPasswordDlg, HelpOpensTheDialogsContextAndKeepsItOpen) {
  pswtest::RecordingHelp help;
  // A help context of 0 selects kSetPasswordHelpContext, and a nonzero one is used as given. The
  // help click never closes the dialog.
  for (int given : {0, 1003}) {
    TShortString result;
    bool stillOpen = false;
    Choose(
        result,
        [&](QWidget* w) {
          EXPECT_TRUE(Find(w, "bHelp")->isVisible());
          ClickButton(w, "bHelp");
          stillOpen = w->isVisible();
          ClickButton(w, "bCancel");
        },
        u"", 0, 0, given);
    EXPECT_TRUE(stillOpen);
  }
  EXPECT_EQ(help.contexts, (std::vector<int>{kSetPasswordHelpContext, 1003}));
}

TEST_F(SetPasswordDlg, KeyboardIndicatorAfterTheFirstKeyPress) {
  // The fake keyboard starts with language "uk" and Caps Lock on, and the test changes its fields
  // in the middle of the dialog.
  pswtest::FakeKeyboard ukKeyboard(2, "uk", true);
  TShortString result;
  QString before, after;
  Choose(result, [&](QWidget* w) {
    auto* indicator = Find<QLabel>(w, "lLanguage");
    before = indicator->text();
    QTest::keyClick(Find(w, "eCfm"), Qt::Key_B);
    after = indicator->text();
    ukKeyboard.caps = false;
    ukKeyboard.language = "en";
    QTest::keyClick(Find(w, "ePsw"), Qt::Key_C);
    EXPECT_EQ(indicator->text(), " EN ");
    ClickButton(w, "bCancel");
  });
  // The indicator shows " EN " until the first key press, even though the keyboard reports "uk";
  // it refreshes on each key press in either edit.
  EXPECT_EQ(before, " EN ");
  EXPECT_EQ(after, " UK (Caps) ");
}

TEST_F(SetPasswordDlg, TheLanguageFileTranslatesTheFormAndItsMessages) {
  using lngfile::Component;
  using lngfile::Form;
  // Installs a language file with the form's title, two captions and the messages for the mismatch
  // error (1) and the Caps Lock note (202). Components not listed keep their built-in text.
  pswtest::ScopedGerman german(
      {Form("SetPasswordDlg", "Kennwort festlegen",
            {Component("lPassword", 1, {"", "&Kennwort:"}),
             Component("bCancel", 3, {"", "Abbrechen"})})},
      {{1, "Kennwort nicht best\xE4tigt"}, {202, "(Feststelltaste)"}});
  pswtest::FakeKeyboard germanKeyboard(1, "de", true);
  ScriptedMessageBoxes boxes;
  TShortString result;
  EXPECT_FALSE(Choose(result, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Kennwort festlegen");
    EXPECT_EQ(Find<QLabel>(w, "lPassword")->text(), "&Kennwort:");
    EXPECT_EQ(Find<QPushButton>(w, "bCancel")->text(), "Abbrechen");
    QTest::keyClick(Find(w, "ePsw"), Qt::Key_A);
    EXPECT_EQ(Find<QLabel>(w, "lLanguage")->text(), "  (Feststelltaste) ");
    // "a" against an empty confirmation raises the translated mismatch box. The dialog stays open,
    // so Cancel then gives false.
    ClickButton(w, "bOK");  // "a" against nothing
    ClickButton(w, "bCancel");
  }));
  EXPECT_EQ(boxes.OnlyText(), QStringLiteral("Kennwort nicht best\u00E4tigt"));
}

// German captions longer than the designed label beside the edit: the label grows to
// the left as far as its text needs, its right edge beside the edit, and stops at the
// form's left edge.
TEST_F(SetPasswordDlg, LongTranslatedCaptionsGrowToTheLeftBesideTheirEdits) {
  using lngfile::Component;
  using lngfile::Form;
  // The first caption is a realistic long one. The second, 120 W's, is wider than the form, so its
  // left edge must stop at 0.
  for (const std::string& caption : {std::string("&Kennwort wiederholen (Best\xE4tigung):"),
                                    std::string(120, 'W') + ":"}) {
    SCOPED_TRACE(caption);
    pswtest::ScopedGerman german(
        {Form("SetPasswordDlg", "Kennwort festlegen", {Component("lConfirm", 1, {"", caption})})}, {});
    TShortString result;
    Choose(result, [&](QWidget* w) {
      auto* label = Find<QLabel>(w, "lConfirm");
      const QRect designed = Find<QLabel>(w, "lPassword")->geometry();
      const QRect r = label->geometry();
      EXPECT_GT(r.width(), designed.width());
      EXPECT_EQ(r.right(), designed.right());
      EXPECT_LT(r.right(), Find(w, "eCfm")->geometry().left());
      // The label is right-aligned to where lPassword ends and as wide as its text needs. For
      // example, a right edge of 99 and a hint of 150 give 99 + 1 - 150 = -50, which is clamped to
      // 0.
      EXPECT_EQ(r.left(), std::max(0, designed.right() + 1 - label->sizeHint().width()));
      ClickButton(w, "bCancel");
    });
  }
}

TEST_F(SetPasswordDlg, WorkerThreadGetsTheSameAnswerFromTheMainThread) {
  TShortString result;
  QThread* dialogThread = nullptr;
  WhenModalAppears([&](QWidget* w) {
    dialogThread = w->thread();
    Enter(w, "from a worker", "from a worker");
  });
  bool accepted = false;
  pswtest::OnWorker([&] {
    // OnWorker makes the call from a worker thread. The dialog is still created on the main
    // thread, and the worker gets its answer.
    accepted = ExecSetPasswordDlg(u"", u"", u"", "", result, 100, u"Title", nullptr, 0, 0);
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(Bytes(result), "from a worker");
  EXPECT_EQ(dialogThread, QApplication::instance()->thread());
}

TEST_F(SetPasswordDlg, RoutineHandsItsArgumentsToTheRunner) {
  struct Recorder final : ISetPasswordDlgRunner {
    bool Run(TExecGetSetPDlgParams& p) override {
      calls.push_back(p);
      return true;
    }
    std::vector<TExecGetSetPDlgParams> calls;
  } recorder;
  // While the scope lasts, the recording runner replaces the dialog. It receives every argument in
  // one TExecGetSetPDlgParams, with the result passed as a pointer to the caller's string.
  ScopedSetPasswordDlgRunner scope(recorder);
  QWidget owner;
  TShortString result;
  EXPECT_TRUE(ExecSetPasswordDlg(u"C", u"L1", u"L2", "init", result, 250, u"T", &owner, 1007,
                                 kSetPswUnicode));
  ASSERT_EQ(recorder.calls.size(), 1u);
  const TExecGetSetPDlgParams& p = recorder.calls[0];
  EXPECT_EQ(p.caption, u"C");
  EXPECT_EQ(p.label1, u"L1");
  EXPECT_EQ(p.label2, u"L2");
  EXPECT_EQ(p.initialText, "init");
  EXPECT_EQ(p.result, &result);
  EXPECT_EQ(p.maxLength, 250);
  EXPECT_EQ(p.title, u"T");
  EXPECT_EQ(p.owner, &owner);
  EXPECT_EQ(p.helpContext, 1007);
  EXPECT_EQ(p.flags, kSetPswUnicode);
}

}  // namespace
