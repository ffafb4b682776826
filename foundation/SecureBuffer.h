// Wiping types for secrets (keys, passwords, PINs, decrypted data): their memory is
// cleared with OPENSSL_cleanse when it is freed, moved from, shrunk or reallocated.
#pragma once

#include "platform/Seam.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
// gets every block a TSecureBytes or a TWipingAllocator frees, after the wipe and
// before the block goes back to the heap. Installed while a ScopedSecureBlockObserver
// lives.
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

// Wipes a block of size bytes that came from the global operator new, then frees it.
void ReleaseWipedBlock(void* block, size_t size) noexcept;

// An allocator whose blocks are wiped before they go back to the heap: a container of
// secrets that grows or is freed leaves no copy in memory it no longer owns.
template <class T>
struct TWipingAllocator {
  using value_type = T;
  TWipingAllocator() noexcept = default;
  template <class U>
  TWipingAllocator(const TWipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept { ReleaseWipedBlock(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(const TWipingAllocator&, const TWipingAllocator<U>&) noexcept {
    return true;
  }
};

// Wide (UTF-16) secret text, such as a password entered as text. The characters live
// in blocks of the wiping allocator, never in the short-string buffer inside the
// string object (which no allocator sees and which a move or a growth would leave
// behind), and are wiped when the string is destroyed, cleared, moved from or grown.
// Move-only: a copy must be asked for with Clone.
class TSecureWideString {
 public:
  using TText = std::basic_string<char16_t, std::char_traits<char16_t>, TWipingAllocator<char16_t>>;

  TSecureWideString() { KeepOnHeap(); }
  explicit TSecureWideString(std::u16string_view text) : TSecureWideString() { append(text); }
  ~TSecureWideString() { Wipe(); }
  TSecureWideString(TSecureWideString&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
  TSecureWideString& operator=(TSecureWideString&& other) noexcept {
    if (this != &other) {
      Wipe();
      text_ = std::move(other.text_);
      other.Wipe();
    }
    return *this;
  }
  TSecureWideString(const TSecureWideString&) = delete;
  TSecureWideString& operator=(const TSecureWideString&) = delete;

  TSecureWideString Clone() const { return TSecureWideString(view()); }

  const char16_t* data() const { return text_.data(); }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char16_t operator[](size_t i) const { return text_[i]; }
  std::u16string_view view() const { return text_; }

  void push_back(char16_t c) {
    KeepOnHeap();
    text_.push_back(c);
  }
  void append(std::u16string_view text) {
    KeepOnHeap();
    text_.append(text);
  }
  // Wipes the characters; the string is then empty.
  void clear() {
    Wipe();
    KeepOnHeap();
  }

  friend bool operator==(const TSecureWideString& a, std::u16string_view b) { return a.view() == b; }
  friend bool operator==(const TSecureWideString& a, const TSecureWideString& b) { return a.view() == b.view(); }

 private:
  // Longer than any short-string buffer, so that the characters are always in a block
  // of the allocator.
  static constexpr size_t kMinCapacity = 32;

  void KeepOnHeap() {
    if (text_.capacity() < kMinCapacity) text_.reserve(kMinCapacity);
  }
  // Overwrites every character place the string has (its terminator's included), then
  // empties it; the block itself stays until it is freed (and wiped again then).
  void Wipe() noexcept {
    SecureZero(text_.data(), (text_.capacity() + 1) * sizeof(char16_t));
    text_.clear();
  }

  TText text_;
};

// Bytes of the ANSI code page (a password buffer of a dialog) as wide secret text. The
// characters go straight into Out (which is cleared first); the conversion keeps no
// copy of its own that is not wiped.
void AnsiToSecureWide(std::string_view Bytes, TSecureWideString& Out);

// The UTF-16LE bytes of wide text (two per character, no terminator): a password as a
// password-based cipher takes it.
TSecureBytes SecureWideToUtf16Le(const TSecureWideString& Text);

}  // namespace foundation
