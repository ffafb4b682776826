#include "foundation/ClassesUtils.h"

#include "foundation/SyncObjs.h"
#include "platform/Paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

namespace foundation {
namespace {

struct TFailedDirectories {
  TVesperonCriticalSection lock;
  std::set<AnsiString> paths;  // ordered by the bytes of the path
};

TFailedDirectories& Failed() {
  static TFailedDirectories failed;
  return failed;
}

void AddFailed(const AnsiString& path) {
  TFailedDirectories& failed = Failed();
  std::lock_guard guard(failed.lock);
  failed.paths.insert(path);
}

// The full path of dir without "." and ".." parts and without a trailing "/"
// ("/" itself stays).
AnsiString FullPath(const AnsiString& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path full(dir);
  if (!full.is_absolute()) {
    fs::path cwd = fs::current_path(ec);
    if (ec) return {};
    full = cwd / full;
  }
  AnsiString text = full.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The folder that holds path ("/" for a path right under the root).
AnsiString ParentOf(const AnsiString& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? AnsiString("/") : path.substr(0, slash);
}

enum class TPathState { kDirectory, kMissing, kOther };

TPathState StateOf(const AnsiString& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? TPathState::kDirectory : TPathState::kOther;
  // ENOTDIR: a file stands where a folder on the way should be; that folder fails.
  return errno == ENOENT || errno == ENOTDIR ? TPathState::kMissing : TPathState::kOther;
}

}  // namespace

bool CreateDirTree(const AnsiString& dir) {
  const AnsiString full = FullPath(dir);
  if (full.empty()) return false;
  if (full == "/") return true;

  // Walk up to the first path that exists (or cannot be examined), then create the
  // missing ones downwards. A loop rather than recursion: the depth is the input's.
  std::vector<AnsiString> missing;
  AnsiString path = full;
  TPathState state;
  while ((state = StateOf(path)) == TPathState::kMissing && path != "/") {
    missing.push_back(path);
    path = ParentOf(path);
  }
  bool ok = state == TPathState::kDirectory;
  if (!ok) AddFailed(path);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    ok = ok && platform::MakeDirectory(*it, kPrivateDirectoryMode);
    if (!ok) AddFailed(*it);
  }
  return ok;
}

std::vector<AnsiString> FailedDirectories() {
  TFailedDirectories& failed = Failed();
  std::lock_guard guard(failed.lock);
  return {failed.paths.begin(), failed.paths.end()};
}

void DoneClassesUtils() {
  TFailedDirectories& failed = Failed();
  std::lock_guard guard(failed.lock);
  failed.paths.clear();
}

}  // namespace foundation
