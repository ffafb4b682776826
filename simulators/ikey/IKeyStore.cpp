#include "simulators/ikey/IKeyStore.h"

#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ikeysim {
namespace {

// Device files and the folder's own files are small; anything bigger is not ours.
constexpr off_t kMaxStateFile = 64 << 20;

bool ReadSmallFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStateFile;
  out.clear();
  char buf[65536];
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
  return ec == std::errc() && p == end;
}

}  // namespace

std::string StateFolder() {
  const char* root = std::getenv("ORVISTO_SIM_DIR");
  if (!root || !*root) return {};
  return std::string(root) + "/ikey";
}

TStateLock::TStateLock(const std::string& folder) {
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

std::string DeviceFileName(const std::array<uint8_t, 8>& serial) {
  return SerialHex(serial) + ".dev";
}

std::vector<TStoredDevice> LoadDevices(const std::string& folder) {
  std::vector<TStoredDevice> devices;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return devices;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() < 5 || name[0] == '.' || name.compare(name.size() - 4, 4, ".dev") != 0)
      continue;
    std::string text;
    if (!ReadSmallFile(folder + "/" + name, text)) continue;
    auto device = ParseDevice(text);
    if (device) devices.push_back({name, std::move(*device)});
  }
  ::closedir(dir);
  std::sort(devices.begin(), devices.end(), [](const TStoredDevice& a, const TStoredDevice& b) {
    return a.device.slot != b.device.slot ? a.device.slot < b.device.slot : a.file < b.file;
  });
  return devices;
}

bool SaveDevice(const std::string& folder, const TStoredDevice& device) {
  MakeFolder(folder);
  const std::string text = FormatDevice(device.device);
  return platform::ReplaceFileAtomically(folder + "/" + device.file, text.data(), text.size()) == 0;
}

bool RemoveDeviceFile(const std::string& folder, const std::string& file) {
  return ::unlink((folder + "/" + file).c_str()) == 0;
}

TFaults LoadFaults(const std::string& folder) {
  TFaults faults;
  std::string text;
  ReadSmallFile(folder + "/faults", text);
  if (const char* env = std::getenv("ORVISTO_SIM_IKEY_FAULTS")) {
    std::string more = env;
    std::replace(more.begin(), more.end(), ';', '\n');
    text += "\n" + more;
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    faults.text += line + "\n";
    bool ok = false;
    if (w[0] == "fail" && (w.size() == 3 || w.size() == 4)) {
      TFaults::TFail f;
      f.entry = w[1];
      ok = Number(w[2], f.code) && (w.size() == 3 || (Number(w[3], f.nth) && f.nth > 0));
      if (ok) faults.fails.push_back(f);
    } else if (w.size() == 1 && w[0] == "short-write") {
      ok = faults.shortWrite = true;
    } else if (w.size() == 1 && w[0] == "endless-directory") {
      ok = faults.endlessDirectory = true;
    } else if (w.size() == 1 && w[0] == "endless-devices") {
      ok = faults.endlessDevices = true;
    } else if (w.size() == 1 && w[0] == "unterminated-names") {
      ok = faults.unterminatedNames = true;
    } else if (w[0] == "absurd-size" && w.size() == 2) {
      uint32_t size = 0;
      ok = Number(w[1], size);
      faults.absurdSize = size;
    } else if (w[0] == "remove" && w.size() == 3) {
      const auto serial = ParseSerial(w[1]);
      uint64_t n = 0;
      ok = serial && Number(w[2], n);
      if (ok) faults.removals.push_back({*serial, n});
    } else if (w[0] == "in-use" && w.size() == 2) {
      const auto serial = ParseSerial(w[1]);
      ok = serial.has_value();
      if (ok) faults.inUse.push_back(*serial);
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
  const int fd =
      ::open((folder + "/trace").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace ikeysim
