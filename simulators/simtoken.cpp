// simtoken: creates, lists and inspects the simulated token devices kept under
// $ORVISTO_SIM_DIR, as softhsm2-util does for SoftHSM2 tokens.
//
//   simtoken <kind> <command> [arguments]
//
// Kinds: ikey, crystal1b, crystal1d. Run "simtoken" without arguments for the commands.
#include "simulators/common/SimCommand.h"
#include "simulators/common/SimStore.h"
#include "simulators/crystal1/Crystal1Command.h"
#include "simulators/ikey/IKeyDevice.h"
#include "simulators/ikey/IKeyStore.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

using simstore::Fail;
using simstore::Number;
using simstore::Printable;

// ---- iKey -------------------------------------------------------------------------

const char kIKeyUsage[] =
    "simtoken ikey create [options]     a new device; prints its serial number\n"
    "simtoken ikey list                 every device in slot order\n"
    "simtoken ikey show SERIAL          one device with its directories and files\n"
    "simtoken ikey set SERIAL options   changes a device\n"
    "simtoken ikey mkdir SERIAL NAME [--reserve BYTES]\n"
    "                                   a directory in the root (NAME \"-\": without a name)\n"
    "simtoken ikey put SERIAL DIR FILE HEX [--size BYTES] [--access 0|1|2]\n"
    "                                   a file in that root directory holding these bytes;\n"
    "                                   a --size beyond them: a file written only in part\n"
    "simtoken ikey delete SERIAL        removes a device\n"
    "options: --serial HEX16  --slot N  --name TEXT  --user-pin DIGITS  --so-pin TEXT\n"
    "         --user-tries N  --user-max-tries N  --so-tries N  --so-max-tries N\n"
    "         --memory BYTES  --capabilities N  --create-access 0|1|2  --delete-access 0|1|2\n"
    "         --present  --absent  --in-use  --free\n";

// Splits the serial's 16 hex digits into four groups, so "0011223344556677" prints as
// "0011-2233-4455-6677".
std::string Grouped(const std::array<uint8_t, 8>& serial) {
  const std::string hex = ikeysim::SerialHex(serial);
  return hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" +
         hex.substr(12, 4);
}

// Applies the options to a device; an error text for a bad one.
std::string ApplyOptions(const Args& args, size_t from, ikeysim::TSimDevice& d) {
  // Options apply left to right, so a later option overrides an earlier one. The first bad option
  // stops the loop and returns its text; by then d may already hold the changes made before it.
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& o = args[i];
    // Consumes the next argument by advancing i. It gives null when the option is the last
    // argument.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (o == "--present") {
      d.present = true;
      continue;
    }
    if (o == "--absent") {
      d.present = false;
      // Pulling a device out also drops every context that held it open.
      d.holders.clear();
      continue;
    }
    if (o == "--in-use") {
      d.inUse = true;
      continue;
    }
    if (o == "--free") {
      d.inUse = false;
      continue;
    }
    // Every option below takes a value; only the four flags above stand alone.
    const std::string* v = value();
    if (!v) return "missing value for " + o;
    bool ok = true;
    if (o == "--serial") {
      const auto s = ikeysim::ParseSerial(*v);
      ok = s.has_value();
      if (ok) d.serial = *s;
    } else if (o == "--slot") {
      ok = Number(*v, d.slot);
    } else if (o == "--name") {
      ok = v->size() <= ikeysim::kMaxNameLength;
      if (ok) d.name = *v;
    } else if (o == "--user-pin") {
      const auto pin = ikeysim::PackUserPin(*v);
      ok = pin.has_value();
      if (ok) d.userPin = *pin;
    } else if (o == "--so-pin") {
      ok = !v->empty() && v->size() <= 255;
      if (ok) d.soPin = *v;
    } else if (o == "--user-tries") {
      ok = Number(*v, d.userTries);
    } else if (o == "--user-max-tries") {
      ok = Number(*v, d.userMaxTries);
    } else if (o == "--so-tries") {
      ok = Number(*v, d.soTries);
    } else if (o == "--so-max-tries") {
      ok = Number(*v, d.soMaxTries);
    } else if (o == "--memory") {
      ok = Number(*v, d.memorySize);
    } else if (o == "--capabilities") {
      ok = Number(*v, d.capabilities);
    } else if (o == "--create-access" || o == "--delete-access") {
      uint8_t a = 0;
      ok = Number(*v, a) && a <= 2;
      // Byte 4 of rootAccess holds the create right and byte 5 the delete right, which matches
      // what "show" prints.
      d.rootAccess[o == "--create-access" ? 4 : 5] = a;
    } else {
      return "unknown option " + o;
    }
    if (!ok) return "bad value for " + o + ": " + *v;
  }
  // Tries above the maximum raise the maximum. With a maximum of 5, "--user-tries 9" makes both
  // values 9.
  if (d.userTries > d.userMaxTries) d.userMaxTries = d.userTries;
  if (d.soTries > d.soMaxTries) d.soMaxTries = d.soTries;
  return {};
}

