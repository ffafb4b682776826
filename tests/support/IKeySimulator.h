// The simulated iKey library for tests: a fresh state folder and the library override
// while the object lives, devices made and inspected with the simtoken command, the
// fault rules and the call trace.
#pragma once

#include "tests/support/SimulatorSupport.h"

#include <gtest/gtest.h>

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
