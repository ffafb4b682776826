#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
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
void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
  // The folder part keeps its trailing "/" (empty for a bare file name).
  const size_t nameStart = path.rfind('/') + 1;  // 0 when there is no "/"
  const std::string folder = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  if (name.empty()) return EISDIR;

  // A hidden name beside the target: the rename then never crosses a file system.
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;

  int error = 0;
  if (::fchmod(fd, kPrivateFileMode) != 0 ||
      !WriteAll(fd, static_cast<const unsigned char*>(data), size) || ::fsync(fd) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  SyncFolder(folder.empty() ? "." : folder);
  return 0;
}

}  // namespace platform
