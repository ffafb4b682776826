// The PKCS#12 and PBKDF1 derivations: published vectors, OpenSSL's PKCS12_key_gen_uni
// over random inputs, PBKDF1 built on OpenSSL's digests (and Nettle's MD2), the
// password byte rules and the dispatcher's refusals.
#include "pki/PbeKeyDerivation.h"

#include "pki/BlockCipher.h"
#include "pki/HashPrimitive.h"
#include "tests/pki/CipherTestSupport.h"
#include "tests/pki/DerTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace {

using namespace pki;
using ciphertest::BmpBytes;
using ciphertest::Bytes;
using ciphertest::OpenSslPkcs12;
using ciphertest::ReferencePbkdf1;
using dertest::Hex;

// Parses a hex string with the DER test helper, so every vector and expected byte run below can be
// written as text.
Bytes B(const std::string& hex) { return dertest::Bytes(hex); }

// Derives N bytes from a UTF-16 password through Pkcs12PasswordBytes, which does its own
// conversion of the password to bytes. A refused call fails the test through EXPECT_TRUE but still
// returns the N-byte buffer, so the comparison that follows fails as well.
Bytes OurPkcs12(const std::u16string& Password, const Bytes& Salt, uint8_t Id, int32_t Iterations, int32_t N,
                const TClass& Hash) {
  // N comes from the callers, which always pass at least 1, so the cast to size_t never sees a
  // negative value.
  Bytes out(static_cast<size_t>(N));
  EXPECT_TRUE(Pkcs12PasswordBytes(Password.data(), static_cast<int32_t>(Password.size()), Salt.data(),
                                  static_cast<int32_t>(Salt.size()), Id, Iterations, N, out.data(), Hash));
  return out;
}

// Each salt has two vectors: id 1 for the key and id 2 for the IV. The 48 hex digits of an id 1
// output are 24 bytes, which SHA-1 can only produce with two 20-byte blocks.
TEST(Pkcs12Derivation, PublishedVectors) {
  const struct {
    std::u16string password;
    const char* salt;
    uint8_t id;
    int32_t iterations;
    const char* out;
  } cases[] = {
      {u"smeg", "0A58CF64530D823F", 1, 1, "8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3"},
      {u"smeg", "0A58CF64530D823F", 2, 1, "79993DFE048D3B76"},
      {u"smeg", "642B99AB44FB4B1F", 1, 1, "F3A95FEC48D7711E985CFE67908C5AB79FA3D7C5CAA5D966"},
      {u"smeg", "642B99AB44FB4B1F", 2, 1, "C0A38D64A79BEA1D"},
      {u"queeg", "05DEC959ACFF72F7", 1, 1000, "ED2034E36328830FF09DF1E1A07DD357185DAC0D4F9EB3D4"},
      {u"queeg", "05DEC959ACFF72F7", 2, 1000, "11DEDAD7758D4860"},
  };
  for (const auto& c : cases) {
    // The requested length is read from the expected vector itself: 24 bytes for the keys and 8
    // for the IVs.
    const Bytes expected = B(c.out);
    EXPECT_EQ(
        Hex(OurPkcs12(c.password, B(c.salt), c.id, c.iterations, static_cast<int32_t>(expected.size()), TaSHA1::Class)),
        c.out);
  }
}

