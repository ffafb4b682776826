/*
 * Implements the per-kind state folder that the simulators share. It reads files with type and
 * size checks, locks the folder with flock, lists device files, writes files atomically, parses
 * fault rules, keeps per-entry call counters and appends to a trace. A TStateLock held for the
 * span of a load, change and save keeps processes from interleaving. The text of the parsed rules
 * also keys the counters in ".calls", so editing the rules restarts the counts.
 */
#include "simulators/common/SimStore.h"

#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace simstore {

std::string StateFolder(const char* kind) {
  const char* root = std::getenv("ORVISTO_SIM_DIR");
  if (root == nullptr || *root == '\0') return {};
  return std::string(root) + "/" + kind;
}

void MakeFolder(const std::string& folder) {
  // Only the immediate parent is created, and mkdir errors such as EEXIST are ignored; slash > 0
  // keeps a path like "/sim" from trying to create the root.
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
}

bool ReadSmallFile(const std::string& path, std::string& out, size_t limit) {
  out.clear();
  // Without blocking: a FIFO put in a device file's place must not hang every call.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // The size is checked once from fstat and again after every read, because the file may grow in
  // between; a directory, FIFO or device node fails S_ISREG.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= limit;
  char buf[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero means end of file and success; a negative result other than EINTR fails the read.
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
    ok = out.size() <= limit;
  }
  ::close(fd);
  return ok;
}

TStateLock::TStateLock(const std::string& folder) {
  if (folder.empty()) return;  // no state folder: nothing to lock, nothing to create
  MakeFolder(folder);
  fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // Blocks until every other holder has closed its descriptor; a signal retries the wait, and any
  // other error leaves Held() false.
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

std::vector<TDeviceFile> ReadDeviceFiles(const std::string& folder, size_t limit) {
  std::vector<TDeviceFile> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // A name needs at least one character before ".dev"; hidden names such as .lock and .calls,
    // and the files faults and trace, never match.
    if (name.size() < 5 || name[0] == '.' || name.compare(name.size() - 4, 4, ".dev") != 0) continue;
    TDeviceFile file{name, {}};
    // A file that cannot be read, is not regular or exceeds limit is silently left out.
    if (ReadSmallFile(folder + "/" + name, file.text, limit)) files.push_back(std::move(file));
  }
  ::closedir(dir);
  return files;
}

bool WriteStateFile(const std::string& folder, const std::string& file, const std::string& text) {
  MakeFolder(folder);
  return platform::ReplaceFileAtomically(folder + "/" + file, text.data(), text.size()) == 0;
}

bool RemoveStateFile(const std::string& folder, const std::string& file) {
  // False also when the file did not exist.
  return ::unlink((folder + "/" + file).c_str()) == 0;
}

void LoadFaultRules(const std::string& folder, const char* envVariable, size_t limit,
                    TFaultRules& rules, const TRuleReader& other) {
  std::string text;
  // The result is ignored: a missing faults file simply contributes no lines.
  ReadSmallFile(folder + "/faults", text, limit);
  if (const char* env = std::getenv(envVariable); env != nullptr) {
    std::string more = env;
    std::replace(more.begin(), more.end(), ';', '\n');
    // The newline keeps the variable's first rule off the file's last line; "fail Open 5;fail
    // Close 7 2" becomes two lines.
    text += "\n" + more;
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    // Recorded before validation and without its comment, so any rule change, even to a rejected
    // line, changes text and restarts the call counts.
    rules.text += line + "\n";
    bool ok = false;
    // A "fail" line with the wrong word count matches neither branch and goes to errors; it never
    // reaches other.
    if (w[0] == "fail" && (w.size() == 3 || w.size() == 4)) {
      TFailRule f;
      f.entry = w[1];
      // n must be positive: "fail Open 5 0" is rejected, while "fail Open 5" leaves nth 0, meaning
      // every call.
      ok = Number(w[2], f.code) && (w.size() == 3 || (Number(w[3], f.nth) && f.nth > 0));
      if (ok) rules.fails.push_back(f);
    } else if (w[0] != "fail") {
      ok = other(w);
    }
    if (!ok) rules.errors.push_back(line);
  }
}

TCallCount CountCall(const std::string& folder, const std::string& rulesText,
                     const std::string& entry, size_t limit) {
  TCallCount count;
  const std::string path = folder + "/.calls";
  // With no rules the counter file is removed, so the next rules start from 1, and both counts are
  // returned as 0.
  if (rulesText.empty()) {
    ::unlink(path.c_str());
    return count;
  }
  // The file: the rules' text, a line "--", then "<entry> <count>" lines.
  std::string old;
  std::vector<std::pair<std::string, uint64_t>> counts;
  if (ReadSmallFile(path, old, limit)) {
    const size_t split = old.find("--\n");
    // Old counts are kept only when the stored rules text matches exactly; any difference, or no
    // "--" line, starts every count afresh.
    if (split != std::string::npos && old.substr(0, split) == rulesText) {
      std::istringstream in(old.substr(split + 3));
      std::string name;
      uint64_t n = 0;
      while (in >> name >> n) counts.push_back({name, n});
    }
  }
  // Finds or appends the name and returns its new count; with stored "Open 2" and "* 7", a call of
  // Open yields entry 3 and all 8.
  auto bump = [&](const std::string& name) {
    for (auto& c : counts)
      if (c.first == name) return ++c.second;
    counts.push_back({name, 1});
    return uint64_t{1};
  };
  count.entry = bump(entry);
  count.all = bump("*");
  std::string text = rulesText + "--\n";
  for (const auto& c : counts) text += c.first + " " + std::to_string(c.second) + "\n";
  // A failed write is ignored; the returned counts still include this call.
  platform::ReplaceFileAtomically(path, text.data(), text.size());
  return count;
}

void Trace(const std::string& folder, const std::string& line) {
  // O_APPEND adds each line at the current end; failures to open or write are ignored.
  const int fd = ::open((folder + "/trace").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = std::to_string(::getpid()) + " " + line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Signal 0 only checks for existence, and EPERM means the process exists under another user; pid >
// 0 is needed because kill with 0 or a negative id targets process groups.
bool PidAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string ToHex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    // High nibble, then low nibble: byte 0xAB gives 10, which is 'A', and 11, which is 'B'.
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

std::optional<std::string> FromHex(const std::string& hex) {
  // An odd length is malformed; both letter cases are accepted, although ToHex writes only upper
  // case.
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
    // For "4a": 4 * 16 + 10 = 74.
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  // Extraction skips any run of whitespace, so a blank line yields no words.
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace simstore