// Answers null both for text that isn't a serial and for a serial no device has.
ikeysim::TStoredDevice* FindIKey(std::vector<ikeysim::TStoredDevice>& devices,
                                 const std::string& serialText) {
  const auto serial = ikeysim::ParseSerial(serialText);
  if (!serial) return nullptr;
  for (auto& d : devices)
    if (d.device.serial == *serial) return &d;
  return nullptr;
}

void ShowDirectory(const ikeysim::TSimDevice& d, uint32_t dir, int depth) {
  // Caps the recursion at 17 levels so a deep or looping directory tree can't run without end.
  if (depth > 16) return;
  // The indent is 2 spaces at depth 0, 4 at depth 1, and so on.
  const std::string indent(2 * static_cast<size_t>(depth) + 2, ' ');
  for (const auto& [isDir, id] : d.Entries(dir)) {
    if (isDir) {
      const ikeysim::TSimDir* sub = d.FindDir(id);
      std::printf("%sdir %u \"%s\" reserve %u used %llu\n", indent.c_str(), id,
                  sub->name.empty() ? "" : Printable(sub->name).c_str(), sub->reserve,
                  static_cast<unsigned long long>(d.Used(id)));
      ShowDirectory(d, id, depth + 1);
    } else {
      // Entries names a file only by id, so the file list is searched for the one with this
      // directory and id.
      for (const auto& f : d.files)
        if (f.dir == dir && f.id == id)
          std::printf("%sfile %u size %u written %zu access %u\n", indent.c_str(), f.id, f.size,
                      f.data.size(), unsigned{f.access});
    }
  }
}

