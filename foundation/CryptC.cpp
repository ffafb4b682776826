/*
 * Computes MD5 over a context that keeps a partial block and a 64-bit bit count in two words, and
 * also formats bytes as hex and fixes DES key parity. Md5Init must run first. Md5Update sends each
 * full 64-byte block to Md5Transform and buffers the rest. Md5Final pads copies of the state and
 * buffer, so the context can take more updates afterwards. Scratch message words and state copies
 * are wiped with SecureZero.
 */
#include "foundation/CryptC.h"

#include "foundation/SecureBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace foundation {
namespace {

// The 64 sine-derived constants of RFC 1321: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The shift amounts of the four rounds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t LoadLE32(const uint8_t* p) {
  // Byte 0 is least significant: bytes 01 02 03 04 give 0x04030201.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Each byte with its lowest bit chosen so that the byte has an odd number of one bits.
struct TParityTable {
  uint8_t value[256];
  constexpr TParityTable() : value() {
    for (int b = 0; b < 256; ++b) {
      // Bit 0 is dropped, then set only when the upper seven bits hold an even count: 0x00 becomes
      // 0x01, while 0x03 becomes 0x02, whose single one bit is already odd.
      const int upper = b & 0xFE;
      value[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(upper)) % 2 == 0 ? upper | 1 : upper);
    }
  }
};
constexpr TParityTable kOddParity;

}  // namespace

void Md5Init(TMd5Context& ctx) {
  ctx.State[0] = 0x67452301;
  ctx.State[1] = 0xefcdab89;
  ctx.State[2] = 0x98badcfe;
  ctx.State[3] = 0x10325476;
  ctx.BitCountLow = 0;
  ctx.BitCountHigh = 0;
  std::memset(ctx.Buffer, 0, sizeof ctx.Buffer);
  ctx.BufferFill = 0;
}

void Md5Transform(uint32_t (&state)[4], const uint8_t (&block)[kMd5BlockSize]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    // Steps 0-15, 16-31, 32-47 and 48-63 form rounds 0 to 3. Each round has its own bit function,
    // its own order of message words (step 17 reads x[(5*17+1)%16] = x[6]) and four shifts cycled
    // by i % 4.
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    const uint32_t rotated = std::rotl(a + f + kT[i] + x[g], kShift[round][i % 4]);
    // The registers rotate one place each step; only b takes the newly mixed value.
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  // Adding to the incoming state instead of replacing it chains each block onto all earlier ones.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  SecureZero(x, sizeof x);
}

void Md5Update(TMd5Context& ctx, const void* data, size_t len) {
  if (len == 0) return;
  const auto* in = static_cast<const uint8_t*>(data);
  // A 64-bit count of bits in two words.
  const uint32_t low = ctx.BitCountLow + static_cast<uint32_t>(len << 3);
  if (low < ctx.BitCountLow) ++ctx.BitCountHigh;
  ctx.BitCountLow = low;
  ctx.BitCountHigh += static_cast<uint32_t>(len >> 29);

  if (ctx.BufferFill > 0) {
    const size_t fill = static_cast<size_t>(ctx.BufferFill);
    const size_t take = std::min(len, kMd5BlockSize - fill);
    std::memcpy(ctx.Buffer + fill, in, take);
    ctx.BufferFill += static_cast<int32_t>(take);
    in += take;
    len -= take;
    // Still short of a full block: the bytes stay buffered and nothing is hashed.
    if (ctx.BufferFill < static_cast<int32_t>(kMd5BlockSize)) return;
    Md5Transform(ctx.State, ctx.Buffer);
    ctx.BufferFill = 0;
  }
  uint8_t block[kMd5BlockSize];
  for (; len >= kMd5BlockSize; in += kMd5BlockSize, len -= kMd5BlockSize) {
    // Md5Transform takes a reference to a 64-byte array, so each full block is copied out of the
    // input pointer first.
    std::memcpy(block, in, kMd5BlockSize);
    Md5Transform(ctx.State, block);
  }
  SecureZero(block, sizeof block);
  if (len > 0) std::memcpy(ctx.Buffer, in, len);
  ctx.BufferFill = static_cast<int32_t>(len);
}

void Md5Final(uint8_t (&digest)[kMd5DigestSize], const TMd5Context& ctx) {
  uint32_t state[4];
  std::memcpy(state, ctx.State, sizeof state);
  uint8_t block[kMd5BlockSize] = {};
  size_t used = static_cast<size_t>(ctx.BufferFill);
  std::memcpy(block, ctx.Buffer, used);
  // The 0x80 marker always fits because BufferFill is at most 63. With BufferFill 56 or more, used
  // exceeds 56 and the length no longer fits in bytes 56 to 63, so an extra zero-padded block is
  // hashed first.
  block[used++] = 0x80;
  if (used > 56) {
    Md5Transform(state, block);
    std::memset(block, 0, sizeof block);
  }
  StoreLE32(block + 56, ctx.BitCountLow);
  StoreLE32(block + 60, ctx.BitCountHigh);
  Md5Transform(state, block);
  for (int i = 0; i < 4; ++i) StoreLE32(digest + 4 * i, state[i]);
  SecureZero(block, sizeof block);
  SecureZero(state, sizeof state);
}

AnsiString BytesToHexLower(const void* data, size_t count) {
  static constexpr char kLower[] = "0123456789abcdef";
  const auto* in = static_cast<const uint8_t*>(data);
  AnsiString text(2 * count, '0');
  for (size_t i = 0; i < count; ++i) {
    // High nibble first: 0xA5 becomes "a5"; a count of 0 gives an empty string.
    text[2 * i] = kLower[in[i] >> 4];
    text[2 * i + 1] = kLower[in[i] & 0x0F];
  }
  return text;
}

AnsiString Md5Hex(const void* data, size_t len) {
  TMd5Context ctx;
  Md5Init(ctx);
  Md5Update(ctx, data, len);
  uint8_t digest[kMd5DigestSize];
  Md5Final(digest, ctx);
  return BytesToHexLower(digest, sizeof digest);
}

void DesSetOddParity(uint8_t (&key)[8]) {
  for (uint8_t& b : key) b = kOddParity.value[b];
}

}  // namespace foundation
