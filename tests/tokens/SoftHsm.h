// A SoftHSM2 installation of its own for one test: a temporary configuration and
// token folder (SOFTHSM2_CONF), tokens made with softhsm2-util, pkcs11-tool as the
// outside peer, and the PKCS#11 back-end's module override pointed at SoftHSM2 or at
// the pass-through test module in front of it.
#pragma once

#include "tests/support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace pkcs11test {

// The SoftHSM2 module: the variable ORVISTO_SOFTHSM2_MODULE when set, else the one the
// build found.
std::string SoftHsmModule();
// The pass-through module built beside the tests.
std::string PassThroughModule();

// Runs a shell command; answers its standard output (and sets status).
std::string Run(const std::string& command, int* status = nullptr);
// A text quoted for the shell.
std::string Quote(const std::string& text);

// One token as pkcs11-tool -L prints it.
struct TListedToken {
  std::string slotId;  // hexadecimal, as printed
  std::string label;
  std::string serial;
  bool initialized = false;
};

class TSoftHsm {
 public:
  // through = true: the back-end loads the pass-through module (faults from Control).
  explicit TSoftHsm(bool through = false);
  ~TSoftHsm();

  // Makes a token in the free slot; answers its serial number.
  std::string InitToken(const std::string& label, const std::string& soPin = "87654321",
                        const std::string& userPin = "1234");
  // Makes a token in the free slot with the Security Officer PIN alone (its user PIN
  // not initialised); answers its serial number.
  std::string InitTokenWithoutUserPin(const std::string& label, const std::string& soPin = "87654321");
  // The tokens as pkcs11-tool -L lists them (straight from SoftHSM2).
  std::vector<TListedToken> ListTokens();
  // pkcs11-tool on SoftHSM2 with these arguments; answers its output (stdout+stderr).
  std::string Tool(const std::string& args, int* status = nullptr);

  // The faults of the pass-through module (its control file's contents).
  void Control(const std::string& text);
  // The calls the pass-through module saw since the last ClearLog, one name a line.
  std::vector<std::string> Calls();
  size_t CallCount(const std::string& function);
  void ClearLog();

  const testsupport::TempDir& Dir() const { return dir_; }

 private:
  // The serial number of the initialised token of this label; a failure without one.
  std::string SerialOf(const std::string& label);

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ScopedEnv> conf_, library_, target_, control_, log_;
};

}  // namespace pkcs11test
