// The simulated Crystal-1 libraries for tests: a fresh state folder and both library
// overrides while the object lives, devices made, changed and inspected with the
// device command, the fault rules and the call trace.
#pragma once

#include "tests/support/LineSplit.h"
#include "tests/support/SimulatorSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline std::string Crystal1SimulatorFolder() { return BinaryDir() + "/simulators/crystal1"; }
inline std::string Crystal1BLibrary() { return Crystal1SimulatorFolder() + "/libcrystal1bsim.so"; }
inline std::string Crystal1DLibrary() { return Crystal1SimulatorFolder() + "/libcrystal1dsim.so"; }
// Libraries that lack one entry: C1EraseUserData (row 27), C1DDeleteKeys (row 40).
inline std::string Crystal1BLibraryWithoutErase() {
  return Crystal1SimulatorFolder() + "/libcrystal1bsim_no_erase.so";
}
inline std::string Crystal1DLibraryWithoutDeleteKeys() {
  return Crystal1SimulatorFolder() + "/libcrystal1dsim_no_delete_keys.so";
}

class ScopedCrystal1Simulator {
 public:
  // kind: "crystal1b" or "crystal1d", the kind the helpers below work on.
  explicit ScopedCrystal1Simulator(std::string kind = "crystal1b",
                                   const std::string& bLibrary = Crystal1BLibrary(),
                                   const std::string& dLibrary = Crystal1DLibrary())
      : kind_(std::move(kind)),
        bLibrary_("ORVISTO_LIB_EKEYCR1_DLL", bLibrary.c_str()),
        dLibrary_("ORVISTO_LIB_EKEYC1D_DLL", dLibrary.c_str()) {}

  std::string Folder() const { return dir_ / kind_; }

  // simtoken on this kind; fails the test when it fails.
  std::string Command(const std::vector<std::string>& args) {
    std::string command = ShellQuote(BinaryDir() + "/simulators/simtoken") + " " + kind_;
    for (const std::string& a : args) command += " " + ShellQuote(a);
    const TCommandResult r = RunCommand("ORVISTO_SIM_DIR=" + ShellQuote(dir_.path()) + " " + command);
    EXPECT_EQ(r.status, 0) << command << ": " << r.output;
    return r.output;
  }
  // A new device; its serial number.
  std::string Create(std::vector<std::string> options = {}) {
    options.insert(options.begin(), "create");
    std::string serial = Command(options);
    while (!serial.empty() && serial.back() == '\n') serial.pop_back();
    return serial;
  }
  void Set(const std::string& serial, std::vector<std::string> options) {
    options.insert(options.begin(), {"set", serial});
    Command(options);
  }
  // One field of "show": the text after the field's name ("pin" gives the hex digits).
  std::string Field(const std::string& serial, const std::string& name) {
    const std::string shown = Command({"show", serial});
    size_t at = 0;
    while (at < shown.size()) {
      size_t end = shown.find('\n', at);
      if (end == std::string::npos) end = shown.size();
      const std::string line = shown.substr(at, end - at);
      if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ' ') {
        const size_t value = line.find_first_not_of(' ', name.size());
        return value == std::string::npos ? std::string() : line.substr(value);
      }
      at = end + 1;
    }
    ADD_FAILURE() << "no field " << name << " in " << shown;
    return {};
  }

  // One field of the file of the device with this name ("pin" in hexadecimal digits,
  // "format-count", "logged-on"), for devices that "show" cannot name because another
  // device reports their serial number too.
  std::string StoredField(const std::string& name, const std::string& field) const {
    std::vector<std::string> values;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      if (entry.path().extension() != ".dev") continue;
      bool named = false;
      std::string value;
      for (const std::string& line : SplitLines(ReadFile(entry.path()))) {
        named = named || line == "name " + ToHex(name);
        if (line.compare(0, field.size() + 1, field + " ") == 0) value = line.substr(field.size() + 1);
      }
      if (named) values.push_back(value);
    }
    if (values.size() == 1) return values[0];
    ADD_FAILURE() << values.size() << " devices named " << name;
    return {};
  }

  // The rules in force from now on; their "n-th call" counts start again here, even
  // when the rules are those written before.
  void SetFaults(const std::string& rules) {
    std::filesystem::remove(Folder() + "/.calls");
    WriteFile(Folder() + "/faults", rules);
  }
  std::string Trace() const { return FileExists(Folder() + "/trace") ? ReadFile(Folder() + "/trace") : ""; }
  void ClearTrace() { WriteFile(Folder() + "/trace", ""); }
  // The trace's calls without the process id, one per line.
  std::vector<std::string> Calls() const { return TraceCalls(Trace()); }
  // The calls of these entries (full names: "C1Format").
  std::vector<std::string> CallsOf(const std::vector<std::string>& entries) const {
    std::vector<std::string> calls;
    for (const std::string& call : Calls())
      for (const std::string& entry : entries)
        if (call.compare(0, entry.size() + 1, entry + " ") == 0) calls.push_back(call);
    return calls;
  }
  // The lines of "list" of the devices that some process holds open or that are
  // logged on: none once every operation has ended.
  std::vector<std::string> BusyDevices() {
    std::vector<std::string> busy;
    for (const std::string& line : SplitLines(Command({"list"})))
      if (line.find(" 0 open") == std::string::npos || line.find("logged on") != std::string::npos)
        busy.push_back(line);
    return busy;
  }

 private:
  std::string kind_;
  TempDir dir_;
  ScopedEnv simDir_{"ORVISTO_SIM_DIR", dir_.path().c_str()};
  ScopedEnv bLibrary_;
  ScopedEnv dLibrary_;
};

}  // namespace testsupport
