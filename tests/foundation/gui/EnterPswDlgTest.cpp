/*
 * Drives the password dialog through ExecEnterPasswordDlgEx, ExecEnterPasswordDlg and
 * ExecInputTextDlg. Before each call a test queues a callback with WhenModalAppears; once the
 * modal form opens, the callback finds widgets by object name, inspects them and ends the form by
 * a click, a key or closing. The test then checks the return code (kPswResultOK, kPswResultCancel
 * or kPswResultCustom), the caller's TShortString and the check-box value. Other tests cover the
 * layout bands, title wrapping, help, ANSI and UTF-16 entry, the buffer limit, the keyboard
 * indicator, translation, worker threads, and a replaceable runner that receives
 * TEnterPasswordParams.
 */
#include "foundation/gui/EnterPswDlg.h"

#include "foundation/Utils.h"
#include "foundation/gui/QtText.h"
#include "foundation/gui/RichEdit.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/GuiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <functional>

namespace {

using namespace foundation;
using pswtest::Bytes;
using pswtest::Find;
using pswtest::TypeText;
using testsupport::ClickButton;
using testsupport::WhenModalAppears;

class EnterPswDlg : public pswtest::PasswordDlgTest {};

// Runs the dialog with the buffer as the caller gives it, the user doing `act`.
int Ask(TShortString& psw, std::function<void(QWidget*)> act, const WideString& title = u"",
        int helpContext = 0, uint8_t flags = 0) {
  // The callback is queued before the call because the call blocks until the form is finished.
  WhenModalAppears(std::move(act));
  // The caption, the 255-byte limit, the empty list title, custom and check-box captions and the
  // missing check-box value are fixed here; only the title, help context and flags vary.
  return ExecEnterPasswordDlgEx(u"Kelvane", title, psw, 255, u"", nullptr, nullptr, u"", u"",
                                nullptr, helpContext, flags);
}

TEST_F(EnterPswDlg, TypedEntryReachesTheCallerAfterOK) {
  TShortString psw("old");
  QString shown;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  QString editAfterClose = "not read";
  const int result = Ask(psw, [&](QWidget* w) {
    auto* edit = Find<QLineEdit>(w, "ePsw");
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    // When the form opens, the edit has focus and its old text is not selected.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_FALSE(edit->hasSelectedText());
    shown = edit->text();
    echo = edit->echoMode();
    edit->selectAll();
    QTest::keyClicks(edit, "N3w pass");
    ClickButton(w, "bOK");
    editAfterClose = edit->text();  // the form still exists until the runner returns
  });
  EXPECT_EQ(result, kPswResultOK);
  EXPECT_EQ(Bytes(psw), "N3w pass");
  EXPECT_EQ(shown, "old");
  EXPECT_EQ(echo, QLineEdit::Password);
  // After OK the edit is emptied, so the typed password does not stay in the form.
  EXPECT_EQ(editAfterClose, "");
}

TEST_F(EnterPswDlg, EnterInTheEditAnswersOK) {
  TShortString psw;
  EXPECT_EQ(Ask(psw,
                [&](QWidget* w) {
                  auto* edit = Find<QLineEdit>(w, "ePsw");
                  QTest::keyClicks(edit, "1234");
                  // Return in the edit acts as the OK button.
                  QTest::keyClick(edit, Qt::Key_Return);
                }),
            kPswResultOK);
  EXPECT_EQ(Bytes(psw), "1234");
}

TEST_F(EnterPswDlg, CancelEscCloseAndCustomLeaveTheCallersData) {
  // Every way out other than OK must leave psw and the check-box value as the caller gave them;
  // the custom button differs only in its return code.
  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"Cancel", [](QWidget* w) { ClickButton(w, "bCancel"); }},
      {"Esc", [](QWidget* w) { QTest::keyClick(Find<QLineEdit>(w, "ePsw"), Qt::Key_Escape); }},
      {"close", [](QWidget* w) { w->close(); }},
      {"custom", [](QWidget* w) { ClickButton(w, "bCustom"); }},
  };
  for (const auto& [name, finish] : ways) {
    SCOPED_TRACE(name);
    TShortString psw("kept");
    bool check = true;
    WhenModalAppears([&](QWidget* w) {
      auto* edit = Find<QLineEdit>(w, "ePsw");
      edit->clear();
      QTest::keyClicks(edit, "typed");
      // Toggles the box, so any change leaking back to the caller would show in check.
      Find<QCheckBox>(w, "CheckBox")->click();
      finish(w);
    });
    const int result = ExecEnterPasswordDlgEx(u"", u"", psw, 255, u"", nullptr, nullptr,
                                              u"&Skip", u"&Remember", &check, 0, 0);
    EXPECT_EQ(result, std::string(name) == "custom" ? kPswResultCustom : kPswResultCancel);
    EXPECT_EQ(Bytes(psw), "kept");
    // check started true and was toggled in the form, so true means the toggle was dropped.
    EXPECT_TRUE(check);
  }
}

