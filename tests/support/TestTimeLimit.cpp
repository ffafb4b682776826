#include "tests/support/TestTimeLimit.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testsupport {

TestTimeLimit::TestTimeLimit(std::chrono::milliseconds limit) : limit_(limit), watcher_([this] { Watch(); }) {}

TestTimeLimit::~TestTimeLimit() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void TestTimeLimit::OnTestStart(const ::testing::TestInfo& test) {
  {
    std::lock_guard lock(mutex_);
    running_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
  }
  changed_.notify_all();
}

void TestTimeLimit::OnTestEnd(const ::testing::TestInfo&) {
  {
    std::lock_guard lock(mutex_);
    running_.clear();
  }
  changed_.notify_all();
}

void TestTimeLimit::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (running_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const std::string test = running_;
    const auto deadline = deadline_;
    // Woken early when the test ends (or another starts): its limit no longer counts.
    if (changed_.wait_until(lock, deadline, [&] { return stopping_ || running_ != test || deadline_ != deadline; }))
      continue;
    // The test's thread cannot be stopped from here, nor its failure recorded by the
    // framework: name it and end the program.
    std::fprintf(stderr, "\n%s did not end within its time limit of %lld ms: stopped.\n[  FAILED  ] %s\n",
                 test.c_str(), static_cast<long long>(limit_.count()), test.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

bool LimitEachTestTo(std::chrono::milliseconds limit) {
  // The listener list takes the listener over and deletes it.
  ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<TestTimeLimit>(limit).release());
  return true;
}

}  // namespace testsupport
