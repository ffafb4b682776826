// Wiping types for secrets (keys, passwords, PINs, decrypted data): their memory is
// cleared with OPENSSL_cleanse when it is freed, moved from, shrunk or reallocated.
#pragma once

#include "platform/Seam.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace foundation {

// Overwrites len bytes with zeros in a way the compiler cannot drop.
void SecureZero(void* data, size_t len);

// Clears a std::string or std::u16string that held a secret, then empties it.
template <class S>
void WipeString(S& s) {
  if (!s.empty()) SecureZero(s.data(), s.size() * sizeof(typename S::value_type));
  s.clear();
}

// Lets tests see that a buffer's bytes are wiped before its memory is freed: Released
// gets every block a TSecureBytes frees, after the wipe and before the block goes back
// to the heap. Installed while a ScopedSecureBlockObserver lives.
class ISecureBlockObserver {
 public:
  virtual ~ISecureBlockObserver() = default;
  virtual void Released(const uint8_t* block, size_t size) = 0;
};

class ScopedSecureBlockObserver : public platform::TScopedReplacement<ISecureBlockObserver> {
 public:
  explicit ScopedSecureBlockObserver(ISecureBlockObserver& observer);
};

// A heap byte buffer that wipes itself. Move-only: a moved-from buffer is empty.
class TSecureBytes {
 public:
  TSecureBytes() = default;
  explicit TSecureBytes(size_t size);  // zero-filled
  TSecureBytes(const void* data, size_t size);
  explicit TSecureBytes(std::string_view bytes) : TSecureBytes(bytes.data(), bytes.size()) {}
  ~TSecureBytes() { clear(); }
  TSecureBytes(TSecureBytes&& other) noexcept { swap(other); }
  TSecureBytes& operator=(TSecureBytes&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }
  TSecureBytes(const TSecureBytes&) = delete;
  TSecureBytes& operator=(const TSecureBytes&) = delete;

  // An explicit copy, for the few places that must keep two.
  TSecureBytes Clone() const { return TSecureBytes(data_, size_); }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Changes the size; new bytes are zero. Growing moves the contents to a new block
  // and wipes the old one; shrinking wipes the bytes cut off.
  void resize(size_t size);
  void append(const void* data, size_t size);
  void clear();  // wipes and frees
  void swap(TSecureBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  friend bool operator==(const TSecureBytes& a, const TSecureBytes& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A 256-byte short string (a length byte and up to 255 bytes), the buffer in which
// passwords and PINs travel between the dialogs and their callers. Wiped when it is
// destroyed or cleared.
class TShortString {
 public:
  static constexpr size_t kMaxLength = 255;

  TShortString() { SecureZero(bytes_, sizeof bytes_); }
  explicit TShortString(std::string_view text) : TShortString() { Assign(text); }
  ~TShortString() { SecureZero(bytes_, sizeof bytes_); }
  TShortString(const TShortString& other) { std::memcpy(bytes_, other.bytes_, sizeof bytes_); }
  TShortString& operator=(const TShortString& other) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    return *this;
  }

  // Stores text cut to 255 bytes; the bytes after it are zero.
  void Assign(std::string_view text);
  void Clear() { SecureZero(bytes_, sizeof bytes_); }

  size_t Length() const { return bytes_[0]; }
  const char* Data() const { return reinterpret_cast<const char*>(bytes_ + 1); }
  std::string_view View() const { return {Data(), Length()}; }
  // The raw 256 bytes (length byte first).
  const uint8_t* Raw() const { return bytes_; }
  uint8_t* Raw() { return bytes_; }

 private:
  uint8_t bytes_[256];
};

}  // namespace foundation
