/*
 * Tests TAbstractSyncClass: Sync runs the subclass's DoSync on the application's main thread and
 * returns its result. This holds whether Sync is called from the main thread or from a worker
 * started by OnWorker, and an exception thrown in DoSync is expected to reach the calling thread.
 */
#include "foundation/gui/AbstractSyncClass.h"

#include "tests/support/PasswordDlgTestSupport.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using pswtest::OnWorker;

struct TParams {
  int in = 0;
  int out = 0;
  QThread* ranOn = nullptr;
};

// Doubles the record's value on the main thread; a negative value is an error.
class TDoubler final : public foundation::TAbstractSyncClass<TParams> {
 protected:
  // Records its thread so the test can see where the work ran, and returns in + 1 so the result
  // and the out field are checked apart.
  int DoSync(TParams& params) override {
    params.ranOn = QThread::currentThread();
    if (params.in < 0) throw std::runtime_error("negative");
    params.out = 2 * params.in;
    return params.in + 1;
  }
};

TEST(TAbstractSyncClass, WorkRunsOnTheMainThreadAndAnswersTheCaller) {
  TDoubler doubler;
  TParams direct{20};
  EXPECT_EQ(doubler.Sync(direct), 21);
  EXPECT_EQ(direct.out, 40);

  TParams fromWorker{5};
  int result = 0;
  OnWorker([&] { result = doubler.Sync(fromWorker); });
  EXPECT_EQ(result, 6);
  EXPECT_EQ(fromWorker.out, 10);
  EXPECT_EQ(direct.ranOn, QApplication::instance()->thread());
  EXPECT_EQ(fromWorker.ranOn, QApplication::instance()->thread());
}

TEST(TAbstractSyncClass, AnErrorOfTheWorkReachesTheCallingThread) {
  TDoubler doubler;
  TParams bad{-1};
  bool caught = false;
  OnWorker([&] {
    try {
      doubler.Sync(bad);
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  EXPECT_TRUE(caught);
}

}  // namespace
