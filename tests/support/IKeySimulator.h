// The simulated iKey library for tests: a fresh state folder and the library override
// while the object lives, devices made and inspected with the simtoken command, the
// fault rules and the call trace.
#pragma once

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testsupport {

inline std::string IKeySimulatorLibrary() { return BinaryDir() + "/simulators/libikeysim.so"; }
// The library built without ikey_SetProperty and ikey_GetDriverVersion.
inline std::string IKeyPartialSimulatorLibrary() {
  return BinaryDir() + "/simulators/libikeysim_partial.so";
}

// Runs a shell command; its exit status and what it wrote (stderr included).
struct TCommandResult {
  int status = -1;
  std::string output;
};
inline TCommandResult RunCommand(const std::string& command) {
  TCommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) result.output.append(buf, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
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

// The trace's lines, each without the process id in front.
inline std::vector<std::string> TraceCalls(const std::string& trace) {
  std::vector<std::string> calls;
  size_t start = 0;
  while (start < trace.size()) {
    size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    const size_t blank = line.find(' ');
    if (!line.empty()) calls.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    start = end + 1;
  }
  return calls;
}

}  // namespace testsupport