// Runs one iKey command against the state folder. The lock is taken before the devices are read
// and held until the return, so no other process changes the folder between reading and saving.
int IKeyCommand(const Args& args) {
  if (args.empty()) return Fail(std::string("commands:\n") + kIKeyUsage);
  const std::string folder = ikeysim::StateFolder();
  if (folder.empty()) return Fail("ORVISTO_SIM_DIR is not set");
  ikeysim::TStateLock lock(folder);
  if (!lock.Held()) return Fail("cannot lock " + folder);
  auto devices = ikeysim::LoadDevices(folder);
  const std::string& command = args[0];

  if (command == "create") {
    ikeysim::TStoredDevice stored;
    auto& d = stored.device;
    if (::getrandom(d.serial.data(), d.serial.size(), 0) != static_cast<ssize_t>(d.serial.size()))
      return Fail("no random serial number");
    // LoadDevices sorts by slot, so the last device has the highest slot. The first device gets
    // slot 0, and after slots 0 and 3 the next gets 4.
    d.slot = devices.empty() ? 0 : devices.back().device.slot + 1;
    // Default PINs are set before the options so that --user-pin and --so-pin can replace them.
    d.userPin = *ikeysim::PackUserPin("1234");
    d.soPin = "12345678";
    if (const std::string error = ApplyOptions(args, 1, d); !error.empty()) return Fail(error);
    // The duplicate check runs after the options, so a clashing --serial is refused too.
    for (const auto& other : devices)
      if (other.device.serial == d.serial) return Fail("a device with this serial number exists");
    stored.file = ikeysim::DeviceFileName(d.serial);
    if (!ikeysim::SaveDevice(folder, stored)) return Fail("cannot write the device file");
    std::printf("%s\n", Grouped(d.serial).c_str());
    return 0;
  }
  // "list" takes no further arguments. With one more, it falls through and that argument is looked
  // up as a serial.
  if (command == "list" && args.size() == 1) {
    for (const auto& s : devices) {
      const auto& d = s.device;
      std::printf("slot %d  %s  %s%s  \"%s\"  %u of %u bytes free\n", d.slot,
                  Grouped(d.serial).c_str(), d.present ? "present" : "absent",
                  d.inUse ? ", in use" : "", Printable(d.name).c_str(), d.FreeMemory(),
                  d.memorySize);
    }
    return 0;
  }
  // Every remaining command needs a serial in args[1], and the device is found before the command
  // is matched. An unknown command with a good serial reaches the usage text at the end.
  if (args.size() < 2) return Fail(std::string("commands:\n") + kIKeyUsage);
  ikeysim::TStoredDevice* stored = FindIKey(devices, args[1]);
  if (!stored) return Fail("no device with serial number " + args[1]);
  auto& d = stored->device;
  if (command == "show" && args.size() == 2) {
    std::printf("serial        %s\n", Grouped(d.serial).c_str());
    std::printf("slot          %d\n", d.slot);
    std::printf("present       %s\n", d.present ? "yes" : "no");
    std::printf("in use        %s\n", d.inUse ? "yes" : "no");
    std::printf("name          \"%s\"\n", Printable(d.name).c_str());
    std::printf("user PIN      %u of %u tries left%s\n", d.userTries, d.userMaxTries,
                d.UserBlocked() ? " (blocked)" : "");
    std::printf("SO PIN        %u of %u tries left%s\n", d.soTries, d.soMaxTries,
                d.SoBlocked() ? " (blocked)" : "");
    std::printf("security      user %s, SO %s\n", d.userAuthenticated ? "verified" : "not verified",
                d.soAuthenticated ? "verified" : "not verified");
    std::printf("opened by     %zu context(s)\n", d.holders.size());
    std::printf("memory        %u of %u bytes free\n", d.FreeMemory(), d.memorySize);
    std::printf("capabilities  0x%X\n", d.capabilities);
    std::printf("root access   create %u, delete %u\n", unsigned{d.rootAccess[4]},
                unsigned{d.rootAccess[5]});
    std::printf("firmware      %u.%u, product code %u\n", unsigned{d.productInfo[4]},
                unsigned{d.productInfo[5]}, unsigned{d.productInfo[6]});
    std::printf("root\n");
    ShowDirectory(d, ikeysim::kRootDir, 0);
    return 0;
  }
  if (command == "set") {
    if (const std::string error = ApplyOptions(args, 2, d); !error.empty()) return Fail(error);
    const auto serial = d.serial;
    // When --serial changed the serial, the file name must change as well.
    if (ikeysim::DeviceFileName(serial) != stored->file) {
      for (const auto& other : devices)
        if (&other != stored && other.device.serial == serial)
          return Fail("a device with this serial number exists");
      const std::string old = stored->file;
      stored->file = ikeysim::DeviceFileName(serial);
      // The new file is written before the old one is removed, so a failed write leaves the old
      // file in place. A failed removal is not reported.
      if (!ikeysim::SaveDevice(folder, *stored)) return Fail("cannot write the device file");
      ikeysim::RemoveDeviceFile(folder, old);
      return 0;
    }
    return ikeysim::SaveDevice(folder, *stored) ? 0 : Fail("cannot write the device file");
  }
  // Takes either just NAME, or NAME with "--reserve BYTES".
  if (command == "mkdir" && (args.size() == 3 || args.size() == 5)) {
    ikeysim::TSimDir dir;
    // Unnamed directories skip the duplicate check below, so any number of them may exist.
    dir.name = args[2] == "-" ? "" : args[2];
    if (dir.name.size() > ikeysim::kMaxNameLength) return Fail("a name has at most 32 bytes");
    if (args.size() == 5 && (args[3] != "--reserve" || !Number(args[4], dir.reserve)))
      return Fail("bad --reserve");
    if (!dir.name.empty() && d.FindDirByName(ikeysim::kRootDir, dir.name))
      return Fail("the directory exists");
    // The reserve must fit into the device memory on top of what the root already uses.
    if (d.Used(ikeysim::kRootDir) + dir.reserve > d.memorySize) return Fail("not enough memory");
    // Both counters are saved with the device, so ids and sequence numbers keep rising across
    // runs.
    dir.id = d.nextDirId++;
    dir.seq = d.nextSeq++;
    d.dirs.push_back(dir);
    return ikeysim::SaveDevice(folder, *stored) ? 0 : Fail("cannot write the device file");
  }
  if (command == "put" && args.size() >= 5) {
    // Only directories directly in the root are searched, by name.
    ikeysim::TSimDir* dir = d.FindDirByName(ikeysim::kRootDir, args[2]);
    if (!dir) return Fail("no directory " + args[2] + " in the root");
    ikeysim::TSimFile file;
    file.dir = dir->id;
    const auto data = simstore::FromHex(args[4]);
    if (!Number(args[3], file.id) || !data) return Fail("bad file id or bytes");
    file.data = *data;
    // The size starts as the byte count. "--size" may raise it but never lower it, which gives a
    // file written only in part.
    file.size = static_cast<uint32_t>(file.data.size());
    file.attr14 = 2;
    file.attr15 = 7;
    // Options come in name/value pairs from args[5]. A name without a value, or an unknown name,
    // is refused.
    for (size_t i = 5; i < args.size(); i += 2) {
      const bool known = i + 1 < args.size() && (args[i] == "--size" || args[i] == "--access");
      if (!known) return Fail("bad option " + args[i]);
      const bool ok = args[i] == "--size" ? Number(args[i + 1], file.size) && file.size >= file.data.size()
                                          : Number(args[i + 1], file.access) && file.access <= 2;
      if (!ok) return Fail("bad value for " + args[i]);
    }
    if (d.FindFile(dir->id, file.id)) return Fail("the file exists");
    // The file's size plus kFileOverhead must fit into what is left of the directory's capacity.
    if (d.Used(dir->id) + file.size + ikeysim::kFileOverhead > d.Capacity(dir->id))
      return Fail("not enough memory in the directory");
    file.seq = d.nextSeq++;
    d.files.push_back(file);
    return ikeysim::SaveDevice(folder, *stored) ? 0 : Fail("cannot write the device file");
  }
  // Only the device file is removed; the in-memory list is not touched.
  if (command == "delete" && args.size() == 2)
    return ikeysim::RemoveDeviceFile(folder, stored->file) ? 0
                                                           : Fail("cannot remove the device file");
  return Fail(std::string("commands:\n") + kIKeyUsage);
}