TEST_F(EnterPswDlg, CheckBoxStartsFromTheValueAndReturnsItAfterOK) {
  for (bool initial : {false, true}) {
    TShortString psw;
    bool value = initial;
    // Starts opposite to the expected value, so the test fails if the callback never runs.
    bool shownChecked = !initial;
    WhenModalAppears([&](QWidget* w) {
      auto* box = Find<QCheckBox>(w, "CheckBox");
      shownChecked = box->isChecked();
      EXPECT_EQ(box->text(), "&Remember");
      EXPECT_TRUE(Find(w, "pnCheckbox")->isVisible());
      box->click();
      ClickButton(w, "bOK");
    });
    EXPECT_EQ(ExecEnterPasswordDlgEx(u"", u"", psw, 255, u"", nullptr, nullptr, u"", u"&Remember",
                                     &value, 0, 0),
              kPswResultOK);
    EXPECT_EQ(shownChecked, initial);
    // After OK the toggled state reaches the caller.
    EXPECT_EQ(value, !initial);
  }
}

TEST_F(EnterPswDlg, CustomButtonShowsItsCaptionAndIsWideEnough) {
  TShortString psw;
  const WideString caption = u"Use the token's default PIN instead";
  WhenModalAppears([&](QWidget* w) {
    auto* button = Find<QPushButton>(w, "bCustom");
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), ToQString(caption));
    // The button must fit its caption plus one 'Z' of margin on each side.
    const int needed =
        button->fontMetrics().horizontalAdvance("Z" + ToQString(caption) + "Z");
    EXPECT_GE(button->width(), needed);
    ClickButton(w, "bCustom");
  });
  EXPECT_EQ(ExecEnterPasswordDlgEx(u"", u"", psw, 255, u"", nullptr, nullptr, caption, u"",
                                   nullptr, 0, 0),
            kPswResultCustom);
}

// The form's layout for one call: which bands show and the form's height.
struct Layout {
  bool top, checkbox, custom, edit, cancel;
  int height;
  int bandHeights;  // the heights of the visible bands, added up
};

// Reads each band's visibility and adds up the heights of the visible bands, for comparison with
// the form's height.
Layout LayoutOf(QWidget* w) {
  Layout l{};
  l.top = Find(w, "TopPanel")->isVisible();
  l.checkbox = Find(w, "pnCheckbox")->isVisible();
  l.custom = Find(w, "bCustom")->isVisible();
  l.edit = Find(w, "ePsw")->isVisible();
  l.cancel = Find(w, "bCancel")->isVisible();
  l.height = w->height();
  for (const char* band : {"TopPanel", "ClientPanel", "pnCheckbox", "BottomPanel"})
    if (QWidget* b = Find(w, band); b->isVisible()) l.bandHeights += b->height();
  return l;
}

