/*
 * Models a simulated iKey token: its PINs, tries, settings and a small file system whose
 * directories and files sit in two flat vectors, tied by parent directory ids and ordered by
 * sequence numbers. The query methods walk those vectors to find entries, measure depth and space
 * and list a directory, and RemoveDir drops a whole subtree. FormatDevice writes the device as
 * text under a magic first line; ParseDevice reads it back, refusing any bad line or any entry
 * whose parent directory is missing.
 */
#include "simulators/ikey/IKeyDevice.h"

#include "simulators/common/SimStore.h"

#include <algorithm>
#include <sstream>

namespace ikeysim {
namespace {

constexpr char kMagic[] = "ikey-device 1";

// Bytes in hex; "-" stands for none.
std::string Hex(const void* data, size_t size) {
  // Zero bytes are written as "-" so the field stays one word on its line.
  return size == 0 ? std::string("-") : simstore::ToHex(data, size);
}
std::string Hex(const std::string& s) { return Hex(s.data(), s.size()); }

// The inverse of Hex: "-" gives an empty string, anything else must be valid hex.
std::optional<std::string> Unhex(const std::string& text) {
  if (text == "-") return std::string();
  return simstore::FromHex(text);
}

using simstore::Number;

// Accepts exactly N bytes only; out is left untouched on failure.
template <size_t N>
bool FixedHex(const std::string& text, std::array<uint8_t, N>& out) {
  const auto bytes = Unhex(text);
  if (!bytes || bytes->size() != N) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

}  // namespace

// ParseDevice zeroes rootAccess again, so of these defaults only productInfo survives into a
// parsed device whose text lacks its line.
TSimDevice::TSimDevice() {
  rootAccess[4] = 1;  // creating an entry in the root needs the user PIN
  rootAccess[5] = 1;  // so does deleting one
  productInfo[4] = 4;
  productInfo[5] = 1;
  productInfo[6] = 10;
}

TSimDir* TSimDevice::FindDir(uint32_t id) {
  for (auto& d : dirs)
    if (d.id == id) return &d;
  return nullptr;
}
const TSimDir* TSimDevice::FindDir(uint32_t id) const {
  for (const auto& d : dirs)
    if (d.id == id) return &d;
  return nullptr;
}
TSimDir* TSimDevice::FindDirByName(uint32_t parent, const std::string& dirName) {
  for (auto& d : dirs)
    if (d.parent == parent && !d.name.empty() && d.name == dirName) return &d;
  return nullptr;
}
TSimFile* TSimDevice::FindFile(uint32_t dir, uint32_t id) {
  for (auto& f : files)
    if (f.dir == dir && f.id == id) return &f;
  return nullptr;
}

// Counts steps up to the root: the root is 0, a directory directly under it 1, one below that 2.
// An unknown id ends the walk with the depth reached so far.
int TSimDevice::Depth(uint32_t dir) const {
  int depth = 0;
  // Bounded by the number of directories: a damaged parent chain cannot loop.
  for (size_t guard = 0; dir != kRootDir && guard <= dirs.size(); ++guard) {
    const TSimDir* d = FindDir(dir);
    if (!d) break;
    dir = d->parent;
    ++depth;
  }
  return depth;
}

// Space taken directly inside dir: each file costs its declared size plus kFileOverhead, each
// child directory its whole reserve, whatever it holds. A directory listed as its own parent is
// not counted in itself.
uint64_t TSimDevice::Used(uint32_t dir) const {
  uint64_t used = 0;
  for (const auto& f : files)
    if (f.dir == dir) used += uint64_t{f.size} + kFileOverhead;
  for (const auto& d : dirs)
    if (d.parent == dir && d.id != dir) used += d.reserve;
  return used;
}

// The root holds the device's whole memory, any other directory its reserve, and an unknown id
// nothing.
uint64_t TSimDevice::Capacity(uint32_t dir) const {
  if (dir == kRootDir) return memorySize;
  const TSimDir* d = FindDir(dir);
  return d ? d->reserve : 0;
}

// Clamped to zero when the root's entries reach or pass the memory size, instead of wrapping.
uint32_t TSimDevice::FreeMemory() const {
  const uint64_t used = Used(kRootDir);
  return used >= memorySize ? 0 : static_cast<uint32_t>(memorySize - used);
}

// Child directories (true) and files (false) in seq order; on equal seq the pair comparison puts
// files before directories, then lower ids first.
std::vector<std::pair<bool, uint32_t>> TSimDevice::Entries(uint32_t dir) const {
  std::vector<std::pair<uint32_t, std::pair<bool, uint32_t>>> bySeq;
  for (const auto& d : dirs)
    if (d.parent == dir && d.id != dir) bySeq.push_back({d.seq, {true, d.id}});
  for (const auto& f : files)
    if (f.dir == dir) bySeq.push_back({f.seq, {false, f.id}});
  std::sort(bySeq.begin(), bySeq.end());
  std::vector<std::pair<bool, uint32_t>> out;
  for (const auto& e : bySeq) out.push_back(e.second);
  return out;
}

void TSimDevice::RemoveDir(uint32_t id) {
  // The list is also the breadth-first queue; the size cap and the already-listed check keep a
  // looping parent chain from growing it without end.
  std::vector<uint32_t> doomed{id};
  // Collect the subtree breadth-first; each directory is taken once.
  for (size_t i = 0; i < doomed.size() && doomed.size() <= dirs.size() + 1; ++i)
    for (const auto& d : dirs)
      if (d.parent == doomed[i] && d.id != doomed[i] &&
          std::find(doomed.begin(), doomed.end(), d.id) == doomed.end())
        doomed.push_back(d.id);
  auto gone = [&](uint32_t dir) {
    return std::find(doomed.begin(), doomed.end(), dir) != doomed.end();
  };
  // Removes every file in any collected directory, then the directories themselves, id included.
  std::erase_if(files, [&](const TSimFile& f) { return gone(f.dir); });
  std::erase_if(dirs, [&](const TSimDir& d) { return gone(d.id); });
}

std::string FormatDevice(const TSimDevice& d) {
  std::ostringstream out;
  out << kMagic << "\n";
  out << "slot " << d.slot << "\n";
  out << "present " << (d.present ? 1 : 0) << "\n";
  out << "in-use " << (d.inUse ? 1 : 0) << "\n";
  out << "serial " << SerialHex(d.serial) << "\n";
  out << "name " << Hex(d.name) << "\n";
  out << "user-pin " << Hex(&d.userPin, 4) << "\n";
  out << "user-tries " << d.userTries << " " << d.userMaxTries << "\n";
  out << "so-pin " << Hex(d.soPin) << "\n";
  out << "so-tries " << d.soTries << " " << d.soMaxTries << "\n";
  out << "capabilities " << d.capabilities << "\n";
  out << "memory " << d.memorySize << "\n";
  out << "root-access " << Hex(d.rootAccess.data(), d.rootAccess.size()) << "\n";
  out << "product " << Hex(d.productInfo.data(), d.productInfo.size()) << "\n";
  out << "fs-type " << unsigned{d.fileSystemType} << "\n";
  out << "max-dir-level " << unsigned{d.maxDirLevel} << "\n";
  out << "security " << (d.userAuthenticated ? 1 : 0) << " " << (d.soAuthenticated ? 1 : 0) << "\n";
  out << "next " << d.nextDirId << " " << d.nextSeq << "\n";
  // Holders, directories and files write one line per element, in vector order.
  for (const auto& h : d.holders) out << "holder " << h.pid << " " << h.context << "\n";
  for (const auto& dir : d.dirs)
    out << "dir " << dir.id << " " << dir.parent << " " << dir.seq << " " << dir.reserve << " "
        << Hex(dir.name) << "\n";
  for (const auto& f : d.files)
    out << "file " << f.dir << " " << f.id << " " << f.seq << " " << f.size << " "
        << unsigned{f.type} << " " << unsigned{f.access} << " " << unsigned{f.attr14} << " "
        << unsigned{f.attr15} << " " << Hex(f.data) << "\n";
  return out.str();
}

// Any unknown key, wrong word count or bad value rejects the whole text. A key given twice keeps
// its last value, while holder, dir and file lines each add one element.
std::optional<TSimDevice> ParseDevice(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return std::nullopt;
  TSimDevice d;
  d.rootAccess.fill(0);
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string& key = w[0];
    auto need = [&](size_t n) { return w.size() == n + 1; };
    bool ok = false;
    if (key == "slot" && need(1)) {
      ok = Number(w[1], d.slot);
    } else if ((key == "present" || key == "in-use") && need(1)) {
      int v = 0;
      ok = Number(w[1], v) && (v == 0 || v == 1);
      (key == "present" ? d.present : d.inUse) = v == 1;
    } else if (key == "serial" && need(1)) {
      const auto s = ParseSerial(w[1]);
      ok = s.has_value();
      if (ok) d.serial = *s;
    } else if ((key == "name" || key == "so-pin") && need(1)) {
      const auto s = Unhex(w[1]);
      // Both texts are limited to 255 bytes, and a name also to kMaxNameLength.
      ok = s && (key != "name" || s->size() <= kMaxNameLength) && s->size() <= 255;
      if (ok) (key == "name" ? d.name : d.soPin) = *s;
    } else if (key == "user-pin" && need(1)) {
      std::array<uint8_t, 4> b{};
      ok = FixedHex(w[1], b);
      // The four bytes are taken low byte first into the 32-bit PIN.
      d.userPin =
          uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    } else if (key == "user-tries" && need(2)) {
      ok = Number(w[1], d.userTries) && Number(w[2], d.userMaxTries) &&
           d.userTries <= d.userMaxTries;
    } else if (key == "so-tries" && need(2)) {
      ok = Number(w[1], d.soTries) && Number(w[2], d.soMaxTries) && d.soTries <= d.soMaxTries;
    } else if (key == "capabilities" && need(1)) {
      ok = Number(w[1], d.capabilities);
    } else if (key == "memory" && need(1)) {
      ok = Number(w[1], d.memorySize);
    } else if (key == "root-access" && need(1)) {
      ok = FixedHex(w[1], d.rootAccess);
    } else if (key == "product" && need(1)) {
      ok = FixedHex(w[1], d.productInfo);
    } else if ((key == "fs-type" || key == "max-dir-level") && need(1)) {
      ok = Number(w[1], key == "fs-type" ? d.fileSystemType : d.maxDirLevel);
    } else if (key == "security" && need(2)) {
      int u = 0, s = 0;
      ok = Number(w[1], u) && Number(w[2], s);
      // Any nonzero number counts as authenticated.
      d.userAuthenticated = u != 0;
      d.soAuthenticated = s != 0;
    } else if (key == "next" && need(2)) {
      ok = Number(w[1], d.nextDirId) && Number(w[2], d.nextSeq);
    } else if (key == "holder" && need(2)) {
      THolder h;
      ok = Number(w[1], h.pid) && Number(w[2], h.context);
      d.holders.push_back(h);
    } else if (key == "dir" && need(5)) {
      TSimDir dir;
      const auto name = Unhex(w[5]);
      // A dir line may not use the root's id, so the root never appears among the parsed dirs.
      ok = Number(w[1], dir.id) && Number(w[2], dir.parent) && Number(w[3], dir.seq) &&
           Number(w[4], dir.reserve) && name && name->size() <= kMaxNameLength &&
           dir.id != kRootDir;
      if (ok) {
        dir.name = *name;
        d.dirs.push_back(dir);
      }
    } else if (key == "file" && need(9)) {
      TSimFile f;
      const auto data = Unhex(w[9]);
      // The stored data may be shorter than the declared size but not longer; Used counts the
      // declared size.
      ok = Number(w[1], f.dir) && Number(w[2], f.id) && Number(w[3], f.seq) &&
           Number(w[4], f.size) && Number(w[5], f.type) && Number(w[6], f.access) &&
           Number(w[7], f.attr14) && Number(w[8], f.attr15) && data && data->size() <= f.size;
      if (ok) {
        f.data = *data;
        d.files.push_back(f);
      }
    }
    if (!ok) return std::nullopt;
  }
  // Every entry must hang from an existing directory.
  for (const auto& dir : d.dirs)
    if (dir.parent != kRootDir && !d.FindDir(dir.parent)) return std::nullopt;
  // These checks run after all lines are read, so a dir or file line may come before the line of
  // its parent directory.
  for (const auto& f : d.files)
    if (f.dir != kRootDir && !d.FindDir(f.dir)) return std::nullopt;
  return d;
}

std::string SerialHex(const std::array<uint8_t, 8>& serial) {
  return Hex(serial.data(), serial.size());
}

std::optional<std::array<uint8_t, 8>> ParseSerial(std::string text) {
  // Dashes are dropped first, so the serial may be written in dash-separated groups; what remains
  // must be exactly 16 hex digits, 8 bytes.
  std::erase(text, '-');
  std::array<uint8_t, 8> serial{};
  if (text.size() != 16 || !FixedHex(text, serial)) return std::nullopt;
  return serial;
}

// Packs one to eight decimal digits at four bits each, first digit highest: "1234" goes 0x1, 0x12,
// 0x123 and ends as 0x1234. Empty, over-long or non-digit input gives nullopt.
std::optional<uint32_t> PackUserPin(const std::string& digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace ikeysim
