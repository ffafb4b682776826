// What the tests of the simulated token libraries share: running the device command
// and reading the call trace.
#pragma once

#include "tests/support/TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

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