TEST_F(EnterPswDlg, BandsShowWhatTheCallerGives) {
  const std::vector<AnsiString> lines = {"alice", "bob", "caf\xE9"};
  Layout full{}, plain{};
  QStringList listed;
  QString listTitle;
  TShortString psw;
  bool check = false;

  WhenModalAppears([&](QWidget* w) {
    full = LayoutOf(w);
    auto* list = Find<QListWidget>(w, "ListBox");
    for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
    listTitle = Find<QLabel>(w, "lListTitle")->text();
    ClickButton(w, "bCancel");
  });
  // Every optional part is given: list title and lines, custom button, and check-box caption and
  // value.
  ExecEnterPasswordDlgEx(u"", u"", psw, 255, u"Readers", &lines, nullptr, u"More", u"Keep",
                         &check, 0, 0);
  WhenModalAppears([&](QWidget* w) {
    plain = LayoutOf(w);
    ClickButton(w, "bCancel");
  });
  // No optional part is given, so the top band, the check-box band and the custom button must stay
  // hidden.
  ExecEnterPasswordDlg(u"", u"", psw, 255, u"", nullptr, nullptr, 0, 0);

  EXPECT_TRUE(full.top && full.checkbox && full.custom && full.edit && full.cancel);
  EXPECT_FALSE(plain.top || plain.checkbox || plain.custom);
  EXPECT_TRUE(plain.edit && plain.cancel);
  // The 8-bit list entry is read in the ANSI page, so its last byte shows as é.
  EXPECT_EQ(listed, (QStringList{"alice", "bob", "caf\u00E9"}));
  EXPECT_EQ(listTitle, "Readers");
  // The form is exactly as high as its visible bands.
  EXPECT_EQ(full.height, full.bandHeights);
  EXPECT_EQ(plain.height, plain.bandHeights);
  EXPECT_LT(plain.height, full.height);
}

TEST_F(EnterPswDlg, BufferOfOneZeroIsAMessageWithoutInput) {
  int normalHeight = 0, editHeight = 0;
  TShortString probe;
  // A normal form is measured first, to give heights to compare the message form with.
  Ask(probe, [&](QWidget* w) {
    normalHeight = w->height();
    editHeight = Find(w, "ePsw")->height();
    ClickButton(w, "bCancel");
  });

  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"OK", [](QWidget* w) { ClickButton(w, "bOK"); }},
      {"Esc", [](QWidget* w) { QTest::keyClick(Find(w, "bOK"), Qt::Key_Escape); }},
  };
  for (const auto& [name, finish] : ways) {
    SCOPED_TRACE(name);
    // A buffer holding one zero byte turns the dialog into a message: no edit, no Cancel, and a
    // form shorter by the edit's height.
    TShortString psw(std::string_view("\0", 1));
    Layout shown{};
    const int result = Ask(
        psw,
        [&](QWidget* w) {
          shown = LayoutOf(w);
          finish(w);
        },
        u"The token was initialised.");
    EXPECT_EQ(result, kPswResultOK);
    EXPECT_FALSE(shown.edit);
    EXPECT_FALSE(shown.cancel);
    EXPECT_EQ(shown.height, normalHeight - editHeight);
    // OK and Esc both return OK and leave the buffer empty.
    EXPECT_EQ(psw.Length(), 0u);
  }
  // Closing the window is still a cancel.
  TShortString psw(std::string_view("\0", 1));
  EXPECT_EQ(Ask(psw, [](QWidget* w) { w->close(); }), kPswResultCancel);
  // Closing cancels and leaves the zero byte in place.
  EXPECT_EQ(Bytes(psw), std::string(1, '\0'));
}

TEST_F(EnterPswDlg, EmptyBufferShowsAnEmptyEdit) {
  TShortString psw;
  QString shown = "x";
  bool visible = false;
  Ask(psw, [&](QWidget* w) {
    shown = Find<QLineEdit>(w, "ePsw")->text();
    visible = Find(w, "ePsw")->isVisible();
    ClickButton(w, "bOK");
  });
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(visible);
  // OK on an empty edit leaves an empty buffer.
  EXPECT_EQ(psw.Length(), 0u);
}

