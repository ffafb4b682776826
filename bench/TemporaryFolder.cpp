/*
 * Creates a uniquely named folder with mkdtemp and removes it recursively on destruction, ignoring
 * errors.
 */
#include "bench/TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace bench {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the made path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder can be made");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
