// The state of the simulated Crystal-1 devices: one text file per device in
// $ORVISTO_SIM_DIR/crystal1b (or crystal1d), replaced atomically while the folder's
// lock is held, the fault rules for tests, their call counters, and the call trace.
// Shared by the two simulated libraries and the device command.
#pragma once

#include "simulators/common/SimStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crystal1sim {

// The two device kinds, one per library.
enum class TKind { B, D };

// "crystal1b" or "crystal1d".
const char* KindFolderName(TKind kind);

// Result codes of the simulated libraries (the same meaning in both).
enum : int32_t {
  kOk = 0,
  kGeneralError = 1,
  kWrongLogOnState = 2,  // Format and ChangePassword: log on first; LogOn: log off first
  kWrongPin = 3,
  kDisconnected = 6,
  kInvalidHandle = 7,
  kInvalidParameter = 8,
  kNotSupported = 13,
};

// The longest name, serial number and PIN, in bytes.
constexpr size_t kMaxText = 255;

// A handle some process holds on the device.
struct TOpenHandle {
  int pid = 0;
  int32_t handle = 0;
};

struct TDevice {
  std::string file;        // the device's file in the folder: "<serial in hex>.dev", or
                           // "<serial in hex>-<n>.dev" for a serial another device has too
  int slot = 0;            // place in the device walk
  bool present = true;     // false: removed, not walked, its handles answer "disconnected"
  std::string serial;      // printable text
  std::string name;        // code page 1251 bytes
  std::string pin;         // bytes
  bool loggedOn = false;
  int32_t selfTest = kOk;  // what SelfTest answers
  bool formatted = false;
  uint32_t formatCount = 0;
  std::vector<TOpenHandle> handles;
};

// The device text and back; nullopt for malformed text.
std::string FormatDevice(const TDevice& device);
std::optional<TDevice> ParseDevice(const std::string& text);
std::string DeviceFileName(const std::string& serial);

// The folder of a kind; empty when ORVISTO_SIM_DIR is not set.
std::string StateFolder(TKind kind);

// Holds the folder's lock (creating the folder) while it lives.
using simstore::TStateLock;

// Every device file that parses, in slot order (then file name); handles of processes
// that have ended are dropped.
std::vector<TDevice> LoadDevices(const std::string& folder);
bool SaveDevice(const std::string& folder, const TDevice& device);
bool RemoveDevice(const std::string& folder, const TDevice& device);

// ---- Faults -----------------------------------------------------------------------
// One rule a line, from the folder's file "faults" and from the environment variable
// ORVISTO_SIM_CRYSTAL1B_FAULTS / ORVISTO_SIM_CRYSTAL1D_FAULTS (";" separates lines):
//   fail <entry> <code> [<n>]  the entry answers code on its n-th call (every call without n)
//   unterminated <entry>       QueryName / QuerySerialNumber fill all 256 bytes, no zero
//   endless-devices            OpenDevice never answers 0: index i opens device i mod count
//   remove <serial> <n>        the device is pulled out after the n-th call of any entry
// Entries by their exported names (C1LogOn, C1DLogOn). Calls are counted from the
// moment the rules last changed.
struct TFaults : simstore::TFaultRules {
  using TFail = simstore::TFailRule;
  std::vector<std::string> unterminated;
  bool endlessDevices = false;
  std::vector<std::pair<std::string, uint64_t>> removals;
};
TFaults LoadFaults(TKind kind, const std::string& folder);

// Counts one call of the entry under the current rules (both counts from 1).
using simstore::TCallCount;
TCallCount CountCall(const std::string& folder, const TFaults& faults, const std::string& entry);

// Appends "<pid> <line>" to the folder's file "trace".
using simstore::Trace;

// Hex digits of bytes (upper case) and back; nullopt for a malformed text.
using simstore::FromHex;
using simstore::ToHex;

}  // namespace crystal1sim