TEST_F(EnterPswDlg, CaptionAndTitleAndTheTitleWrap) {
  struct Shown {
    QString caption, title;
    int height = 0, titleHeight = 0, editTop = 0;
    bool titleFits = false;
  };
  auto show = [](const WideString& caption, const WideString& title) {
    Shown s;
    TShortString psw;
    WhenModalAppears([&](QWidget* w) {
      auto* label = Find<QLabel>(w, "lTitle");
      s.caption = w->windowTitle();
      s.title = label->text();
      s.height = w->height();
      s.titleHeight = label->height();
      s.editTop = Find(w, "ePsw")->y();
      // If heightForWidth at the label's width is no more than its height, the wrapped title is
      // not clipped.
      s.titleFits = label->heightForWidth(label->width()) <= label->height();
      ClickButton(w, "bCancel");
    });
    ExecEnterPasswordDlg(caption, title, psw, 255, u"", nullptr, nullptr, 0, 0);
    return s;
  };
  const Shown byDefault = show(u"", u"");
  const Shown shortTitle = show(u"Token login", u"Enter the user PIN:");
  const WideString longText =
      u"Enter the Master Password of the ID store. It protects every encryption ID kept "
      u"in the file, so type it with care and check the keyboard layout before you do.";
  const Shown longTitle = show(u"", longText);

  // An empty caption and title fall back to "Enter password" and "&Password".
  EXPECT_EQ(byDefault.caption, "Enter password");
  EXPECT_EQ(byDefault.title, "&Password");
  EXPECT_EQ(shortTitle.caption, "Token login");
  EXPECT_EQ(shortTitle.title, "Enter the user PIN:");
  EXPECT_EQ(shortTitle.height, byDefault.height);
  EXPECT_EQ(shortTitle.titleHeight, byDefault.titleHeight);

  const int delta = longTitle.titleHeight - byDefault.titleHeight;
  EXPECT_GT(delta, 0);
  EXPECT_TRUE(longTitle.titleFits);
  // The extra height of the wrapped title is added to the form and pushes the edit down by the
  // same amount.
  EXPECT_EQ(longTitle.height, byDefault.height + delta);
  EXPECT_EQ(longTitle.editTop, byDefault.editTop + delta);
}

TEST_F(EnterPswDlg, HelpButtonOnlyWithAContextAndItKeepsTheDialogOpen) {
  pswtest::RecordingHelp help;
  TShortString psw;
  // Each starts opposite to what the test expects, so a callback that never ran would fail the
  // test.
  bool shownWithout = true, enabledWithout = true, stillOpen = false;
  Ask(psw, [&](QWidget* w) {
    shownWithout = Find(w, "bHelp")->isVisible();
    enabledWithout = Find(w, "bHelp")->isEnabled();
    ClickButton(w, "bCancel");
  });
  Ask(
      psw,
      [&](QWidget* w) {
        EXPECT_TRUE(Find(w, "bHelp")->isVisible());
        // Help is requested through the RecordingHelp double, and the form must still be open
        // afterwards.
        ClickButton(w, "bHelp");
        stillOpen = w->isVisible();
        ClickButton(w, "bCancel");
      },
      u"", 1001);
  EXPECT_FALSE(shownWithout);
  EXPECT_FALSE(enabledWithout);
  EXPECT_TRUE(stillOpen);
  // Only the second call, with context 1001, reaches help.
  EXPECT_EQ(help.contexts, std::vector<int>{1001});
}

TEST_F(EnterPswDlg, InputTextIsShownInClear) {
  TShortString text("Old label");
  QLineEdit::EchoMode echo = QLineEdit::Password;
  WhenModalAppears([&](QWidget* w) {
    auto* edit = Find<QLineEdit>(w, "ePsw");
    echo = edit->echoMode();
    edit->selectAll();
    QTest::keyClicks(edit, "Office token");
    ClickButton(w, "bOK");
  });
  // ExecInputTextDlg shows the edit in clear with a 32-byte limit and returns true on OK.
  EXPECT_TRUE(ExecInputTextDlg(nullptr, u"Token label", u"&Label:", text, 32, 0));
  EXPECT_EQ(echo, QLineEdit::Normal);
  EXPECT_EQ(Bytes(text), "Office token");
}

