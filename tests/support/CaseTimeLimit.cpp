// The time limit of each case of a test program that drives windows and dialogs
// (compiled into the programs that orvisto_test gives a CASE_TIME_LIMIT). A case that
// never ends (a prompt or a box answered again and again, a wait for a window that
// never comes) is named on standard error and ends the program with a failure within
// the limit, long before the test runner's limit for the whole program.
//
// Also the test of the limit itself: the program runs again as a child process with a
// case that never ends, which exists only in a run that asks for it, so the ordinary
// run neither lists it nor waits for it.
#include "tests/support/SimulatorSupport.h"
#include "tests/support/TestTimeLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The program's limit, unless this variable gives one in milliseconds (the child of
// the test below, which must not wait the whole limit).
constexpr char kLimitVariable[] = "ORVISTO_TEST_CASE_TIME_LIMIT_MS";
// Set in the child only: the case that never ends is registered.
constexpr char kHangVariable[] = "ORVISTO_TEST_CASE_THAT_NEVER_ENDS";
constexpr char kHangingCase[] = "EachCaseTimeLimit.NeverEnds";

std::chrono::milliseconds Limit() {
  if (const char* text = std::getenv(kLimitVariable)) {
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(ORVISTO_TEST_CASE_TIME_LIMIT_S);
}

[[maybe_unused]] const bool kEachCaseTimeLimited = testsupport::LimitEachTestTo(Limit());

class NeverEnds final : public ::testing::Test {
  void TestBody() override {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
};

[[maybe_unused]] const bool kNeverEndingCaseRegistered =
    std::getenv(kHangVariable) != nullptr &&
    ::testing::RegisterTest("EachCaseTimeLimit", "NeverEnds", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new NeverEnds; }) != nullptr;

// The program run for the case that never ends, with a limit of one second: it names
// the case and ends with a failure soon after the limit, not at the guard of the
// command (whose own status would be 124), which comes well before this program's own
// limit.
TEST(EachCaseTimeLimit, StopsACaseThatNeverEnds) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const auto started = std::chrono::steady_clock::now();
  const testsupport::TCommandResult child = testsupport::RunCommand(
      std::string(kHangVariable) + "=1 " + kLimitVariable + "=1000 timeout 45 " + testsupport::ShellQuote(self) +
      " --gtest_filter=" + kHangingCase);
  const auto took = std::chrono::steady_clock::now() - started;
  SCOPED_TRACE(child.output);
  EXPECT_EQ(child.status, EXIT_FAILURE);
  EXPECT_NE(child.output.find(std::string(kHangingCase) + " did not end within its time limit of 1000 ms: stopped."),
            std::string::npos);
  EXPECT_NE(child.output.find(std::string("[  FAILED  ] ") + kHangingCase), std::string::npos);
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
