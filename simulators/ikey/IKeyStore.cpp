/*
 * Adapts the shared simstore folder helpers to the iKey simulator, in a state folder named "ikey"
 * that holds one "<serial hex>.dev" file per device. Devices are parsed from text with ParseDevice
 * and written back with FormatDevice. Fault rules are parsed into TFaults, and calls are counted
 * against the text of those rules.
 */
#include "simulators/ikey/IKeyStore.h"

#include <algorithm>

namespace ikeysim {
namespace {

// Device files and the folder's own files are small; anything bigger is not ours.
constexpr size_t kMaxStateFile = 64 << 20;

using simstore::Number;

}  // namespace

std::string StateFolder() { return simstore::StateFolder("ikey"); }

std::string DeviceFileName(const std::array<uint8_t, 8>& serial) {
  return SerialHex(serial) + ".dev";
}

std::vector<TStoredDevice> LoadDevices(const std::string& folder) {
  std::vector<TStoredDevice> devices;
  // Any file over kMaxStateFile (64 MiB) is refused by the reader. A file that ParseDevice rejects
  // is dropped without an error, so one broken file doesn't hide the other devices.
  for (simstore::TDeviceFile& file : simstore::ReadDeviceFiles(folder, kMaxStateFile)) {
    auto device = ParseDevice(file.text);
    if (device) devices.push_back({std::move(file.name), std::move(*device)});
  }
  // Sorting by slot lets a caller take the last element as the highest slot. The tie-break on file
  // name keeps the order stable when two devices share a slot.
  std::sort(devices.begin(), devices.end(), [](const TStoredDevice& a, const TStoredDevice& b) {
    return a.device.slot != b.device.slot ? a.device.slot < b.device.slot : a.file < b.file;
  });
  return devices;
}

bool SaveDevice(const std::string& folder, const TStoredDevice& device) {
  return simstore::WriteStateFile(folder, device.file, FormatDevice(device.device));
}

bool RemoveDeviceFile(const std::string& folder, const std::string& file) {
  return simstore::RemoveStateFile(folder, file);
}

TFaults LoadFaults(const std::string& folder) {
  TFaults faults;
  // The callback gets one rule's words and answers whether it understood them. It returns false
  // for any word list it doesn't match here, including wrong word counts such as "short-write 1".
  simstore::LoadFaultRules(folder, "ORVISTO_SIM_IKEY_FAULTS", kMaxStateFile, faults,
                           [&faults](const std::vector<std::string>& w) {
    if (w.size() == 1 && w[0] == "short-write") return faults.shortWrite = true;
    if (w.size() == 1 && w[0] == "endless-directory") return faults.endlessDirectory = true;
    if (w.size() == 1 && w[0] == "endless-devices") return faults.endlessDevices = true;
    if (w.size() == 1 && w[0] == "unterminated-names") return faults.unterminatedNames = true;
    // "absurd-size 4096" sets absurdSize to 4096.
    if (w[0] == "absurd-size" && w.size() == 2) {
      uint32_t size = 0;
      const bool ok = Number(w[1], size);
      faults.absurdSize = size;
      return ok;
    }
    // "remove <serial> 7" adds the pair only when both the serial and the count parse.
    if (w[0] == "remove" && w.size() == 3) {
      const auto serial = ParseSerial(w[1]);
      uint64_t n = 0;
      const bool ok = serial && Number(w[2], n);
      if (ok) faults.removals.push_back({*serial, n});
      return ok;
    }
    if (w[0] == "in-use" && w.size() == 2) {
      const auto serial = ParseSerial(w[1]);
      if (serial) faults.inUse.push_back(*serial);
      return serial.has_value();
    }
    return false;
  });
  return faults;
}

// The current rule text is passed along so the counts belong to these rules.
TCallCount CountCall(const std::string& folder, const TFaults& faults, const std::string& entry) {
  return simstore::CountCall(folder, faults.text, entry, kMaxStateFile);
}

}  // namespace ikeysim
