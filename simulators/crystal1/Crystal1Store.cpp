/*
 * Turns a Crystal-1 device into its line-per-field text and back, and reads and writes the device
 * files and fault rules of a kind's state folder through the shared simstore helpers. LoadDevices
 * parses every file, remembers its file name and sorts the devices. SaveDevice writes
 * FormatDevice's text back under that name. LoadFaults lets simstore read the common rules and
 * passes each line it does not know to the Crystal-1 rule parser here.
 */
#include "simulators/crystal1/Crystal1Store.h"

#include <algorithm>
#include <sstream>

namespace crystal1sim {
namespace {

// State files are small; anything bigger is not ours.
constexpr size_t kMaxStateFile = 1 << 20;

using simstore::Number;
using simstore::PidAlive;
using simstore::Words;

// The serial is written into the file as it is, not in hex, so it must be one word of visible
// ASCII: a space, a control byte or any byte from 0x7F up fails it.
bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

}  // namespace

const char* KindFolderName(TKind kind) { return kind == TKind::B ? "crystal1b" : "crystal1d"; }

std::string DeviceFileName(const std::string& serial) { return ToHex(serial) + ".dev"; }

// Texts that may hold any byte (name, PIN) are written in hex; "-" stands for empty.
std::string FormatDevice(const TDevice& d) {
  // An empty text written as nothing would leave a one-word line, which the bytes reader in
  // ParseDevice rejects, so "-" keeps the line at two words.
  auto hex = [](const std::string& s) { return s.empty() ? std::string("-") : ToHex(s); };
  std::ostringstream out;
  out << "serial " << d.serial << "\n"
      << "slot " << d.slot << "\n"
      << "present " << (d.present ? 1 : 0) << "\n"
      << "name " << hex(d.name) << "\n"
      << "pin " << hex(d.pin) << "\n"
      << "logged-on " << (d.loggedOn ? 1 : 0) << "\n"
      << "self-test " << d.selfTest << "\n"
      << "formatted " << (d.formatted ? 1 : 0) << "\n"
      << "format-count " << d.formatCount << "\n";
  for (const TOpenHandle& h : d.handles) out << "open " << h.pid << " " << h.handle << "\n";
  return out.str();
}

// Any unknown key, wrong word count or bad value rejects the whole text. A key given twice keeps
// its last value, each open line adds a handle, and fields not given keep the TDevice defaults;
// only serial is required.
std::optional<TDevice> ParseDevice(const std::string& text) {
  TDevice d;
  bool haveSerial = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    auto flag = [&](bool& value) {
      if (w.size() != 2 || (w[1] != "0" && w[1] != "1")) return false;
      value = w[1] == "1";
      return true;
    };
    auto bytes = [&](std::string& value) {
      if (w.size() != 2) return false;
      if (w[1] == "-") return value.clear(), true;
      auto b = FromHex(w[1]);
      // A decoded text over kMaxText (255 bytes) rejects the device just as bad hex does.
      if (!b || b->size() > kMaxText) return false;
      value = *b;
      return true;
    };
    bool ok = false;
    if (w[0] == "serial") {
      ok = w.size() == 2 && w[1].size() <= kMaxText && Printable(w[1]);
      if (ok) d.serial = w[1], haveSerial = true;
    } else if (w[0] == "slot") {
      ok = w.size() == 2 && Number(w[1], d.slot);
    } else if (w[0] == "present") {
      ok = flag(d.present);
    } else if (w[0] == "name") {
      ok = bytes(d.name);
    } else if (w[0] == "pin") {
      ok = bytes(d.pin);
    } else if (w[0] == "logged-on") {
      ok = flag(d.loggedOn);
    } else if (w[0] == "self-test") {
      ok = w.size() == 2 && Number(w[1], d.selfTest);
    } else if (w[0] == "formatted") {
      ok = flag(d.formatted);
    } else if (w[0] == "format-count") {
      ok = w.size() == 2 && Number(w[1], d.formatCount);
    } else if (w[0] == "open") {
      TOpenHandle h;
      ok = w.size() == 3 && Number(w[1], h.pid) && Number(w[2], h.handle);
      if (ok) d.handles.push_back(h);
    }
    if (!ok) return std::nullopt;
  }
  if (!haveSerial) return std::nullopt;
  return d;
}

std::string StateFolder(TKind kind) { return simstore::StateFolder(KindFolderName(kind)); }

std::vector<TDevice> LoadDevices(const std::string& folder) {
  std::vector<TDevice> devices;
  for (const simstore::TDeviceFile& file : simstore::ReadDeviceFiles(folder, kMaxStateFile)) {
    std::optional<TDevice> device = ParseDevice(file.text);
    // A file that does not parse is skipped, so one damaged file does not hide the other devices.
    if (!device) continue;
    // Kept so SaveDevice rewrites this same file, which matters for a device sharing its serial
    // whose file name carries a -<n> suffix.
    device->file = file.name;
    // Handles of ended processes are dropped only in memory; the file keeps them until the device
    // is next saved.
    std::erase_if(device->handles, [](const TOpenHandle& h) { return !PidAlive(h.pid); });
    devices.push_back(std::move(*device));
  }
  // Slot decides the walk order; equal slots fall back to the file name, so every load gives the
  // same order.
  std::sort(devices.begin(), devices.end(), [](const TDevice& a, const TDevice& b) {
    return a.slot != b.slot ? a.slot < b.slot : a.file < b.file;
  });
  return devices;
}

bool SaveDevice(const std::string& folder, const TDevice& device) {
  // A device without a file name gets one from its serial: serial "AB" becomes "4142.dev".
  const std::string file = device.file.empty() ? DeviceFileName(device.serial) : device.file;
  return simstore::WriteStateFile(folder, file, FormatDevice(device));
}

bool RemoveDevice(const std::string& folder, const TDevice& device) {
  return simstore::RemoveStateFile(folder, device.file);
}

TFaults LoadFaults(TKind kind, const std::string& folder) {
  TFaults faults;
  const char* variable =
      kind == TKind::B ? "ORVISTO_SIM_CRYSTAL1B_FAULTS" : "ORVISTO_SIM_CRYSTAL1D_FAULTS";
  simstore::LoadFaultRules(folder, variable, kMaxStateFile, faults,
                           [&faults](const std::vector<std::string>& w) {
    // Each test answers whether the line is a Crystal-1 rule of the right shape; anything else
    // gives false.
    if (w[0] == "unterminated" && w.size() == 2) {
      faults.unterminated.push_back(w[1]);
      return true;
    }
    if (w[0] == "endless-devices" && w.size() == 1) return faults.endlessDevices = true;
    if (w[0] == "remove" && w.size() == 3) {
      uint64_t n = 0;
      // n must parse and be above zero, or the rule is refused.
      const bool ok = Number(w[2], n) && n > 0;
      if (ok) faults.removals.push_back({w[1], n});
      return ok;
    }
    return false;
  });
  return faults;
}

TCallCount CountCall(const std::string& folder, const TFaults& faults, const std::string& entry) {
  return simstore::CountCall(folder, faults.text, entry, kMaxStateFile);
}

}  // namespace crystal1sim
