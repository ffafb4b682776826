// Byte streams for the readers of files and buffers: an interface with a position,
// a size and sequential reads, and its file and memory implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace foundation {

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  // Moves the position (clamped to 0 .. Size()).
  virtual void Seek(int64_t position) = 0;
  // Reads up to count bytes at the position and advances it by the number read:
  // fewer than count only at the end of the data or on a read error, 0 when none.
  virtual size_t Read(void* buffer, size_t count) = 0;
};

// A regular file opened for reading.
class TFileStream final : public TStream {
 public:
  // The open file, or null (errno tells why) when it cannot be opened or is not a
  // regular file (a folder, a FIFO, a device).
  static std::unique_ptr<TFileStream> OpenRead(const std::string& path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // The size the file had when it was opened.
  int64_t Size() const override { return size_; }
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  size_t Read(void* buffer, size_t count) override;

  int Handle() const { return fd_; }

 private:
  TFileStream(int fd, int64_t size) : fd_(fd), size_(size) {}

  int fd_;
  int64_t size_;
  int64_t position_ = 0;
};

// Bytes held in memory (the stream keeps its own copy).
class TMemoryStream final : public TStream {
 public:
  explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  size_t Read(void* buffer, size_t count) override;

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

}  // namespace foundation
