// main() of the test programs that need no QApplication. The environment the tests
// rely on is set up here, in the program, so that running the program on its own
// (with or without --gtest_filter) gives the same answers as ctest.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testsupport::SetUpTestProcess(argc, argv, ORVISTO_TEST_ANSI_CODEPAGE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
