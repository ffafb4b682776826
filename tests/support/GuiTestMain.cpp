// main() of the tests that need a QApplication: the offscreen platform, and a message
// box presenter that fails the test for any box a test did not script, so that no
// test ever waits on a real box it did not mean to show.
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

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
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  UnexpectedBoxes unexpected;
  foundation::ScopedMessageBoxPresenter scope(unexpected);
  return RUN_ALL_TESTS();
}
