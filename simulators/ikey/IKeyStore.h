// The state folder of the simulated iKey devices, $ORVISTO_SIM_DIR/ikey: one file per
// device (replaced atomically), a lock file that serialises every process's access,
// the fault rules for tests, their call counters, and the call trace.
#pragma once

#include "simulators/common/SimStore.h"
#include "simulators/ikey/IKeyDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ikeysim {

// The folder, or empty when ORVISTO_SIM_DIR is not set.
std::string StateFolder();

// Holds the folder's lock (and creates the folder) while it lives.
using simstore::TStateLock;

// A device with the name of its file in the folder.
struct TStoredDevice {
  std::string file;  // "<SERIAL>.dev"
  TSimDevice device;
};

// Every readable device file of the folder, in slot order (then file name). Files
// that do not parse are left out.
std::vector<TStoredDevice> LoadDevices(const std::string& folder);
// Writes one device file; false when it could not be written.
bool SaveDevice(const std::string& folder, const TStoredDevice& device);
bool RemoveDeviceFile(const std::string& folder, const std::string& file);
std::string DeviceFileName(const std::array<uint8_t, 8>& serial);

// ---- Faults -----------------------------------------------------------------------
// Rules, one per line, from the file "faults" in the folder and from the environment
// variable ORVISTO_SIM_IKEY_FAULTS (lines or ";"-separated):
//   fail <entry> <code> [<n>]   the entry answers code on its n-th call (every call without n)
//   short-write                 ikey_Write stores and reports one byte less than asked
//   endless-directory           ikey_Directory never reports the end of a directory
//   endless-devices             ikey_OpenDevice never reports the end of the device walk
//   unterminated-names          the name properties (4, 11) fill every byte asked for
//   absurd-size <bytes>         file records report this size
//   remove <serial> <n>         the device is pulled out after the n-th library call
//   in-use <serial>             the device is held by another application
// Calls are counted from the moment the rules last changed.
struct TFaults : simstore::TFaultRules {
  bool shortWrite = false;
  bool endlessDirectory = false;
  bool endlessDevices = false;
  bool unterminatedNames = false;
  std::optional<uint32_t> absurdSize;
  std::vector<std::pair<std::array<uint8_t, 8>, uint64_t>> removals;
  std::vector<std::array<uint8_t, 8>> inUse;
};
TFaults LoadFaults(const std::string& folder);

// Counts one call of entry under the current rules; answers the entry's count and
// the count of all calls (both from 1). Kept in the folder only while rules exist.
using simstore::TCallCount;
TCallCount CountCall(const std::string& folder, const TFaults& faults, const std::string& entry);

// Appends "<pid> <line>" to the folder's file "trace".
using simstore::Trace;

}  // namespace ikeysim