// Random passwords (any code units), salts, ids, counts and lengths up to several
// output blocks, with SHA-1 and MD5, against OpenSSL.
TEST(Pkcs12Derivation, AgreesWithOpenSsl) {
  // The fixed seed makes every round reproducible, so a failure message can be traced back.
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 39 code units, so the empty password is covered too.
    std::u16string password(rng() % 40, u'\0');
    // One unit in three takes any 16-bit value, which includes zero and surrogates. The rest are
    // printable characters from 0x20 to 0x7F.
    for (char16_t& c : password) c = static_cast<char16_t>(rng() % 3 == 0 ? rng() : 0x20 + rng() % 0x60);
    // Salts run from 1 to 70 bytes and are never empty.
    const Bytes salt = ciphertest::RandomBytes(rng, 1 + rng() % 70);
    // Most ids are 1 to 3; one in four is an arbitrary byte, 0 included.
    const auto id = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 1 + rng() % 3);
    const int32_t iterations = 1 + static_cast<int32_t>(rng() % 40);
    // Up to 130 bytes: that takes 7 SHA-1 blocks (130/20 rounded up) or 9 MD5 blocks (130/16
    // rounded up), so the block chaining is exercised.
    const int32_t n = 1 + static_cast<int32_t>(rng() % 130);
    const bool md5 = rng() % 2 == 0;
    const Bytes ours = OurPkcs12(password, salt, id, iterations, n, md5 ? TaMD5::Class : TaSHA1::Class);
    // OpenSSL gets the password already turned into bytes by BmpBytes, so this comparison also
    // checks our own password conversion.
    const Bytes theirs = OpenSslPkcs12(BmpBytes(password), salt, id, iterations, n, md5 ? EVP_md5() : EVP_sha1());
    // ASSERT stops at the first disagreement, and the message carries every parameter needed to
    // reproduce it.
    ASSERT_EQ(Hex(ours), Hex(theirs)) << "round " << round << " chars " << password.size() << " salt " << salt.size()
                                      << " id " << int(id) << " count " << iterations << " n " << n;
  }
}

// The password bytes: an empty password has none, one character below U+0100 gives
// 00 cc 00 00, U+0141 gives 01 41; the ID store's parameters match OpenSSL.
TEST(Pkcs12Derivation, PasswordBytes) {
  const Bytes salt = B("0A58CF64530D823F");
  const struct {
    std::u16string password;
    const char* bytes;
  } cases[] = {
      {u"", ""},
      {u"A", "00410000"},
      {u"\u0141", "01410000"},
      {u"a\u00E9\u0141\uFFFF", "006100E90141FFFF0000"},
  };
  for (const auto& c : cases) {
    const Bytes p = B(c.bytes);
    // 40 bytes spans two SHA-1 blocks.
    Bytes direct(40);
    // Pkcs12DeriveKey takes the password bytes as given: an 8-byte salt, id 1 and 3 iterations.
    ASSERT_TRUE(Pkcs12DeriveKey(p.data(), static_cast<int32_t>(p.size()), salt.data(), 8, 1, 3, 40, direct.data(),
                                TaSHA1::Class));
    // The converting entry point must match the raw one fed with the expected bytes. This pins the
    // conversion, including the two-zero terminator that follows a non-empty password.
    EXPECT_EQ(Hex(OurPkcs12(c.password, salt, 1, 3, 40, TaSHA1::Class)), Hex(direct)) << c.bytes;
    // The raw path, in turn, must match OpenSSL given the same bytes.
    EXPECT_EQ(Hex(direct), Hex(OpenSslPkcs12(p, salt, 1, 3, 40, EVP_sha1()))) << c.bytes;
  }
  // The empty password is not the password of two zero bytes.
  EXPECT_NE(Hex(OurPkcs12(u"", salt, 1, 1, 24, TaSHA1::Class)),
            Hex(OpenSslPkcs12(B("0000"), salt, 1, 1, 24, EVP_sha1())));
  // A fixed vector pins the output for an empty password, so it cannot drift to that of any other
  // byte string.
  EXPECT_EQ(Hex(OurPkcs12(u"", salt, 1, 1, 24, TaSHA1::Class)), "9985036E1A31D2812085D6CEF9DB2E03DCBB6B9CD0100FB5");

  // The ID store: 20-byte salt, 2000 iterations, 16-byte key and 8-byte IV.
  std::mt19937 rng(99);
  const Bytes storeSalt = ciphertest::RandomBytes(rng, 20);
  // ß (U+00DF) and Ж (U+0416) put a zero and a non-zero high byte into the password bytes.
  const std::u16string master = u"Master Pa\u00DFwort \u0416";
  Bytes key(16), iv(8);
  // true selects PKCS#12. The two checks below show the key is drawn with id 1 and the IV with id
  // 2, each at the full count of 2000.
  ASSERT_TRUE(DerivePbeKeyAndIv(master.data(), static_cast<int32_t>(master.size()), storeSalt.data(), 20, 2000,
                                key.data(), 16, iv.data(), 8, TaSHA1::Class, true));
  EXPECT_EQ(Hex(key), Hex(OpenSslPkcs12(BmpBytes(master), storeSalt, 1, 2000, 16, EVP_sha1())));
  EXPECT_EQ(Hex(iv), Hex(OpenSslPkcs12(BmpBytes(master), storeSalt, 2, 2000, 8, EVP_sha1())));
}

