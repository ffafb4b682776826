// The text reader over arbitrary bytes, compared with a plain unbuffered splitter.
#include "foundation/XReader.h"
#include "tests/support/LineSplit.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  foundation::TMemoryStream stream(bytes);
  std::vector<std::string> lines;
  if (!foundation::LoadLines(stream, lines)) std::abort();
  if (lines != testsupport::SplitLines(bytes)) std::abort();
  return 0;
}