TEST_F(EnterPswDlg, PlainEntryIsAnsiAndUnicodeEntryIsUtf16) {
  // A plain edit stores the ANSI code page's bytes (1252 here); a Unicode edit any
  // character, as UTF-16LE.
  TShortString plain;
  Ask(plain, [](QWidget* w) {
    // In plain mode é maps to its 1252 byte, and ж, which that page lacks, becomes '?'.
    TypeText(Find(w, "ePsw"), QStringLiteral("caf\u00E9 \u0436"));
    ClickButton(w, "bOK");
  });
  EXPECT_EQ(Bytes(plain), "caf\xE9 ?");

  // In Unicode mode the buffer is read as UTF-16LE bytes, so the edit opens showing the two
  // letters.
  TShortString wide(WideToBytes(u"\u043F\u0430"));
  bool isUnicodeEdit = false;
  QString shown;
  Ask(
      wide,
      [&](QWidget* w) {
        auto* edit = Find<QLineEdit>(w, "ePsw");
        isUnicodeEdit = qobject_cast<TRichEdit*>(edit) != nullptr;
        shown = edit->text();
        // Moves the cursor to the end so the typed text is appended to the existing text.
        edit->end(false);
        // The key character lies outside the BMP and takes two UTF-16 units.
        TypeText(edit, QStringLiteral("\u0440\u043E\u043B\u044C \U0001F511"));
        ClickButton(w, "bOK");
      },
      u"", 0, kPswUnicode);
  EXPECT_TRUE(isUnicodeEdit);
  EXPECT_EQ(shown, QStringLiteral("\u043F\u0430"));
  EXPECT_EQ(Bytes(wide), WideToBytes(u"\u043F\u0430\u0440\u043E\u043B\u044C \U0001F511"));
}

TEST_F(EnterPswDlg, TheEditTakesNoMoreThanTheBufferHolds) {
  // Typing stops where the 255-byte buffer ends: 255 8-bit characters, or 127
  // UTF-16 units (254 bytes) in Unicode mode, rather than a silent cut afterwards.
  for (uint8_t flags : {uint8_t{0}, kPswUnicode}) {
    SCOPED_TRACE(int(flags));
    TShortString psw;
    int typed = 0;
    Ask(
        psw,
        [&](QWidget* w) {
          auto* edit = Find<QLineEdit>(w, "ePsw");
          QTest::keyClicks(edit, QString(300, 'k'));
          typed = int(edit->text().size());
          ClickButton(w, "bOK");
        },
        u"", 0, flags);
    // Of 300 keys, plain mode keeps 255 one-byte characters, and Unicode mode keeps 127 units (254
    // bytes), since the odd last byte cannot hold a unit.
    const size_t units = flags ? 127 : 255;
    EXPECT_EQ(typed, int(units));
    EXPECT_EQ(psw.Length(), flags ? 2 * units : units);
  }
}