TEST(Pbkdf1Derivation, AgreesWithReference) {
  std::mt19937 rng(77);
  // Each entry pairs our class with the digest name the reference uses and with its output size,
  // which caps the length asked for.
  const struct {
    const TClass& cls;
    const char* digest;
    size_t size;
  } hashes[] = {{TaMD2::Class, "MD2", 16}, {TaMD5::Class, "MD5", 16}, {TaSHA1::Class, "SHA1", 20}};
  for (const auto& h : hashes) {
    for (int round = 0; round < 40; ++round) {
      // Passwords are 0 to 29 bytes, so empty ones appear.
      const Bytes p = ciphertest::RandomBytes(rng, rng() % 30);
      // Half the salts have the usual 8 bytes; the others are 0 to 19, which includes empty and
      // odd sizes.
      const Bytes salt = ciphertest::RandomBytes(rng, rng() % 2 == 0 ? 8 : rng() % 20);
      // Counts run from -2 to 27, so zero and negative counts reach both implementations.
      const int32_t iterations = static_cast<int32_t>(rng() % 30) - 2;
      // Lengths run from 1 up to the full digest size, never more.
      const auto wanted = static_cast<int32_t>(1 + rng() % h.size);
      foundation::TSecureBytes out;
      ASSERT_TRUE(Pkcs5DeriveKey(p.data(), static_cast<int32_t>(p.size()), salt.data(),
                                 static_cast<int32_t>(salt.size()), iterations, wanted, out, h.cls));
      EXPECT_EQ(Hex(out), Hex(ReferencePbkdf1(h.digest, p, salt, iterations, wanted)))
          << h.digest << " round " << round;
    }
    // More than the digest, or nothing: refused.
    foundation::TSecureBytes out("x");
    // Asking for one byte more than the digest (17 for MD5, 21 for SHA-1) is refused, and the next
    // line shows the output's earlier "x" was cleared.
    EXPECT_FALSE(Pkcs5DeriveKey(nullptr, 0, nullptr, 0, 1, static_cast<int32_t>(h.size) + 1, out, h.cls));
    EXPECT_TRUE(out.empty());
    // A requested length of zero is refused as well.
    EXPECT_FALSE(Pkcs5DeriveKey(nullptr, 0, nullptr, 0, 1, 0, out, h.cls));
  }
}

// PBKDF1 keeps the low byte of each code unit: U+0141 hashes as 41.
TEST(Pbkdf1Derivation, PasswordBytes) {
  // The code units 0x0141, 'a' and 0xFF reduce to the bytes 41 61 FF.
  const std::u16string password = u"\u0141a\u00FF";
  const Bytes salt = B("0102030405060708");
  Bytes key(8), iv(8);
  ASSERT_TRUE(
      DerivePbeKeyAndIv(password.data(), 3, salt.data(), 8, 5, key.data(), 8, iv.data(), 8, TaMD5::Class, false));
  const Bytes dk = ReferencePbkdf1("MD5", B("4161FF"), salt, 5, 16);
  EXPECT_EQ(Hex(key) + Hex(iv), Hex(dk));
}

