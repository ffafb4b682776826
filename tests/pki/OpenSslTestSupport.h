// Helpers of the tests that use OpenSSL as an outside peer: owners of its objects, the
// DER of an object through its i2d routine, and the openssl command.
#pragma once

#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace ossltest {

template <class T, void (*Free)(T*)>
struct OsslFree {
  void operator()(T* p) const { Free(p); }
};

template <class T, void (*Free)(T*)>
using OsslPtr = std::unique_ptr<T, OsslFree<T, Free>>;

template <class T>
std::vector<uint8_t> I2d(int (*i2d)(const T*, unsigned char**), const T* value) {
  unsigned char* out = nullptr;
  const int n = i2d(value, &out);
  EXPECT_GT(n, 0);
  std::vector<uint8_t> bytes(out, out + std::max(n, 0));
  OPENSSL_free(out);
  return bytes;
}

// Runs the openssl command with Args, its output (standard and error) going to the
// file Log; True when it ran and succeeded.
inline bool OpenSslSucceeds(const std::vector<std::string>& Args, const std::string& Log) {
  std::vector<std::string> all = {"openssl"};
  all.insert(all.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


// The base of a test suite whose files the openssl command makes once, in a temporary
// folder, for all its tests: SetUpTestSuite calls MakeFolder first, then Write and Run.
// Suite is the fixture itself, so that every suite has its own folder.
template <class Suite, class Base = ::testing::Test>
class OpenSslSuite : public Base {
 protected:
  static void MakeFolder() { dir_ = new testsupport::TempDir(); }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Path(const std::string& name) { return *dir_ / name; }

  // Writes a file of the folder; a name "sub/file" makes the folder "sub" first.
  static void Write(const std::string& name, const std::string& text) {
    if (name.find('/') != std::string::npos) mkdir(Path(name.substr(0, name.find('/'))).c_str(), 0700);
    testsupport::WriteFile(Path(name), text);
  }

  // Runs the openssl command; its output goes to a log that a failure shows.
  static void Run(const std::vector<std::string>& args) {
    const std::string log = Path("openssl.log");
    ASSERT_TRUE(OpenSslSucceeds(args, log)) << "openssl " << args[0] << " failed:\n"
                                            << testsupport::ReadFile(log);
  }

 private:
  static inline testsupport::TempDir* dir_ = nullptr;
};

}  // namespace ossltest
