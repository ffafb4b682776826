/*
 * Tests the message-box routines in two ways. The first tests use a scripted presenter that
 * records each request (caption, text, style, owner, help context, caller thread) and returns
 * queued answers. The later tests run the real TMessageBoxDlg. The routines build a TMsgBoxRequest
 * from their arguments: they fill in the caption and the error text and add style bits.
 * ScriptedMessageBoxes and ScopedMessageBoxPresenter replace the presenter only for their own
 * scope. A box requested from a worker thread is shown on the main thread, so tests that start a
 * std::thread pump the event loop until the request shows up.
 */
#include "foundation/gui/MsgBox.h"

#include "foundation/gui/MessageBoxDlg.h"
#include "foundation/gui/QtText.h"
#include "platform/HelpService.h"
#include "tests/support/GuiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace foundation;
using testsupport::ScriptedMessageBoxes;

// The caption comes from the first source that gives one. An explicit caption from MsgBoxExA wins
// over the owner's title. A null owner and an owner with an empty title both fall back to the
// product name. The 100-character title comes back as 79 characters, so an owner's title is cut to
// its first 79.
TEST(MsgBox, CaptionComesFromTheOwnerOrTheProductName) {
  QWidget emptyTitle;
  QWidget longTitle;
  longTitle.setWindowTitle(QString(100, QChar('t')));
  QWidget titled;
  titled.setWindowTitle(QStringLiteral("Token \u00E9diteur"));

  ScriptedMessageBoxes boxes;
  MsgBoxA("a", MB_OK, nullptr);
  MsgBoxA("b", MB_OK, &emptyTitle);
  MsgBoxA("c", MB_OK, &longTitle);
  MsgBoxW(u"d", MB_OK, &titled);
  MsgBoxExA("e", MB_OK, &titled, "Explicit", 0);
  auto shown = boxes.Shown();
  // The presenter records requests in call order, so index i matches the i-th call above.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].caption, u"Kelvane");
  EXPECT_EQ(shown[1].caption, u"Kelvane");
  EXPECT_EQ(shown[2].caption, std::u16string(79, u't'));
  EXPECT_EQ(shown[3].caption, u"Token \u00E9diteur");
  EXPECT_EQ(shown[4].caption, u"Explicit");
  // The owner pointer reaches the request unchanged, so the box is tied to the calling window.
  EXPECT_EQ(shown[3].owner, &titled);
}

TEST(MsgBox, NamedBoxesFlagsAndAnswers) {
  struct Case {
    std::function<int()> call;
    uint32_t flags;
    int answer;
    int expected;
  };
  // Each row holds the call, the style it must produce, the answer the presenter returns and the
  // value the call must return. AskYesNoA is true only for IDYES, so IDNO and a bare 0 both give
  // false. AskOkCancelA is true only for IDOK, so IDYES also counts as false.
  const Case cases[] = {
      {[] { return ErrorBoxA("x", nullptr); }, MB_ICONERROR, IDOK, IDOK},
      {[] { return ErrorBoxW(u"x", nullptr); }, MB_ICONERROR, IDOK, IDOK},
      {[] { return WarningBoxA("x", nullptr); }, MB_ICONWARNING, IDOK, IDOK},
      {[] { return InformationBoxW(u"x", nullptr); }, MB_ICONINFORMATION, IDOK, IDOK},
      {[] { return int(AskYesNoA("x", nullptr)); }, MB_YESNO | MB_ICONQUESTION, IDYES, 1},
      {[] { return int(AskYesNoA("x", nullptr)); }, MB_YESNO | MB_ICONQUESTION, IDNO, 0},
      {[] { return int(AskYesNoA("x", nullptr)); }, MB_YESNO | MB_ICONQUESTION, 0, 0},
      {[] { return int(AskOkCancelA("x", nullptr)); }, MB_OKCANCEL | MB_ICONQUESTION, IDOK, 1},
      {[] { return int(AskOkCancelA("x", nullptr)); }, MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, 0},
      {[] { return int(AskOkCancelA("x", nullptr)); }, MB_OKCANCEL | MB_ICONQUESTION, IDYES, 0},
  };
  for (const Case& c : cases) {
    // A fresh presenter for each row means Count() and Shown()[0] see only that row's box.
    ScriptedMessageBoxes boxes({c.answer});
    EXPECT_EQ(c.call(), c.expected);
    ASSERT_EQ(boxes.Count(), 1u);
    // Every box is task-modal and set to the foreground; no help, so not topmost.
    EXPECT_EQ(boxes.Shown()[0].style, c.flags | MB_TASKMODAL | MB_SETFOREGROUND);
    EXPECT_EQ(boxes.Shown()[0].helpContext, 0);
  }
}

