/*
 * Implements wiping for secret buffers. Every block that TSecureBytes or the wiping allocator
 * gives back is cleansed first, then shown to a test's observer if one is installed, and only then
 * freed. Growing a buffer moves its contents to a new zeroed block and wipes the old one. The
 * conversion helpers write straight into the secure types.
 */
#include "foundation/SecureBuffer.h"

#include "platform/CodePages.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>

namespace foundation {
namespace {

platform::TSeam<ISecureBlockObserver> gBlockObserver;  // a test's observer

}  // namespace

ScopedSecureBlockObserver::ScopedSecureBlockObserver(ISecureBlockObserver& observer)
    : TScopedReplacement(gBlockObserver, observer) {}

void SecureZero(void* data, size_t len) {
  // A null pointer or a zero length is skipped.
  if (data != nullptr && len > 0) OPENSSL_cleanse(data, len);
}

void ReleaseWipedBlock(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  SecureZero(block, size);
  if (ISecureBlockObserver* observer = gBlockObserver.Get())
    observer->Released(static_cast<const uint8_t*>(block), size);
  ::operator delete(block);
}

TSecureBytes::TSecureBytes(size_t size) { resize(size); }

TSecureBytes::TSecureBytes(const void* data, size_t size) { append(data, size); }

void TSecureBytes::clear() {
  if (data_ != nullptr) {
    SecureZero(data_, capacity_);
    // The whole capacity is wiped, not just the size, because the observer and the heap receive
    // the entire block.
    if (ISecureBlockObserver* observer = gBlockObserver.Get()) observer->Released(data_, capacity_);
    ::operator delete(data_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void TSecureBytes::resize(size_t size) {
  if (size <= capacity_) {
    // Within the capacity, cut-off bytes are wiped and new bytes are zeroed, so the bytes past the
    // size stay zero.
    if (size < size_) SecureZero(data_ + size, size_ - size);
    else if (size > size_) std::memset(data_ + size_, 0, size - size_);
    size_ = size;
    return;
  }
  // The capacity grows by at least half. With capacity 100, resize(101) allocates 150 bytes, while
  // resize(400) allocates exactly 400.
  const size_t capacity = std::max(size, capacity_ + capacity_ / 2);
  auto* block = static_cast<uint8_t*>(::operator new(capacity));
  std::memset(block, 0, capacity);
  if (size_ > 0) std::memcpy(block, data_, size_);
  // clear runs only after the copy; it also resets the size, so the fields are set afterwards.
  clear();
  data_ = block;
  size_ = size;
  capacity_ = capacity;
}

void TSecureBytes::append(const void* data, size_t size) {
  if (size == 0) return;
  const size_t at = size_;
  // Only a reallocation can invalidate the source. When the data fits, the memmove below already
  // handles overlap.
  if (size_ + size > capacity_ && data_ != nullptr) {
    // The source may lie inside this buffer, which is about to move.
    const auto* src = static_cast<const uint8_t*>(data);
    if (src >= data_ && src < data_ + capacity_) {
      // The offset is taken before resize moves the block. With size 10, capacity 10 and source
      // data_+2, resize gives capacity 15, then the memmove copies from the new data_+2 to
      // data_+10.
      const size_t offset = static_cast<size_t>(src - data_);
      resize(size_ + size);
      std::memmove(data_ + at, data_ + offset, size);
      return;
    }
  }
  resize(size_ + size);
  std::memmove(data_ + at, data, size);
}

void TShortString::Assign(std::string_view text) {
  const size_t n = std::min(text.size(), kMaxLength);
  // Zeroing first leaves every byte after the text at zero.
  SecureZero(bytes_, sizeof bytes_);
  bytes_[0] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(bytes_ + 1, text.data(), n);
}

void AnsiToSecureWide(std::string_view Bytes, TSecureWideString& Out) {
  Out.clear();
  // Each converted character is pushed into Out through the callback, with Out passed as its
  // context, so no intermediate wide buffer holds the text.
  platform::MultiByteToWideCharSink(
      platform::CP_ACP, Bytes,
      [](void* out, char16_t c) { static_cast<TSecureWideString*>(out)->push_back(c); }, &Out);
}

TSecureBytes SecureWideToUtf16Le(const TSecureWideString& Text) {
  // The low byte comes first: u'A' (0x0041) becomes 0x41, 0x00.
  TSecureBytes bytes(Text.size() * 2);
  for (size_t i = 0; i < Text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(Text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(Text[i] >> 8);
  }
  return bytes;
}

}  // namespace foundation
