#include "simulators/crystal1/Crystal1Store.h"

#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace crystal1sim {
namespace {

// State files are small; anything bigger is not ours.
constexpr off_t kMaxStateFile = 1 << 20;

bool ReadSmallFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStateFile;
  char buf[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
    ok = out.size() <= static_cast<size_t>(kMaxStateFile);
  }
  ::close(fd);
  return ok;
}

void MakeFolder(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
}

template <class T>
bool Number(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && p == end;
}

bool PidAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

const char* KindFolderName(TKind kind) { return kind == TKind::B ? "crystal1b" : "crystal1d"; }

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::optional<std::string> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string DeviceFileName(const std::string& serial) { return ToHex(serial) + ".dev"; }

// Texts that may hold any byte (name, PIN) are written in hex; "-" stands for empty.
std::string FormatDevice(const TDevice& d) {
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

std::string StateFolder(TKind kind) {
  const char* root = std::getenv("ORVISTO_SIM_DIR");
  if (root == nullptr || *root == '\0') return {};
  return std::string(root) + "/" + KindFolderName(kind);
}

TStateLock::TStateLock(const std::string& folder) {
  if (folder.empty()) return;  // no state folder: nothing to lock, nothing to create
  MakeFolder(folder);
  fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

TStateLock::~TStateLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::vector<TDevice> LoadDevices(const std::string& folder) {
  std::vector<TDevice> devices;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return devices;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() < 5 || name[0] == '.' || name.compare(name.size() - 4, 4, ".dev") != 0) continue;
    std::string text;
    if (!ReadSmallFile(folder + "/" + name, text)) continue;
    std::optional<TDevice> device = ParseDevice(text);
    if (!device) continue;
    device->file = name;
    std::erase_if(device->handles, [](const TOpenHandle& h) { return !PidAlive(h.pid); });
    devices.push_back(std::move(*device));
  }
  ::closedir(dir);
  std::sort(devices.begin(), devices.end(), [](const TDevice& a, const TDevice& b) {
    return a.slot != b.slot ? a.slot < b.slot : a.file < b.file;
  });
  return devices;
}

bool SaveDevice(const std::string& folder, const TDevice& device) {
  MakeFolder(folder);
  const std::string text = FormatDevice(device);
  const std::string file = device.file.empty() ? DeviceFileName(device.serial) : device.file;
  return platform::ReplaceFileAtomically(folder + "/" + file, text.data(), text.size()) == 0;
}

bool RemoveDevice(const std::string& folder, const TDevice& device) {
  return ::unlink((folder + "/" + device.file).c_str()) == 0;
}

TFaults LoadFaults(TKind kind, const std::string& folder) {
  TFaults faults;
  std::string text;
  ReadSmallFile(folder + "/faults", text);
  const char* env = std::getenv(kind == TKind::B ? "ORVISTO_SIM_CRYSTAL1B_FAULTS"
                                                 : "ORVISTO_SIM_CRYSTAL1D_FAULTS");
  if (env != nullptr) {
    std::string more = env;
    std::replace(more.begin(), more.end(), ';', '\n');
    text += "\n" + more;
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    faults.text += line + "\n";
    bool ok = false;
    if (w[0] == "fail" && (w.size() == 3 || w.size() == 4)) {
      TFaults::TFail f;
      f.entry = w[1];
      ok = Number(w[2], f.code) && (w.size() == 3 || (Number(w[3], f.nth) && f.nth > 0));
      if (ok) faults.fails.push_back(f);
    } else if (w[0] == "unterminated" && w.size() == 2) {
      ok = true;
      faults.unterminated.push_back(w[1]);
    } else if (w[0] == "endless-devices" && w.size() == 1) {
      ok = faults.endlessDevices = true;
    } else if (w[0] == "remove" && w.size() == 3) {
      uint64_t n = 0;
      ok = Number(w[2], n) && n > 0;
      if (ok) faults.removals.push_back({w[1], n});
    }
    if (!ok) faults.errors.push_back(line);
  }
  return faults;
}

TCallCount CountCall(const std::string& folder, const TFaults& faults, const std::string& entry) {
  TCallCount count;
  const std::string path = folder + "/.calls";
  if (faults.text.empty()) {
    ::unlink(path.c_str());
    return count;
  }
  // The file: the rules' text, a line "--", then "<entry> <count>" lines.
  std::string old;
  std::vector<std::pair<std::string, uint64_t>> counts;
  if (ReadSmallFile(path, old)) {
    const size_t split = old.find("--\n");
    if (split != std::string::npos && old.substr(0, split) == faults.text) {
      std::istringstream in(old.substr(split + 3));
      std::string name;
      uint64_t n = 0;
      while (in >> name >> n) counts.push_back({name, n});
    }
  }
  auto bump = [&](const std::string& name) {
    for (auto& c : counts)
      if (c.first == name) return ++c.second;
    counts.push_back({name, 1});
    return uint64_t{1};
  };
  count.entry = bump(entry);
  count.all = bump("*");
  std::string text = faults.text + "--\n";
  for (const auto& c : counts) text += c.first + " " + std::to_string(c.second) + "\n";
  platform::ReplaceFileAtomically(path, text.data(), text.size());
  return count;
}

void Trace(const std::string& folder, const std::string& line) {
  const int fd = ::open((folder + "/trace").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = std::to_string(::getpid()) + " " + line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace crystal1sim
