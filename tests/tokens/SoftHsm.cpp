/*
 * Sets up a private SoftHSM2 for one test: the constructor writes a configuration and a token
 * folder into the test's temporary directory, and sets environment variables naming them, the
 * module the back-end should load, and the pass-through module's target, control file and call
 * log. The variables are held in ScopedEnv members for the object's lifetime. Tokens are made and
 * inspected through Run, which executes shell commands whose arguments go through Quote.
 * ListTokens parses pkcs11-tool -L output, and SerialOf uses it to find a new token's serial by
 * label. Control, Calls and ClearLog read and write the pass-through module's two files.
 */
#include "tests/tokens/SoftHsm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pkcs11test {

// A set but empty variable falls through to the build-time macro, and without that macro to a
// fixed library path.
std::string SoftHsmModule() {
  const char* module = std::getenv("ORVISTO_SOFTHSM2_MODULE");
  if (module && *module) return module;
#ifdef ORVISTO_SOFTHSM2_MODULE
  return ORVISTO_SOFTHSM2_MODULE;  // found by the build
#else
  return "/usr/lib/softhsm/libsofthsm2.so";
#endif
}

std::string PassThroughModule() { return ORVISTO_PASSTHROUGH_MODULE; }

// A single quote inside the text is closed, escaped and reopened, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// Reads stdout through popen in 4096-byte chunks until end of file, while stderr passes through
// unless the command redirects it; status gets the exit code, or -1 when popen fails or the child
// did not exit normally.
std::string Run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  // pclose waits for the child and answers a wait status, which WIFEXITED and WEXITSTATUS decode.
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

TSoftHsm::TSoftHsm(bool through) {
  testsupport::WriteFile(dir_ / "softhsm2.conf", "directories.tokendir = " + dir_.path() +
                                                     "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
  // The configuration names this folder as the token folder, so it is made up front.
  Run("mkdir -p " + Quote(dir_ / "tokens"));
  // Set before any SoftHSM2 use so that softhsm2-util, pkcs11-tool and the back-end all read this
  // configuration.
  conf_ = std::make_unique<testsupport::ScopedEnv>("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str());
  const std::string module = through ? PassThroughModule() : SoftHsmModule();
  library_ = std::make_unique<testsupport::ScopedEnv>("ORVISTO_LIB_ETPKCS11_DLL", module.c_str());
  // The target is set in both modes; only ORVISTO_LIB_ETPKCS11_DLL decides whether the back-end
  // goes through the pass-through module.
  target_ = std::make_unique<testsupport::ScopedEnv>("ORVISTO_PT_TARGET", SoftHsmModule().c_str());
  // An empty control file means no faults until Control writes one; the call log is only named
  // here, and Calls copes with its absence.
  testsupport::WriteFile(dir_ / "control", "");
  control_ = std::make_unique<testsupport::ScopedEnv>("ORVISTO_PT_CONTROL", (dir_ / "control").c_str());
  log_ = std::make_unique<testsupport::ScopedEnv>("ORVISTO_PT_LOG", (dir_ / "calls").c_str());
}

TSoftHsm::~TSoftHsm() = default;

std::string TSoftHsm::InitToken(const std::string& label, const std::string& soPin, const std::string& userPin) {
  int status = 0;
  // --free lets softhsm2-util pick the slot; stderr is merged so a failure's message appears in
  // the expectation.
  const std::string out = Run("softhsm2-util --init-token --free --label " + Quote(label) + " --so-pin " +
                                  Quote(soPin) + " --pin " + Quote(userPin) + " 2>&1",
                              &status);
  EXPECT_EQ(status, 0) << out;
  return SerialOf(label);
}

std::string TSoftHsm::InitTokenWithoutUserPin(const std::string& label, const std::string& soPin) {
  std::string slot;
  // The loop keeps the last uninitialised slot listed; pkcs11-tool is used because it can
  // initialise with the SO PIN alone.
  for (const TListedToken& token : ListTokens()) {
    if (!token.initialized) slot = token.slotId;
  }
  EXPECT_FALSE(slot.empty()) << "no free slot";
  int status = 0;
  const std::string out =
      Tool("--init-token --slot 0x" + slot + " --label " + Quote(label) + " --so-pin " + Quote(soPin), &status);
  EXPECT_EQ(status, 0) << out;
  return SerialOf(label);
}

std::string TSoftHsm::SerialOf(const std::string& label) {
  // Only an initialised token counts and the first match wins; with none, a non-fatal failure is
  // recorded and the serial is empty.
  for (const TListedToken& token : ListTokens()) {
    if (token.label == label && token.initialized) return token.serial;
  }
  ADD_FAILURE() << "token " << label << " not listed";
  return {};
}

std::string TSoftHsm::Tool(const std::string& args, int* status) {
  // Loads SoftHSM2 directly, so the pass-through module never sees these calls and its faults do
  // not apply.
  return Run("pkcs11-tool --module " + Quote(SoftHsmModule()) + " " + args + " 2>&1", status);
}

// A line starting "Slot " opens a new entry, and the following lines fill its label, serial and
// initialised flag by substring; lines before the first slot are ignored. "Slot 1 (0x2a3b): ..."
// gives slotId "2a3b".
std::vector<TListedToken> TSoftHsm::ListTokens() {
  std::vector<TListedToken> tokens;
  std::istringstream lines(Tool("-L"));
  std::string line;
  // Takes the text after the first colon with leading spaces removed; a line without a colon gives
  // an empty value.
  auto value = [](const std::string& l) {
    const size_t colon = l.find(':');
    std::string v = colon == std::string::npos ? std::string() : l.substr(colon + 1);
    v.erase(0, v.find_first_not_of(' '));
    return v;
  };
  while (std::getline(lines, line)) {
    if (line.rfind("Slot ", 0) == 0) {
      TListedToken token;
      const size_t open = line.find("(0x"), close = line.find(')');
      if (open != std::string::npos && close != std::string::npos) token.slotId = line.substr(open + 3, close - open - 3);
      tokens.push_back(token);
    } else if (!tokens.empty()) {
      if (line.find("token label") != std::string::npos) tokens.back().label = value(line);
      if (line.find("serial num") != std::string::npos) tokens.back().serial = value(line);
      if (line.find("token initialized") != std::string::npos) tokens.back().initialized = true;
    }
  }
  return tokens;
}

// Replaces the whole control file, so each call sets the complete fault list.
void TSoftHsm::Control(const std::string& text) { testsupport::WriteFile(dir_ / "control", text); }

std::vector<std::string> TSoftHsm::Calls() {
  std::vector<std::string> calls;
  // With no log file yet, the answer is an empty list.
  if (!testsupport::FileExists(dir_ / "calls")) return calls;
  std::istringstream lines(testsupport::ReadFile(dir_ / "calls"));
  std::string line;
  while (std::getline(lines, line)) calls.push_back(line);
  return calls;
}

size_t TSoftHsm::CallCount(const std::string& function) {
  size_t n = 0;
  // Counts only whole lines equal to the name.
  for (const std::string& call : Calls()) n += call == function;
  return n;
}

// Truncates the log rather than deleting it.
void TSoftHsm::ClearLog() { testsupport::WriteFile(dir_ / "calls", ""); }

}  // namespace pkcs11test
