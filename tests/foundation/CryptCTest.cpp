// OpenSSL's own MD5 and DES parity are the outside peers of these tests.
#define OPENSSL_SUPPRESS_DEPRECATED  // DES_set_odd_parity is a legacy call
#include "foundation/CryptC.h"

#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace foundation;

// Md5Final takes the context without consuming it, so a digest can be taken mid-stream;
// FinalLeavesTheContextToGoOn checks this.
std::string Digest(const TMd5Context& ctx) {
  uint8_t digest[kMd5DigestSize];
  Md5Final(digest, ctx);
  return BytesToHexLower(digest, sizeof digest);
}

// OpenSSL's one-shot digest serves as the reference; len comes back as 16 for MD5.
std::string OpenSslMd5Hex(const std::vector<uint8_t>& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr), 1);
  return BytesToHexLower(digest, len);
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    // char_traits length is strlen, so the empty string hashes zero bytes.
    EXPECT_EQ(Md5Hex(c.input, std::char_traits<char>::length(c.input)), c.digest);
  }
}

TEST(Md5, SplitUpdatesMatchOpenSsl) {
  // A fixed seed gives the same lengths and bytes on every run.
  std::mt19937 rng(20240611);
  // 55 bytes plus the 0x80 pad byte and the 8 length bytes fill one 64-byte block exactly; from 56
  // on the padding spills into a second block. These lengths sit on both sides of that limit and
  // of 64, 120 and 128.
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4099};
  for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 700);
  const size_t kPieces[] = {1, 55, 56, 63, 64, 65};
  for (size_t len : lengths) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const std::string expected = OpenSslMd5Hex(data);
    SCOPED_TRACE(len);
    EXPECT_EQ(Md5Hex(data.data(), data.size()), expected);

    // The same bytes in pieces of the sizes that straddle the block and padding limits.
    for (size_t piece : kPieces) {
      TMd5Context ctx;
      Md5Init(ctx);
      // The last piece is shorter when len is not a multiple of piece, e.g. len 65 in pieces of 64
      // gives 64 then 1.
      for (size_t at = 0; at < len; at += piece) Md5Update(ctx, data.data() + at, std::min(piece, len - at));
      EXPECT_EQ(Digest(ctx), expected) << "pieces of " << piece;
    }
    // Pieces of random sizes.
    TMd5Context ctx;
    Md5Init(ctx);
    for (size_t at = 0; at < len;) {
      // n may be 0, so empty updates between pieces are also exercised.
      const size_t n = std::min<size_t>(rng() % 150, len - at);
      Md5Update(ctx, data.data() + at, n);
      at += n;
    }
    EXPECT_EQ(Digest(ctx), expected);
  }
}

TEST(Md5, FinalLeavesTheContextToGoOn) {
  std::mt19937 rng(7);
  for (size_t first : {0u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    std::vector<uint8_t> data(first + 77);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    TMd5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, data.data(), first);
    const TMd5Context before = ctx;
    // The digest of the first bytes alone, rebuilt from the vector's prefix.
    EXPECT_EQ(Digest(ctx), OpenSslMd5Hex({data.begin(), data.begin() + static_cast<ptrdiff_t>(first)}));
    // A raw byte comparison, so any change Md5Final made to the context would show.
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
    Md5Update(ctx, data.data() + first, data.size() - first);
    EXPECT_EQ(Digest(ctx), OpenSslMd5Hex(data)) << first;
  }
}

TEST(DesSetOddParity, MatchesOpenSslForEveryByte) {
  // Walks all 256 byte values, eight at a time, against OpenSSL's parity routine.
  for (int start = 0; start < 256; start += 8) {
    uint8_t ours[8];
    DES_cblock theirs;
    for (int i = 0; i < 8; ++i) ours[i] = theirs[i] = static_cast<uint8_t>(start + i);
    DesSetOddParity(ours);
    DES_set_odd_parity(&theirs);
    EXPECT_EQ(std::memcmp(ours, theirs, 8), 0) << "bytes from " << start;
  }
  uint8_t key[8] = {0x00, 0xFF, 0x03, 0x01, 0xFE, 0x80, 0x7F, 0x10};
  DesSetOddParity(key);
  // Each byte ends with an odd number of one bits by changing only its low bit. 0x00 becomes 0x01,
  // 0xFF with eight ones becomes 0xFE, and 0x03 becomes 0x02. 0x80, 0x7F and 0x10 already have an
  // odd count and stay.
  const uint8_t expected[8] = {0x01, 0xFE, 0x02, 0x01, 0xFE, 0x80, 0x7F, 0x10};
  EXPECT_EQ(std::memcmp(key, expected, 8), 0);
}

TEST(CryptHelpers, HexAndMinMax) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(BytesToHexLower(bytes, sizeof bytes), "000fa5ff");
  EXPECT_EQ(BytesToHexLower(bytes, 0), "");
  // MinMaxPair answers the smaller value first, whatever the argument order.
  EXPECT_EQ(MinMaxPair(5, 3), std::make_pair(3, 5));
  EXPECT_EQ(MinMaxPair(-2, 7), std::make_pair(-2, 7));
  EXPECT_EQ(MinMaxPair(4, 4), std::make_pair(4, 4));
}

}  // namespace
