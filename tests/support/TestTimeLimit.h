// A time limit of its own for every test of a program. A test still running when its
// limit has passed is named on standard error and the program ends at once with a
// failure: a wait that never ends or a busy loop in the code under test fails within
// seconds, not at the test runner's limit for the whole program. The limit is kept by
// a thread of its own, so it holds also while the test's thread is stuck in a loop and
// never returns to its event loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class TestTimeLimit final : public ::testing::EmptyTestEventListener {
 public:
  explicit TestTimeLimit(std::chrono::milliseconds limit);
  ~TestTimeLimit() override;
  TestTimeLimit(const TestTimeLimit&) = delete;
  TestTimeLimit& operator=(const TestTimeLimit&) = delete;

  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  void Watch();

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string running_;  // "Suite.Test" while a test runs, else empty
  std::chrono::steady_clock::time_point deadline_;
  bool stopping_ = false;
  std::thread watcher_;
};

// Gives every test of this program the limit; called before the tests run (from a
// namespace-scope initialiser of a test file). The test framework owns the listener.
bool LimitEachTestTo(std::chrono::milliseconds limit);

}  // namespace testsupport
