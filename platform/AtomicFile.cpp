#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {
namespace {

TAtomicFileCalls gSystemCalls;
TSeam<TAtomicFileCalls> gCalls{&gSystemCalls};

// The links of a chain are followed at most this often (the kernel's own limit).
constexpr int kMaxLinks = 40;

// The characters mkostemp puts in place of "XXXXXX".
bool IsTemporarySuffix(std::string_view suffix) {
  if (suffix.size() != 6) return false;
  for (char c : suffix)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Removes the temporary files that replacements of the file name in folder left when
// they were killed between creating the file and renaming it: exactly the names
// ".<name>.XXXXXX", regular files owned by this user and not locked by a replacement
// that is still running (each one holds an exclusive flock on its temporary file
// until the rename). They may hold complete copies of old contents (deleted secrets
// among them), so they do not outlive the next replacement.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;  // the replacement itself reports what is wrong
  const std::string prefix = "." + name + ".";
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (!entryName.starts_with(prefix) || !IsTemporarySuffix(entryName.substr(prefix.size())))
      continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

bool WriteAll(TAtomicFileCalls& calls, int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = calls.Write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes a finished rename durable. Failure here cannot be undone (the new file is
// already in place), so it is not reported.
void SyncFolder(TAtomicFileCalls& calls, const std::string& dir) {
  const int fd = calls.OpenFolder(dir);
  if (fd < 0) return;
  calls.Fsync(fd);
  calls.Close(fd);
}

}  // namespace

int TAtomicFileCalls::MakeTemporary(std::string& pathTemplate) {
  return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}
int TAtomicFileCalls::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
ssize_t TAtomicFileCalls::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int TAtomicFileCalls::Fsync(int fd) { return ::fsync(fd); }
int TAtomicFileCalls::Close(int fd) { return ::close(fd); }
int TAtomicFileCalls::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int TAtomicFileCalls::Unlink(const std::string& path) { return ::unlink(path.c_str()); }
int TAtomicFileCalls::OpenFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ScopedAtomicFileCalls::ScopedAtomicFileCalls(TAtomicFileCalls& calls)
    : TScopedReplacement<TAtomicFileCalls>(gCalls, calls) {}

int ResolveFileLinks(const std::string& path, std::string& target) {
  target = path;
  std::vector<char> buffer(PATH_MAX);
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (links == kMaxLinks) break;
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= buffer.size()) return ENAMETOOLONG;
    const std::string link(buffer.data(), static_cast<size_t>(n));
    if (link.starts_with('/')) target = link;
    else target = target.substr(0, target.rfind('/') + 1) + link;  // from the link's folder
  }
  return ELOOP;
}

int ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
  // A link is written through: renaming over the link itself would replace the link
  // with a plain file and leave its target behind, never updated again.
  std::string target;
  if (const int error = ResolveFileLinks(path, target); error != 0) return error;

  // The folder part keeps its trailing "/" (empty for a bare file name).
  const size_t nameStart = target.rfind('/') + 1;  // 0 when there is no "/"
  const std::string folder = target.substr(0, nameStart);
  const std::string name = target.substr(nameStart);
  if (name.empty()) return EISDIR;

  RemoveStaleTemporaries(folder, name);

  TAtomicFileCalls& calls = *gCalls.Get();
  // A hidden name beside the target: the rename then never crosses a file system.
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = calls.MakeTemporary(temp);
  if (fd < 0) return errno;
  // Held until the rename: marks the file as a replacement in progress, which the
  // clean-up of killed replacements leaves alone.
  ::flock(fd, LOCK_EX | LOCK_NB);

  int error = 0;
  if (calls.Fchmod(fd, kPrivateFileMode) != 0 ||
      !WriteAll(calls, fd, static_cast<const unsigned char*>(data), size) || calls.Fsync(fd) != 0)
    error = errno;
  // The rename comes while the file is still open (and locked). Its data are on the
  // disk already (fsync), so closing it afterwards has nothing left to report.
  if (error == 0 && calls.Rename(temp, target) != 0) error = errno;
  calls.Close(fd);
  if (error != 0) {
    calls.Unlink(temp);
    return error;
  }
  SyncFolder(calls, folder.empty() ? "." : folder);
  return 0;
}

}  // namespace platform
