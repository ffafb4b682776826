#include "platform/DynLibrary.h"

#include "platform/Paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr int kOpenMode = RTLD_NOW | RTLD_LOCAL;

// Loads and unloads happen one at a time: whether a file is already loaded and the
// load that follows from the answer must not interleave with another thread's.
std::mutex gLoadMutex;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "lib" + the name without a final ".dll" (any letter case), in lower case, + ".so".
std::string DefaultFileName(std::string_view libraryName) {
  std::string stem(libraryName);
  if (stem.size() >= 4) {
    std::string tail;
    for (char c : stem.substr(stem.size() - 4)) tail += AsciiLower(c);
    if (tail == ".dll") stem.resize(stem.size() - 4);
  }
  for (char& c : stem) c = AsciiLower(c);
  return "lib" + stem + ".so";
}

// The override's value, or "" when the variable is unset or empty.
std::string OverrideValue(std::string_view libraryName) {
  const char* value = std::getenv(LibraryOverrideVariable(libraryName).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

// The full path of the file a loaded handle stands for; "" when the loader cannot say.
std::string LoadedPath(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return {};
  return map->l_name;
}

// The loader's reason for the last dlopen that failed.
std::string LoaderError() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "the loader gives no reason";
}

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

// Loads a private copy of a file that is already loaded: the loader hands out one
// instance per file, a copy is another file. The copy lives in a fresh folder of its
// own (mode 0700, so nobody else can put something else in its place) and is removed
// as soon as it is mapped. The folders are tried in turn because one of them may be
// mounted without execute permission. When none works, why holds the last folder's
// reason.
void* LoadPrivateCopy(const std::string& path, std::string& why) {
  const size_t slash = path.find_last_of('/');
  const std::string baseName = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> folders;
  if (std::string runtime = RuntimeFolder(); !runtime.empty()) folders.push_back(runtime);
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') folders.push_back(tmp);
  folders.push_back("/tmp");
  for (const std::string& folder : folders) {
    std::string dirTemplate = folder + "/orvisto-lib-XXXXXX";
    if (::mkdtemp(dirTemplate.data()) == nullptr) {
      why = "cannot create a folder for a private copy in " + folder + ": " + std::strerror(errno);
      continue;
    }
    const std::string copy = dirTemplate + "/" + baseName;
    void* handle = nullptr;
    if (!CopyFile(path, copy)) {
      why = "cannot copy " + path + " to " + dirTemplate;
    } else {
      handle = ::dlopen(copy.c_str(), kOpenMode);
      if (handle == nullptr) why = LoaderError();
    }
    ::unlink(copy.c_str());
    ::rmdir(dirTemplate.c_str());
    if (handle != nullptr) return handle;
  }
  return nullptr;
}

}  // namespace

std::string LibraryOverrideVariable(std::string_view libraryName) {
  std::string name = "ORVISTO_LIB_";
  for (char c : libraryName) name += c == '.' ? '_' : AsciiUpper(c);
  return name;
}

std::string ResolveLibraryFile(std::string_view libraryName) {
  std::string file = OverrideValue(libraryName);
  if (!file.empty()) return file;
  file = DefaultFileName(libraryName);
  std::lock_guard lock(gLoadMutex);
  void* handle = ::dlopen(file.c_str(), kOpenMode | RTLD_NOLOAD);
  if (handle == nullptr) handle = ::dlopen(file.c_str(), kOpenMode);
  if (handle == nullptr) return {};
  ::dlclose(handle);
  return file;
}

std::unique_ptr<TDynLibrary> TDynLibrary::Open(std::string_view libraryName) {
  std::string file = OverrideValue(libraryName);
  std::string path;
  if (!file.empty()) {
    // An override is a file, never a name for the loader to search.
    path = file.find('/') == std::string::npos ? "./" + file : file;
  } else {
    file = DefaultFileName(libraryName);
    path = file;
  }

  std::lock_guard lock(gLoadMutex);
  bool privateCopy = false;
  void* handle = nullptr;
  std::string why;
  if (void* loaded = ::dlopen(path.c_str(), kOpenMode | RTLD_NOLOAD); loaded != nullptr) {
    const std::string loadedPath = LoadedPath(loaded);
    ::dlclose(loaded);  // only the reference this dlopen added
    if (loadedPath.empty()) {
      why = "the loader does not say which file " + path + " is";
    } else {
      handle = LoadPrivateCopy(loadedPath, why);
      privateCopy = true;
    }
  } else {
    handle = ::dlopen(path.c_str(), kOpenMode);
    if (handle == nullptr) why = LoaderError();
  }
  if (handle == nullptr) {
    // The caller only learns that the library is not installed; whoever installs it
    // needs the loader's reason (a missing dependency, a file for another machine).
    std::fprintf(stderr, "Cannot load %.*s: %s\n", static_cast<int>(libraryName.size()),
                 libraryName.data(), why.c_str());
    return nullptr;
  }
  return std::unique_ptr<TDynLibrary>(
      new TDynLibrary(std::string(libraryName), std::move(file), handle, privateCopy));
}

TDynLibrary::TDynLibrary(std::string libraryName, std::string file, void* handle, bool privateCopy)
    : libraryName_(std::move(libraryName)), file_(std::move(file)), handle_(handle),
      privateCopy_(privateCopy) {}

TDynLibrary::~TDynLibrary() {
  std::lock_guard lock(gLoadMutex);
  ::dlclose(handle_);
}

void* TDynLibrary::Symbol(const char* name) const {
  return name != nullptr ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace platform
