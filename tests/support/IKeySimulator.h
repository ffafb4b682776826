// The simulated iKey library for tests: a fresh state folder and the library override
// while the object lives, devices made and inspected with the simtoken command, the
// fault rules and the call trace.
#pragma once

#include "tests/support/SimulatorSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::string IKeySimulatorLibrary() { return BinaryDir() + "/simulators/libikeysim.so"; }
// The library built without ikey_SetProperty and ikey_GetDriverVersion.
inline std::string IKeyPartialSimulatorLibrary() {
  return BinaryDir() + "/simulators/libikeysim_partial.so";
}

class ScopedIKeySimulator {
 public:
  explicit ScopedIKeySimulator(const std::string& library = IKeySimulatorLibrary())
      : library_("ORVISTO_LIB_IKEYAPI_DLL", library.c_str()) {}

  const std::string& Root() const { return dir_.path(); }
  std::string Folder() const { return dir_ / "ikey"; }

  // simtoken ikey <args>; fails the test when it fails.
  std::string SimToken(const std::vector<std::string>& args) {
    std::string command = ShellQuote(BinaryDir() + "/simulators/simtoken") + " ikey";
    for (const auto& a : args) command += " " + ShellQuote(a);
    const TCommandResult r =
        RunCommand("ORVISTO_SIM_DIR=" + ShellQuote(dir_.path()) + " " + command);
    EXPECT_EQ(r.status, 0) << command << ": " << r.output;
    return r.output;
  }
  // A new device; answers its serial number as simtoken prints it (0123-4567-...).
  std::string Create(std::vector<std::string> options = {}) {
    options.insert(options.begin(), "create");
    std::string serial = SimToken(options);
    while (!serial.empty() && serial.back() == '\n') serial.pop_back();
    return serial;
  }
  std::string Show(const std::string& serial) { return SimToken({"show", serial}); }
  // A root directory of this name reserving these bytes.
  void Mkdir(const std::string& serial, const std::string& name, uint32_t reserve) {
    SimToken({"mkdir", serial, name, "--reserve", std::to_string(reserve)});
  }
  // A file in a root directory holding these bytes; options such as --size (beyond the
  // bytes: a file written only in part) and --access.
  void Put(const std::string& serial, const std::string& dir, int file, const std::string& bytes,
           std::vector<std::string> options = {}) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
      hex += digits[c >> 4];
      hex += digits[c & 0x0F];
    }
    options.insert(options.begin(), {"put", serial, dir, std::to_string(file), hex});
    SimToken(options);
  }

  void SetFaults(const std::string& rules) { WriteFile(Folder() + "/faults", rules); }
  std::string Trace() const {
    return FileExists(Folder() + "/trace") ? ReadFile(Folder() + "/trace") : "";
  }
  void ClearTrace() { WriteFile(Folder() + "/trace", ""); }

 private:
  TempDir dir_;
  ScopedEnv simDir_{"ORVISTO_SIM_DIR", dir_.path().c_str()};
  ScopedEnv library_;
};

}  // namespace testsupport
