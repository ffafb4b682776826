// The system's own MD5 (whose Final leaves the context usable), the DES key parity
// fix-up and two small helpers shared by the PKI object library.
#pragma once

#include "foundation/Types.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace foundation {

constexpr size_t kMd5DigestSize = 16;
constexpr size_t kMd5BlockSize = 64;

struct TMd5Context {
  uint32_t State[4];       // A, B, C, D
  uint32_t BitCountLow;    // the number of message bits, low word
  uint32_t BitCountHigh;   // and high word
  uint8_t Buffer[kMd5BlockSize];  // the bytes of an incomplete block
  int32_t BufferFill;      // bytes in Buffer (0..63)
};

void Md5Init(TMd5Context& ctx);
void Md5Update(TMd5Context& ctx, const void* data, size_t len);
// The digest of everything added so far. The context is not changed, so Md5Update
// may go on afterwards as if Md5Final had not been called.
void Md5Final(uint8_t (&digest)[kMd5DigestSize], const TMd5Context& ctx);
// The compression function of RFC 1321 on one 64-byte block.
void Md5Transform(uint32_t (&state)[4], const uint8_t (&block)[kMd5BlockSize]);

// MD5 of a buffer as 32 lower-case hexadecimal digits.
AnsiString Md5Hex(const void* data, size_t len);
// Two lower-case hexadecimal digits per byte, high nibble first.
AnsiString BytesToHexLower(const void* data, size_t count);

// Gives each of the 8 key bytes the lowest bit that makes its number of one bits odd.
void DesSetOddParity(uint8_t (&key)[8]);

// The smaller of a and b, then the larger.
constexpr std::pair<int, int> MinMaxPair(int a, int b) {
  return a <= b ? std::pair<int, int>{a, b} : std::pair<int, int>{b, a};
}

}  // namespace foundation
