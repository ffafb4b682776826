/*
 * Runs simtoken's crystal1b and crystal1d subcommands, which create, list, show, change and delete
 * the simulated devices in the kind's state folder. Crystal1Command holds the folder lock for the
 * whole command and loads every device. It finds the target by serial number and changes it in
 * memory through ApplyOptions, and only then writes or removes device files, so a rejected option
 * leaves the files untouched. Serial numbers are the lookup keys, so they are limited to printable
 * ASCII without spaces, and duplicates are refused unless create is told to allow them.
 */
#include "simulators/crystal1/Crystal1Command.h"

#include "simulators/common/SimCommand.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>

namespace crystal1sim {
namespace {

using Args = std::vector<std::string>;

using simstore::Fail;
using simstore::Number;
using simstore::Printable;

bool SerialAllowed(const std::string& serial) {
  // One to kMaxText bytes with no space, control or non-ASCII byte, so a serial number is a single
  // shell word and prints as it is.
  if (serial.empty() || serial.size() > kMaxText) return false;
  for (unsigned char c : serial)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

std::string ApplyOptions(const Args& args, size_t from, TDevice& d) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& o = args[i];
    // Flags take no value and are checked first; later options override earlier ones, so "--absent
    // --present" leaves the device present.
    if (o == "--present") { d.present = true; continue; }
    if (o == "--absent") { d.present = false; continue; }
    if (o == "--logged-on") { d.loggedOn = true; continue; }
    if (o == "--logged-off") { d.loggedOn = false; continue; }
    if (o == "--formatted") { d.formatted = true; continue; }
    if (o == "--unformatted") { d.formatted = false; continue; }
    // Any other option needs a value, so an unknown option given last, such as "--foo", reports a
    // missing value instead of an unknown option.
    if (i + 1 >= args.size()) return "missing value for " + o;
    const std::string& v = args[++i];
    bool ok = true;
    if (o == "--serial") {
      ok = SerialAllowed(v);
      if (ok) d.serial = v;
    } else if (o == "--slot") {
      ok = Number(v, d.slot);
    } else if (o == "--name") {
      ok = v.size() <= kMaxText;
      if (ok) d.name = v;
    } else if (o == "--name-hex") {
      const auto bytes = FromHex(v);
      // The limit applies to the decoded bytes, so up to twice kMaxText hex digits are accepted;
      // malformed hex fails.
      ok = bytes && bytes->size() <= kMaxText;
      if (ok) d.name = *bytes;
    } else if (o == "--pin") {
      ok = v.size() <= kMaxText;
      if (ok) d.pin = v;
    } else if (o == "--self-test") {
      ok = Number(v, d.selfTest);
    } else {
      return "unknown option " + o;
    }
    // Options before this one have already been applied to d; both callers fail without saving, so
    // those changes are dropped.
    if (!ok) return "bad value for " + o + ": " + v;
  }
  return {};
}

size_t CountSerial(const std::vector<TDevice>& devices, const std::string& serial) {
  return static_cast<size_t>(
      std::count_if(devices.begin(), devices.end(), [&](const TDevice& d) { return d.serial == serial; }));
}

// The one device with this serial number; none (and why) when there is none or several.
TDevice* Find(std::vector<TDevice>& devices, const std::string& serial, std::string& why) {
  // Ambiguity is checked first, so a duplicated serial never resolves to whichever device comes
  // first: two devices with X give "2 devices have serial number X".
  if (const size_t n = CountSerial(devices, serial); n > 1) {
    why = std::to_string(n) + " devices have serial number " + serial + " (see list)";
    return nullptr;
  }
  for (TDevice& d : devices)
    if (d.serial == serial) return &d;
  why = "no device with serial number " + serial;
  return nullptr;
}

// The device file of a new device: "<serial in hex>.dev", or for a serial number that
// another device has too, "<serial in hex>-<n>.dev" with the first n from 2 not taken.
std::string NewDeviceFileName(const std::vector<TDevice>& devices, const std::string& serial) {
  auto taken = [&](const std::string& file) {
    return std::any_of(devices.begin(), devices.end(), [&](const TDevice& d) { return d.file == file; });
  };
  std::string file = DeviceFileName(serial);
  // Tries -2, -3 and so on until no loaded device uses the name, so a suffix freed by a deletion
  // is reused.
  for (int n = 2; taken(file); ++n) file = ToHex(serial) + "-" + std::to_string(n) + ".dev";
  return file;
}

}  // namespace

const char kCrystal1Usage[] =
    "simtoken crystal1b|crystal1d create [options] [--same-serial-allowed]\n"
    "                                               a new device; prints its serial number\n"
    "simtoken crystal1b|crystal1d list               every device in walk order\n"
    "simtoken crystal1b|crystal1d show SERIAL        one device\n"
    "simtoken crystal1b|crystal1d set SERIAL options changes a device\n"
    "simtoken crystal1b|crystal1d delete SERIAL      removes a device\n"
    "options: --serial TEXT  --slot N  --name BYTES  --name-hex HEX  --pin BYTES\n"
    "         --self-test CODE  --present  --absent  --logged-on  --logged-off\n"
    "         --formatted  --unformatted\n"
    "Names are bytes of code page 1251 (--name-hex gives them as hexadecimal digits).\n"
    "create refuses a serial number another device has, unless --same-serial-allowed;\n"
    "show, set and delete refuse a serial number that several devices have.\n";

