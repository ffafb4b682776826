// A folder of a benchmark's own under the system's temporary folder, readable by the
// user alone, removed with everything in it when the object goes: also when the
// constructor of the object that holds it throws once it was made.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

class TemporaryFolder {
 public:
  // Makes <temporary folder>/<prefix>XXXXXX; throws std::runtime_error when it cannot.
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace bench