// The dispatcher's conditions, each on both derivations where it applies.
TEST(PbeDerivation, DispatcherRules) {
  const std::u16string password = u"secret";
  const Bytes salt = B("0102030405060708");
  const struct {
    const char* name;
    bool pkcs12;
    int32_t saltLen;
    int32_t iterations;
    int32_t keyLen, ivLen;
    const TClass& hash;
    bool ok;
  } cases[] = {
      {"PKCS#12, the ID store's shape", true, 8, 2000, 16, 8, TaSHA1::Class, true},
      {"PKCS#12, triple DES key: two output blocks", true, 8, 1, 24, 8, TaSHA1::Class, true},
      {"PKCS#12, empty salt", true, 0, 1, 16, 8, TaSHA1::Class, false},
      {"PKCS#12, count 0", true, 8, 0, 16, 8, TaSHA1::Class, false},
      {"PKCS#12, negative count", true, 8, -5, 16, 8, TaSHA1::Class, false},
      {"PKCS#12, a count beyond the bound (answered at once)", true, 8, kMaxPbeIterations + 1, 16, 8,
       TaSHA1::Class, false},
      {"PBKDF1, a count beyond the bound", false, 8, INT32_MAX, 8, 8, TaMD5::Class, false},
      {"PKCS#12, an identifier-only digest", true, 8, 1, 16, 8, TaSHA256::Class, false},
      {"PKCS#12, a digest that cannot hash", true, 8, 1, 16, 8, TaGOST34311::Class, false},
      {"PKCS#12, not a digest", true, 8, 1, 16, 8, TaRC2cbc::Class, false},
      {"PBKDF1, MD5: key 8 and IV 8", false, 8, 1, 8, 8, TaMD5::Class, true},
      {"PBKDF1, SHA-1: 16 of 20 bytes", false, 8, 1, 8, 8, TaSHA1::Class, true},
      {"PBKDF1, empty salt", false, 0, 1, 8, 8, TaMD5::Class, true},
      {"PBKDF1, count 0", false, 8, 0, 8, 8, TaMD5::Class, true},
      {"PBKDF1, more than the digest", false, 8, 1, 16, 8, TaSHA1::Class, false},
      {"PBKDF1, an identifier-only digest", false, 8, 1, 8, 8, TaSHA512::Class, false},
      {"PBKDF1, not a digest", false, 8, 1, 8, 8, TaDesCbc::Class, false},
  };
  for (const auto& c : cases) {
    Bytes key(static_cast<size_t>(c.keyLen)), iv(static_cast<size_t>(c.ivLen));
    // saltLen is passed apart from the 8-byte salt, so 0 exercises an empty salt with a valid
    // pointer.
    EXPECT_EQ(DerivePbeKeyAndIv(password.data(), static_cast<int32_t>(password.size()), salt.data(), c.saltLen,
                                c.iterations, key.data(), c.keyLen, iv.data(), c.ivLen, c.hash, c.pkcs12),
              c.ok)
        << c.name;
  }
  // A count below 1 acts as 1 on the PBKDF1 path.
  Bytes k0(8), i0(8), k1(8), i1(8);
  // Count 0 and count 1 must give identical key and IV.
  ASSERT_TRUE(
      DerivePbeKeyAndIv(password.data(), 6, salt.data(), 8, 0, k0.data(), 8, i0.data(), 8, TaMD5::Class, false));
  ASSERT_TRUE(
      DerivePbeKeyAndIv(password.data(), 6, salt.data(), 8, 1, k1.data(), 8, i1.data(), 8, TaMD5::Class, false));
  EXPECT_EQ(Hex(k0) + Hex(i0), Hex(k1) + Hex(i1));
  // Negative lengths are refused on both paths.
  Bytes buffer(8);
  // A negative password length on the raw PKCS#12 path is refused.
  EXPECT_FALSE(Pkcs12DeriveKey(buffer.data(), -1, salt.data(), 8, 1, 1, 8, buffer.data(), TaSHA1::Class));
  // A negative output length is refused.
  EXPECT_FALSE(Pkcs12DeriveKey(buffer.data(), 2, salt.data(), 8, 1, 1, -8, buffer.data(), TaSHA1::Class));
  // A negative character count is refused before any conversion.
  EXPECT_FALSE(Pkcs12PasswordBytes(password.data(), -1, salt.data(), 8, 1, 1, 8, buffer.data(), TaSHA1::Class));
  foundation::TSecureBytes out;
  // The PBKDF1 converting entry refuses a negative character count too.
  EXPECT_FALSE(Pkcs5PasswordBytes(password.data(), -1, salt.data(), 8, 1, 8, out, TaSHA1::Class));
}

}  // namespace
