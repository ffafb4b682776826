// Small helpers shared by the tests: temporary folders, environment variables, hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, with a null value, unsets) an environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Limits the size of the files this process writes (RLIMIT_FSIZE) while it lives: a
// write beyond the limit fails with EFBIG (SIGXFSZ is ignored meanwhile). A write
// failure that root cannot get around, unlike a read-only folder.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long oldCurrent_;
  void (*oldHandler_)(int);
};

// A client of a Unix stream socket, as another program connects to a listener.
class LocalClient {
 public:
  LocalClient() = default;
  ~LocalClient();
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  // True once connected to the socket at path (a listener accepts later, from its
  // own event loop; the connection is made without it). A listener whose queue is
  // full is tried again for up to kConnectLimitMs; then false. Nothing here waits
  // longer: the socket does not block.
  bool Connect(const std::string& path);
  // False also when the socket's buffer is full (the peer reads nothing).
  bool Send(std::string_view bytes);
  static constexpr int kConnectLimitMs = 3000;
  // Without waiting: true once the other end has closed the connection (what it
  // sent is read and dropped).
  bool ClosedByPeer();
  void Close();

 private:
  int fd_ = -1;
};

// Whole-file helpers.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
unsigned FileMode(const std::string& path);  // permission bits, 0 when missing

// "0A ff" and "0aff" both give {0x0A, 0xFF}; white space is ignored.
std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);  // upper case, no separators

// Sets up the environment that every test of a program relies on, before any test
// runs and before anything reads it: the process-wide ANSI code page of the program
// (ORVISTO_ANSI_CODEPAGE, which the code reads once). "--ansi-codepage=N" on the
// command line (taken out of argv) runs the program under page N instead. Called by
// the test programs' main.
void SetUpTestProcess(int& argc, char** argv, int ansiCodePage);

// The source tree (for committed fixtures) and the build tree (for built programs).
std::string SourceDir();
std::string BinaryDir();

}  // namespace testsupport
