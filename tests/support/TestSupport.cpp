/*
 * Implements the shared test helpers. Scoped guards each take one piece of process state in the
 * constructor and restore it in the destructor: a temporary folder, an environment variable, and
 * the file size limit with its SIGXFSZ handler. Alongside them are a non-blocking Unix socket
 * client, whole-file and hex conversions, and the start-up step that moves the code page from argv
 * into the environment before gtest parses the arguments.
 */
#include "tests/support/TestSupport.h"

#include "platform/CodePages.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer must be writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvisto-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests take permissions away).
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Directories get owner access back so remove_all can delete their entries; errors go to ec,
    // so the destructor never throws.
    if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied now, because setenv may invalidate the pointer getenv returned.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
  else ::unsetenv(name_.c_str());
}

LocalClient::~LocalClient() { Close(); }

bool LocalClient::Connect(const std::string& path) {
  Close();
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // The zeroed sun_path needs one byte left for the terminating zero, so a path filling it
  // entirely is refused.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  // If socket fails, fd_ is -1, the loop is skipped and false is returned.
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectLimitMs);
  while (fd_ >= 0) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    // A Unix socket refuses at once (EAGAIN) while the listener's queue is full.
    if (errno != EAGAIN && errno != EINTR) break;
    // Retries every 10 ms, so about 300 attempts fit in kConnectLimitMs.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Close();
  return false;
}

bool LocalClient::Send(std::string_view bytes) {
  // A partial send counts as failure; MSG_NOSIGNAL turns a closed peer into an error instead of
  // SIGPIPE.
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool LocalClient::ClosedByPeer() {
  if (fd_ < 0) return false;
  for (;;) {
    pollfd p {fd_, POLLIN, 0};
    // A zero timeout means nothing readable answers "still open" at once.
    if (::poll(&p, 1, 0) != 1) return false;
    char discard[256];
    const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
    // Zero bytes is an orderly close, and any error other than EINTR or EAGAIN also counts as
    // closed; EINTR loops again.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
    if (n < 0 && errno == EAGAIN) return false;
  }
}

void LocalClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  // SIGXFSZ is ignored before the limit drops, so an over-limit write fails with EFBIG instead of
  // ending the process.
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
  oldCurrent_ = limit.rlim_cur;
  // Only the soft limit changes; the hard limit stays, so the destructor can raise it back.
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = oldCurrent_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, oldHandler_);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

unsigned FileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // The mask keeps permission, setuid, setgid and sticky bits; a regular file with mode 0100644
  // gives 0644.
  return st.st_mode & 07777;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      // For "0A ff": '0' is held as the high digit, 'A' completes 0x0A, the space is skipped, then
      // "ff" gives 0xFF.
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

void SetUpTestProcess(int& argc, char** argv, int ansiCodePage) {
  static constexpr std::string_view kOption = "--ansi-codepage=";
  // Index 0 (the program name) is kept; argv is compacted in place and a later option overrides an
  // earlier one. {prog, --ansi-codepage=1251, --gtest_filter=X} becomes {prog, --gtest_filter=X}
  // with argc 2.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kOption)) ansiCodePage = std::stoi(std::string(arg.substr(kOption.size())));
    else argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  ::setenv(platform::kAnsiCodePageVariable, std::to_string(ansiCodePage).c_str(), 1);
}

std::string SourceDir() {
  const char* v = std::getenv("ORVISTO_SOURCE_DIR");
  // The environment variable, when set, overrides the default compiled in.
  return v != nullptr ? v : ORVISTO_DEFAULT_SOURCE_DIR;
}

std::string BinaryDir() {
  const char* v = std::getenv("ORVISTO_BINARY_DIR");
  return v != nullptr ? v : ORVISTO_DEFAULT_BINARY_DIR;
}

}  // namespace testsupport
