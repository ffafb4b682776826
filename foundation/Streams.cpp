/*
 * Implements the file and memory streams. A file is opened read-only and is kept only when it is a
 * regular file; its size is fixed when it is opened. Reads use pread at the stream's own position,
 * so the descriptor's offset plays no part.
 */
#include "foundation/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace foundation {

std::unique_ptr<TFileStream> TFileStream::OpenRead(const std::string& path) {
  // O_NONBLOCK: a FIFO in the file's place must not block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // st is zero-filled, so when fstat fails this gives EINVAL rather than fstat's error. errno is
    // set after close, which could change it.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return std::unique_ptr<TFileStream>(new TFileStream(fd, static_cast<int64_t>(st.st_size)));
}

TFileStream::~TFileStream() { ::close(fd_); }

// The position is clamped to the size recorded at open. For example, Seek(-5) gives 0.
void TFileStream::Seek(int64_t position) { position_ = std::clamp<int64_t>(position, 0, Size()); }

size_t TFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
    // An interrupted read is retried. An error or end of file stops the loop, and the bytes read
    // so far are still returned.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    position_ += n;
  }
  return done;
}

void TMemoryStream::Seek(int64_t position) { position_ = std::clamp<int64_t>(position, 0, Size()); }

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Seek clamps the position and Read advances by at most left, so the position never passes the
  // size and this subtraction cannot underflow.
  const size_t left = bytes_.size() - static_cast<size_t>(position_);
  const size_t n = std::min(count, left);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

}  // namespace foundation