int Crystal1Command(TKind kind, const Args& args) {
  if (args.empty()) return Fail(std::string("commands:\n") + kCrystal1Usage);
  const std::string folder = StateFolder(kind);
  if (folder.empty()) return Fail("ORVISTO_SIM_DIR is not set");
  // Taken before loading and held until return, so no other process that takes this lock can write
  // between the load and the save.
  TStateLock lock(folder);
  if (!lock.Held()) return Fail("cannot lock " + folder);
  std::vector<TDevice> devices = LoadDevices(folder);
  const std::string& command = args[0];

  if (command == "create") {
    Args options = args;
    // The flag is removed from a copy because ApplyOptions would reject it; the search starts
    // after the command word.
    const auto allow = std::find(options.begin() + 1, options.end(), "--same-serial-allowed");
    const bool sameSerialAllowed = allow != options.end();
    if (sameSerialAllowed) options.erase(allow);
    TDevice d;
    uint8_t random[4] = {};
    // Four random bytes give eight hex digits after the kind's prefix; a short read fails the
    // command.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      return Fail("no random serial number");
    d.serial = std::string(kind == TKind::B ? "C1B-" : "C1D-") +
               ToHex(std::string(reinterpret_cast<const char*>(random), sizeof random));
    // One past the last loaded device's slot, or 0 when there are none; --slot may override it.
    d.slot = devices.empty() ? 0 : devices.back().slot + 1;
    d.name = "Crystal";
    d.pin = "1234";
    d.formatted = true;
    if (const std::string error = ApplyOptions(options, 1, d); !error.empty()) return Fail(error);
    // Checked after the options because --serial may replace the random serial; a random collision
    // is refused as well.
    if (!sameSerialAllowed && CountSerial(devices, d.serial) != 0)
      return Fail("a device with this serial number exists");
    d.file = NewDeviceFileName(devices, d.serial);
    if (!SaveDevice(folder, d)) return Fail("cannot write the device file");
    std::printf("%s\n", d.serial.c_str());
    return 0;
  }
  // With extra arguments, list falls through and its second argument is looked up as a serial
  // number.
  if (command == "list" && args.size() == 1) {
    for (const TDevice& d : devices)
      std::printf("slot %d  %s  %s%s  name %s  %zu open\n", d.slot, d.serial.c_str(),
                  d.present ? "present" : "absent", d.loggedOn ? ", logged on" : "",
                  ToHex(d.name).c_str(), d.handles.size());
    return 0;
  }
  // Every remaining command needs a serial number as its second argument.
  if (args.size() < 2) return Fail(std::string("commands:\n") + kCrystal1Usage);
  std::string why;
  TDevice* d = Find(devices, args[1], why);
  if (d == nullptr) return Fail(why);
  if (command == "show" && args.size() == 2) {
    std::printf("serial        %s\n", d->serial.c_str());
    std::printf("slot          %d\n", d->slot);
    std::printf("present       %s\n", d->present ? "yes" : "no");
    // Name and PIN are printed in hex because they are raw bytes; the name is also shown as
    // escaped text.
    std::printf("name          %s (\"%s\")\n", ToHex(d->name).c_str(), Printable(d->name).c_str());
    std::printf("pin           %s\n", ToHex(d->pin).c_str());
    std::printf("logged on     %s\n", d->loggedOn ? "yes" : "no");
    std::printf("self-test     %d\n", d->selfTest);
    std::printf("formatted     %s (%u times)\n", d->formatted ? "yes" : "no", d->formatCount);
    std::printf("open handles  %zu\n", d->handles.size());
    return 0;
  }
  if (command == "set") {
    const std::string oldSerial = d->serial;
    if (const std::string error = ApplyOptions(args, 2, *d); !error.empty()) return Fail(error);
    // A changed serial means a new file name, so the device is saved under that name before the
    // old file is removed, and a failed write leaves the old file in place.
    if (d->serial != oldSerial) {
      for (const TDevice& other : devices)
        if (&other != d && other.serial == d->serial) return Fail("a device with this serial number exists");
      // The copy keeps the previous serial and file name for the removal after d->file is
      // replaced.
      const TDevice old = *d;
      d->file = DeviceFileName(d->serial);
      if (!SaveDevice(folder, *d)) return Fail("cannot write the device file");
      // The result is ignored: the device already exists under its new file.
      RemoveDevice(folder, old);
      return 0;
    }
    // With an unchanged serial the same file is rewritten; "set SERIAL" with no options rewrites
    // it as it was.
    return SaveDevice(folder, *d) ? 0 : Fail("cannot write the device file");
  }
  if (command == "delete" && args.size() == 2)
    return RemoveDevice(folder, *d) ? 0 : Fail("cannot remove the device file");
  // Reached by an unknown command or a wrong argument count, only after the serial lookup has
  // succeeded.
  return Fail(std::string("commands:\n") + kCrystal1Usage);
}

}  // namespace crystal1sim
