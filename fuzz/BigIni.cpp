// The INI file class over arbitrary file contents: every read must be safe, and a
// rewritten file must read back as exactly what was written.
#include "foundation/BigIni.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One folder for the whole run, removed at exit.
struct TWorkFolder {
  std::string path;
  TWorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-bigini-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::vector<std::string> StringsOf(foundation::TBigIniFile& ini) {
  std::vector<std::string> strings;
  ini.GetStrings(strings);
  return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TWorkFolder folder;
  const std::string path = folder.path + "/Kelvane.INI";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> written;
  {
    foundation::TBigIniFile ini(path);
    std::vector<std::string> all = StringsOf(ini);
    // Every section's every key, read as text and as a number.
    std::string section;
    for (const std::string& line : all) {
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        section = line.substr(1, line.size() - 2);
        continue;
      }
      const std::string key = line.substr(0, line.find('='));
      ini.ReadString(section, key, "");
      ini.ReadInteger(section, key, 0);
    }
    ini.WriteInteger("Kelvane", "LngIndex", ini.ReadInteger("Kelvane", "LngIndex", 0));
    written = StringsOf(ini);
  }
  foundation::TBigIniFile again(path);
  if (StringsOf(again) != written) std::abort();
  return 0;
}