// The ANSI routines decode their text through the ANSI code page. CR LF is kept as given; the
// dialog converts it later.
TEST(MsgBox, AnsiTextIsDecodedFromTheAnsiCodePage) {
  ScriptedMessageBoxes boxes;
  ErrorBoxA("caf\xE9\r\nline", nullptr);
  EXPECT_EQ(boxes.Shown()[0].text, u"caf\u00E9\r\nline");
}

// An error box is never empty: a failure without a text says that the operation
// failed. Other boxes show their text as given.
TEST(MsgBox, AnErrorBoxWithoutATextSaysThatTheOperationFailed) {
  // The default text depends on the MB_ICONERROR flag, not on which routine was called: the
  // MsgBoxExW row gets it too. Text made only of whitespace counts as empty. Text with content
  // keeps its surrounding spaces, and boxes without the error icon may be empty.
  const struct Case {
    std::function<void()> show;
    std::u16string shown;
  } cases[] = {
      {[] { ErrorBoxA("", nullptr); }, u"The operation failed."},
      {[] { ErrorBoxW(u"", nullptr); }, u"The operation failed."},
      {[] { ErrorBoxW(u" \r\n\t", nullptr); }, u"The operation failed."},
      {[] { MsgBoxExW(u"", MB_RETRYCANCEL | MB_ICONERROR | MB_HELP, nullptr, u"c", 15001); },
       u"The operation failed."},
      {[] { ErrorBoxW(u" x ", nullptr); }, u" x "},
      {[] { WarningBoxA("", nullptr); }, u""},
      {[] { MsgBoxW(u"", MB_ICONQUESTION | MB_YESNO, nullptr); }, u""},
  };
  for (const Case& c : cases) {
    ScriptedMessageBoxes boxes;
    c.show();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.shown);
  }
}

// With a help context, a box requested on the main thread gets MB_TOPMOST. The same request from a
// worker does not, yet it still carries the help context.
TEST(MsgBox, HelpContextMakesTheBoxTopmostOnlyForTheMainThread) {
  ScriptedMessageBoxes boxes({IDRETRY, IDCANCEL});
  EXPECT_EQ(MsgBoxExW(u"read", 0x4015, nullptr, u"Kelvane", 15001), IDRETRY);
  int fromWorker = 0;
  std::thread worker([&] { fromWorker = MsgBoxExA("read", 0x4015, nullptr, "Kelvane", 15001); });
  while (boxes.Count() < 2) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // The join comes only after the loop has seen the worker's box. The worker blocks until the main
  // thread shows that box, so joining first would hang both threads.
  worker.join();
  EXPECT_EQ(fromWorker, IDCANCEL);
  auto shown = boxes.Shown();
  EXPECT_EQ(shown[0].style, 0x4015u | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  EXPECT_TRUE(shown[0].callerOnMainThread);
  EXPECT_EQ(shown[1].style, 0x4015u | MB_TASKMODAL | MB_SETFOREGROUND);
  EXPECT_FALSE(shown[1].callerOnMainThread);
  EXPECT_EQ(shown[1].helpContext, 15001);
}

TEST(MsgBox, BoxCalledFromAWorkerRunsOnTheMainThread) {
  // Records the thread its Show runs on and answers IDNO, which AskYesNoA turns into false.
  struct ThreadRecorder final : IMessageBoxPresenter {
    QThread* thread = nullptr;
    int Show(const TMsgBoxRequest&) override {
      thread = QThread::currentThread();
      return IDNO;
    }
  } recorder;
  ScopedMessageBoxPresenter scope(recorder);
  bool answer = true;
  std::thread worker([&] { answer = AskYesNoA("Delete?", nullptr); });
  while (recorder.thread == nullptr) QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_FALSE(answer);
  // The presenter ran on the application's thread, not on the worker that asked.
  EXPECT_EQ(recorder.thread, QApplication::instance()->thread());
}

// ---- The real box --------------------------------------------------------------

TEST(TMessageBoxDlg, ButtonsIconAndEscapeOfTheFlags) {
  struct Case {
    uint32_t flags;
    std::vector<const char*> buttons;
    int escape;  // 0: Esc does nothing
    int enter;   // the default button
  };
  // Each row gives the buttons (found by object name), the Esc answer and the default button.
  // Boxes without a Cancel button (abort/retry/ignore, yes/no) ignore Esc. MB_DEFBUTTON2 and
  // MB_DEFBUTTON3 move the default to the second or third button, and for cancel/try/continue that
  // third button is Cancel.
  const Case cases[] = {
      {MB_OK, {"bOK"}, IDOK, IDOK},
      {MB_OKCANCEL, {"bOK", "bCancel"}, IDCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"bOK", "bCancel"}, IDCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {"bAbort", "bRetry", "bIgnore"}, 0, IDABORT},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {"bYes", "bNo", "bCancel"}, IDCANCEL, IDCANCEL},
      {MB_YESNO, {"bYes", "bNo"}, 0, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {"bYes", "bNo"}, 0, IDNO},
      {MB_RETRYCANCEL | MB_HELP, {"bRetry", "bCancel", "bHelp"}, IDCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE, {"bCancel", "bTryAgain", "bContinue"}, IDCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TMsgBoxRequest request;
    request.text = u"text";
    request.caption = u"cap";
    request.style = c.flags;
    TMessageBoxDlg box(request);
    auto buttons = box.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(c.buttons.size()));
    for (const char* name : c.buttons)
      EXPECT_NE(box.findChild<QPushButton*>(name), nullptr) << name;
    EXPECT_EQ(TMessageBoxDlg::EscapeResult(c.flags), c.escape);

    // Esc answers the escape result or leaves the box open.
    testsupport::WhenModalAppears([&](QWidget* w) {
      // WhenModalAppears runs this callback once Run() below has shown the box, which lets the
      // test drive a blocking modal.
      QTest::keyClick(w, Qt::Key_Escape);
      if (c.escape == 0) {
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(w, Qt::Key_Return);  // the default button answers
      }
    });
    // When Esc closes the box, Run returns the Esc answer; otherwise the Return click gives the
    // default button's answer.
    EXPECT_EQ(box.Run(), c.escape != 0 ? c.escape : c.enter);
  }
}

