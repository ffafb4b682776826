// The application object's safety net, and the test programs' watch for dialogs that
// no test answers.
#include "foundation/gui/Application.h"

#include "foundation/Utils.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testsupport::ProcessEventsUntil;

TEST(TApplication, TheTestsRunOnTheProgramsApplicationObject) {
  EXPECT_NE(qobject_cast<foundation::TApplication*>(QCoreApplication::instance()), nullptr);
}

// An object whose event handler throws.
class ThrowingHandler final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw foundation::TUnicodeException(WideString(u"Der Schl\u00FCssel fehlt"));
    return QObject::event(e);
  }
};

// Handlers that throw (a timer's slot, an event handler, a queued call): each error is
// shown in a box (the silent abort in none) and the program goes on with its next
// event. (The net is the last
// resort: Qt's widget code is not exception-safe, so each slot still handles its own
// errors.)
TEST(TApplication, AThrowingSlotIsReportedAndTheProgramCarriesOn) {
  testsupport::ScriptedMessageBoxes boxes;
  ThrowingHandler handler;
  int afterwards = 0;
  QTimer::singleShot(0, [] { throw std::runtime_error("the token was removed"); });
  QTimer::singleShot(0, [] { throw foundation::EAbort(); });
  QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
  QMetaObject::invokeMethod(&handler, [] { throw 42; }, Qt::QueuedConnection);
  QTimer::singleShot(10, [&afterwards] { ++afterwards; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return afterwards == 1; }, 5000));

  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(foundation::ToQString(shown[0].text), "the token was removed");
  EXPECT_EQ(foundation::ToQString(shown[1].text), QString::fromUtf8("Der Schl\u00FCssel fehlt"));
  EXPECT_EQ(foundation::ToQString(shown[2].text), "Unknown error");
  for (const auto& box : shown) EXPECT_EQ(box.style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
}

TEST(UnscriptedDialogWatch, ADialogNoTestAnswersFailsTheTestAtOnceAndIsClosed) {
  QDialog dialog;
  dialog.setObjectName("dlgNobodyAnswers");
  dialog.setWindowTitle("Surprise");
  QElapsedTimer timer;
  timer.start();
  int result = -1;
  EXPECT_NONFATAL_FAILURE(result = dialog.exec(), "\"dlgNobodyAnswers\" titled \"Surprise\"");
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_LT(timer.elapsed(), testsupport::kUnscriptedDialogLimitMs + 3000);
}

}  // namespace