// The kinds of simulated token; each has its own commands.
const std::map<std::string, std::function<int(const Args&)>>& Kinds() {
  // Built once on first call. Iterating the map gives the kinds in name order: crystal1b,
  // crystal1d, ikey.
  static const std::map<std::string, std::function<int(const Args&)>> kinds = {
      {"ikey", IKeyCommand},
      {"crystal1b", [](const Args& a) { return crystal1sim::Crystal1Command(crystal1sim::TKind::B, a); }},
      {"crystal1d", [](const Args& a) { return crystal1sim::Crystal1Command(crystal1sim::TKind::D, a); }},
  };
  return kinds;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out, so args[0] is the kind.
  const Args args(argv + 1, argv + argc);
  if (args.empty()) {
    std::string text = "usage: simtoken KIND COMMAND [arguments]\n";
    for (const auto& kind : Kinds()) text += "kind " + kind.first + "\n";
    text += kIKeyUsage;
    text += crystal1sim::kCrystal1Usage;
    return Fail(text);
  }
  const auto kind = Kinds().find(args[0]);
  if (kind == Kinds().end()) return Fail("unknown kind " + args[0]);
  // The handler gets the arguments without the kind, so its args[0] is the command.
  return kind->second(Args(args.begin() + 1, args.end()));
}