TEST(TMessageBoxDlg, IconFollowsTheFlags) {
  for (uint32_t icon : {MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONINFORMATION, 0u}) {
    TMsgBoxRequest request;
    request.style = icon;
    TMessageBoxDlg box(request);
    auto* label = box.findChild<QLabel*>("lIcon");
    // Without an icon flag the dialog has no lIcon label at all, rather than an empty one.
    EXPECT_EQ(label != nullptr, icon != 0) << icon;
  }
}

TEST(TMessageBoxDlg, TextIsPlainAndTopmostFollowsTheStyle) {
  TMsgBoxRequest request;
  request.text = u"<b>not bold</b>\r\nsecond line";
  request.style = MB_TOPMOST;
  TMessageBoxDlg box(request);
  auto* text = box.findChild<QLabel*>("lText");
  ASSERT_NE(text, nullptr);
  // PlainText shows the markup literally, and CR LF arrives as a single LF.
  EXPECT_EQ(text->text(), QStringLiteral("<b>not bold</b>\nsecond line"));
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(box.windowModality() == Qt::ApplicationModal);
}

TEST(TMessageBoxDlg, HelpOpensTheContextAndKeepsTheBoxOpen) {
  struct Recorder final : platform::IHelpService {
    std::vector<platform::THelpRequest> requests;
    void Open(const platform::THelpRequest& r) override { requests.push_back(r); }
  } help;
  platform::ScopedHelpService helpScope(help);
  platform::SetHelpFile("kelvane.chm");
  // Installs the default presenter, so the real dialog runs for MsgBoxExW below.
  ScopedMessageBoxPresenter real(DefaultMessageBoxPresenter());

  bool stillOpenAfterHelp = false;
  testsupport::WhenModalAppears([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kelvane"));
    testsupport::ClickButton(w, "bHelp");
    stillOpenAfterHelp = w->isVisible();
    testsupport::ClickButton(w, "bRetry");
  });
  // Help opens the request's help context in the file set by SetHelpFile and leaves the box open,
  // so the later Retry click gives the answer.
  EXPECT_EQ(MsgBoxExW(u"Cannot read the ID.", 0x4015, nullptr, u"Kelvane", 15001), IDRETRY);
  EXPECT_TRUE(stillOpenAfterHelp);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].context, 15001);
  EXPECT_EQ(help.requests[0].helpFile, "kelvane.chm");
}

TEST(TMessageBoxDlg, RealBoxAnswersAWorkerThread) {
  ScopedMessageBoxPresenter real(DefaultMessageBoxPresenter());
  int answer = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = MsgBoxA("Continue?", MB_YESNO, nullptr);
    done = true;
  });
  testsupport::WhenModalAppears([](QWidget* w) { testsupport::ClickButton(w, "bNo"); });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // done is atomic because the worker writes it while the main loop polls it.
  worker.join();
  EXPECT_EQ(answer, IDNO);
}

}  // namespace