TEST_F(EnterPswDlg, KeyboardIndicatorFollowsTheFirstKeyPress) {
  struct Case {
    int layouts;
    const char* language;
    bool caps;
    const char* shown;  // nullptr: hidden
  };
  // Before any key the indicator reads " EN " whatever the fake keyboard says, so only a key press
  // refreshes it. It then shows the language when there is more than one layout and "(Caps)" when
  // Caps Lock is on, and it hides when neither applies.
  const Case cases[] = {
      {2, "ru", true, " RU (Caps) "},
      {3, "de", false, " DE "},
      {1, "en", true, "  (Caps) "},
      {1, "en", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    pswtest::FakeKeyboard caseKeyboard(c.layouts, c.language, c.caps);
    TShortString psw;
    QString before, after;
    bool visibleBefore = false, visibleAfter = true;
    Ask(psw, [&](QWidget* w) {
      auto* indicator = Find<QLabel>(w, "lLanguage");
      before = indicator->text();
      visibleBefore = indicator->isVisible();
      QTest::keyClick(Find(w, "ePsw"), Qt::Key_A);
      after = indicator->text();
      visibleAfter = indicator->isVisible();
      ClickButton(w, "bCancel");
    });
    EXPECT_EQ(before, " EN ");
    EXPECT_TRUE(visibleBefore);
    EXPECT_EQ(visibleAfter, c.shown != nullptr);
    if (c.shown != nullptr) {
      EXPECT_EQ(after, c.shown);
    }
  }
}

TEST_F(EnterPswDlg, TheLanguageFileTranslatesTheForm) {
  using lngfile::Component;
  using lngfile::Form;
  // Installs German translations of the form caption, lTitle and bCancel for the length of the
  // test.
  pswtest::ScopedGerman german(
      {Form("EnterPswDlg", "Kennwort eingeben",
            {Component("lTitle", 1, {"", "&Kennwort"}),
             Component("bCancel", 3, {"", "Abbrechen"})})},
      {});
  TShortString psw;
  WhenModalAppears([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Kennwort eingeben");
    EXPECT_EQ(Find<QLabel>(w, "lTitle")->text(), "&Kennwort");
    EXPECT_EQ(Find<QPushButton>(w, "bCancel")->text(), "Abbrechen");
    ClickButton(w, "bCancel");
  });
  ExecEnterPasswordDlg(u"", u"", psw, 255, u"", nullptr, nullptr, 0, 0);
}

TEST_F(EnterPswDlg, WorkerThreadGetsTheSameAnswerFromTheMainThread) {
  TShortString psw("seed");
  QThread* dialogThread = nullptr;
  bool result = false;
  WhenModalAppears([&](QWidget* w) {
    // Recorded to show the form runs on the main thread even when the call comes from a worker.
    dialogThread = w->thread();
    auto* edit = Find<QLineEdit>(w, "ePsw");
    edit->selectAll();
    QTest::keyClicks(edit, "from a worker");
    ClickButton(w, "bOK");
  });
  pswtest::OnWorker(
      [&] { result = ExecEnterPasswordDlg(u"", u"", psw, 255, u"", nullptr, nullptr, 0, 0); });
  EXPECT_TRUE(result);
  EXPECT_EQ(Bytes(psw), "from a worker");
  EXPECT_EQ(dialogThread, QApplication::instance()->thread());
}

TEST_F(EnterPswDlg, RoutinesHandTheirArgumentsToTheRunner) {
  // Replacing the runner shows the parameters each routine builds, with no form shown.
  struct Recorder final : IEnterPasswordDlgRunner {
    int Run(TEnterPasswordParams& p) override {
      calls.push_back(p);
      // Writes "answer" to show the runner can fill the caller's buffer.
      p.password->Assign("answer");
      return answer;
    }
    std::vector<TEnterPasswordParams> calls;
    int answer = kPswResultOK;
  } recorder;
  ScopedEnterPasswordDlgRunner scope(recorder);
  QWidget owner;
  TShortString text;
  EXPECT_TRUE(ExecInputTextDlg(&owner, u"Cap", u"Title", text, 32, 77));
  recorder.answer = kPswResultCustom;
  const std::vector<AnsiString> list = {"one"};
  EXPECT_FALSE(
      ExecEnterPasswordDlg(u"C", u"T", text, 255, u"L", &list, nullptr, 1001, kPswUnicode));

  ASSERT_EQ(recorder.calls.size(), 2u);
  const TEnterPasswordParams& input = recorder.calls[0];
  EXPECT_EQ(input.caption, u"Cap");
  EXPECT_EQ(input.title, u"Title");
  EXPECT_EQ(input.owner, &owner);
  EXPECT_EQ(input.password, &text);
  EXPECT_EQ(input.list, nullptr);
  // The input dialog gets no custom button and no check box.
  EXPECT_TRUE(input.customButton.empty() && input.checkBoxCaption.empty());
  EXPECT_EQ(input.helpContext, 77);
  // ExecInputTextDlg passes kPswVisible alone, while ExecEnterPasswordDlg passes its flags through
  // as given.
  EXPECT_EQ(input.flags, kPswVisible);
  const TEnterPasswordParams& password = recorder.calls[1];
  EXPECT_EQ(password.list, &list);
  EXPECT_EQ(password.listTitle, u"L");
  EXPECT_EQ(password.helpContext, 1001);
  EXPECT_EQ(password.flags, kPswUnicode);
}

}  // namespace
