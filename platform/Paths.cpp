/*
 * Derives the program path, data folders and runtime folder from the process and its environment.
 * Each function stands alone; they share only Env, which turns an unset variable into an empty
 * string, and IsDirectory, which treats an empty path as no directory.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ProgramFilePath() {
  std::vector<char> buf(4096);
  for (;;) {
    // readlink neither null-terminates nor reports truncation. A result that fills the whole
    // buffer may be cut off, so the buffer doubles until the link fits with room to spare.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string PathBaseWithDot(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= nameStart) return path.substr(0, dot + 1);
  return path + ".";
}

std::vector<std::string> ApplicationDataFolderCandidates() {
  const std::string home = Env("HOME");
  return {Env("APPDATA"), Env("XDG_DATA_HOME"), home.empty() ? std::string() : home + "/.local/share"};
}

std::string RuntimeFolder() {
  std::string dir = Env("XDG_RUNTIME_DIR");
  return IsDirectory(dir) ? dir : std::string();
}

bool MakeDirectory(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  // A failure with EEXIST counts as success only when the existing entry is a directory, not a
  // file of that name.
  return errno == EEXIST && IsDirectory(path);
}

}  // namespace platform
