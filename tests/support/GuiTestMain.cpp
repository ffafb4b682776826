// main() of the tests that need a QApplication: the environment of every test (see
// SetUpTestProcess), the programs' own application object (with its safety net for
// exceptions) on the offscreen platform, and a message box presenter that fails the
// test for any box a test did not script and a watch that does the same for any
// other dialog, so that no test ever waits on a window it did not mean to show.
#include "foundation/gui/Application.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

class UnexpectedBoxes final : public foundation::IMessageBoxPresenter {
 public:
  int Show(const foundation::TMsgBoxRequest& request) override {
    ADD_FAILURE() << "unexpected message box: "
                  << foundation::ToQString(request.text).toStdString();
    return foundation::IDCANCEL;
  }
};

}  // namespace

int main(int argc, char** argv) {
  testsupport::SetUpTestProcess(argc, argv, ORVISTO_TEST_ANSI_CODEPAGE);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  foundation::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  UnexpectedBoxes unexpected;
  foundation::ScopedMessageBoxPresenter scope(unexpected);
  testsupport::UnscriptedDialogWatch watch;
  return RUN_ALL_TESTS();
}
