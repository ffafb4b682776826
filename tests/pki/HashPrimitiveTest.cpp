// The digests: published test vectors, OpenSSL as a second implementation, the
// class-level values, the mode rule, the identifier-only classes and the NULL
// parameter rule of their AlgorithmIdentifiers.
#include "pki/HashPrimitive.h"

#include "pki/GenericEncoders.h"
#include "tests/pki/CipherTestSupport.h"
#include "tests/pki/DerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

using namespace pki;
using ciphertest::Bytes;
using dertest::Hex;

// Creates the digest through its class reference and puts it into hash mode. A class that fails
// either step is reported under its name.
std::unique_ptr<THashPrimitive> MakeHash(const TClass& Cls) {
  auto hash = CreateObjectAs<THashPrimitive>(Cls);
  EXPECT_NE(hash, nullptr) << Cls.Name;
  if (hash != nullptr) {
    EXPECT_TRUE(hash->SelectMode(amHash)) << Cls.Name;
  }
  return hash;
}

// Digests the whole text in one Process call and returns the digest in hex, in the uppercase form
// the case tables use.
std::string Digest(THashPrimitive& Hash, const std::string& Text) {
  foundation::TSecureBytes out;
  EXPECT_TRUE(Hash.Process(reinterpret_cast<const uint8_t*>(Text.data()), static_cast<int32_t>(Text.size()), out));
  return Hex(out);
}

TEST(HashPrimitive, PublishedTestVectors) {
  // 80 characters, eight runs of the ten digits. alnum holds 62 characters.
  const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const struct {
    const TClass& cls;
    std::string input;
    const char* digest;
  } cases[] = {
      // RFC 1319
      {TaMD2::Class, "", "8350E5A3E24C153DF2275C9F80692773"},
      {TaMD2::Class, "a", "32EC01EC4A6DAC72C0AB96FB34C0B5D1"},
      {TaMD2::Class, "abc", "DA853B0D3F88D99B30283A69E6DED6BB"},
      {TaMD2::Class, "message digest", "AB4F496BFB2A530B219FF33031FE06B0"},
      {TaMD2::Class, "abcdefghijklmnopqrstuvwxyz", "4E8DDFF3650292AB5A4108C3AA47940B"},
      {TaMD2::Class, alnum, "DA33DEF2A42DF13975352846C30338CD"},
      {TaMD2::Class, digits, "D5976F79D83D3A0DC9806C3C66F3EFD8"},
      // RFC 1321
      {TaMD5::Class, "", "D41D8CD98F00B204E9800998ECF8427E"},
      {TaMD5::Class, "a", "0CC175B9C0F1B6A831C399E269772661"},
      {TaMD5::Class, "abc", "900150983CD24FB0D6963F7D28E17F72"},
      {TaMD5::Class, "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {TaMD5::Class, "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {TaMD5::Class, alnum, "D174AB98D277D9F5A5611C2C9F419D9F"},
      {TaMD5::Class, digits, "57EDF4A22BE3C955AC49DA2E2107B67A"},
      // FIPS 180-1, and the empty message
      {TaSHA1::Class, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {TaSHA1::Class, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {TaSHA1::Class, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {TaSHA1::Class, std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  // Each case gets a fresh object. The second call on that same object shows that Process starts
  // over rather than carrying state from the first message.
  for (const auto& c : cases) {
    const auto hash = MakeHash(c.cls);
    EXPECT_EQ(Digest(*hash, c.input), c.digest) << c.cls.Name << " of " << c.input.substr(0, 20);
    // The object digests the next message as well.
    EXPECT_EQ(Digest(*hash, c.input), c.digest) << c.cls.Name << " again";
  }
}

// Init, Update in random pieces, Final give what OpenSSL gives for the whole message.
TEST(HashPrimitive, PiecesAgreeWithOpenSsl) {
  // A fixed seed makes every run build the same messages, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (const auto& [cls, name] : {std::pair{&TaMD5::Class, "MD5"}, std::pair{&TaSHA1::Class, "SHA1"}}) {
    const auto hash = MakeHash(*cls);
    for (int round = 0; round < 200; ++round) {
      // Message lengths run from 0 to 299. The empty message goes from Init straight to Final.
      const Bytes message = ciphertest::RandomBytes(rng, rng() % 300);
      ASSERT_TRUE(hash->Init());
      for (size_t pos = 0; pos < message.size();) {
        // Pieces run from 0 to 69 bytes, so zero-length Updates happen too. The min keeps the last
        // piece inside the message.
        const size_t piece = std::min<size_t>(message.size() - pos, rng() % 70);
        ASSERT_TRUE(hash->Update(message.data() + pos, static_cast<int32_t>(piece)));
        pos += piece;
      }
      foundation::TSecureBytes digest;
      ASSERT_TRUE(hash->Final(digest));
      // OpenSSL's EVP digest of the whole message, looked up by name, is the second implementation
      // the pieces must match.
      EXPECT_EQ(Hex(digest), Hex(ciphertest::EvpDigest(name, {message}))) << name << " " << message.size();
    }
  }
}

TEST(HashPrimitive, InitUpdateFinalEqualsProcess) {
  for (const TClass* cls : {&TaMD2::Class, &TaMD5::Class, &TaSHA1::Class}) {
    const auto hash = MakeHash(*cls);
    ASSERT_TRUE(hash->Init());
    ASSERT_TRUE(hash->Update(reinterpret_cast<const uint8_t*>("a"), 1));
    ASSERT_TRUE(hash->Update(reinterpret_cast<const uint8_t*>("bc"), 2));
    // An empty Update with a null pointer is accepted and adds nothing.
    ASSERT_TRUE(hash->Update(nullptr, 0));
    // A negative length is refused. The digest that follows still equals that of "abc", so the
    // refused call left the state untouched.
    EXPECT_FALSE(hash->Update(reinterpret_cast<const uint8_t*>("x"), -1)) << cls->Name;
    foundation::TSecureBytes digest;
    ASSERT_TRUE(hash->Final(digest));
    // Digest runs after Final on the same object, so this also shows that Process works once Final
    // has been called.
    EXPECT_EQ(Hex(digest), Digest(*hash, "abc")) << cls->Name;
  }
}

TEST(HashPrimitive, ClassValues) {
  // Runs a call that must throw EAbstractError and returns -1. That matches the table's marker for
  // an abstract digest size, so the later EXPECT_EQ holds.
  const auto abstractValue = [](const std::function<void()>& ask) {
    EXPECT_THROW(ask(), EAbstractError);
    return -1;
  };
  const struct {
    const TClass& cls;
    const char* name;
    const char* hashName;  // null: abstract
    int32_t blockSize;
    int32_t digestSize;  // -1: abstract
    int64_t maxInput;
  } cases[] = {
      {TaMD2::Class, "MD2", "md2", 64, 16, 0x10000000},
      {TaMD5::Class, "MD5", "md5", 64, 16, 0x10000000},
      {TaSHA1::Class, "SHA1", "sha1", 64, 20, 0x7FFFFFFF},
      {TaSHA224::Class, "UNDEF", nullptr, 64, -1, 2147483647},
      {TaSHA256::Class, "UNDEF", nullptr, 64, -1, 2147483647},
      {TaSHA384::Class, "UNDEF", nullptr, 64, -1, 2147483647},
      {TaSHA512::Class, "UNDEF", nullptr, 64, -1, 2147483647},
      {TaGostR341194::Class, "GOST R 34.11-94", "gostr3411", 128, 32, 0x7FFFFFFF},
      {TaGOST34311::Class, "GOST34311", "gost34311", 128, 32, 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    const auto hash = CreateObjectAs<THashPrimitive>(c.cls);
    ASSERT_NE(hash, nullptr) << c.cls.Name;
    EXPECT_EQ(hash->GetName(), c.name) << c.cls.Name;
    if (c.hashName != nullptr) {
      EXPECT_EQ(hash->GetHashName(), c.hashName) << c.cls.Name;
    } else {
      EXPECT_THROW(hash->GetHashName(), EAbstractError) << c.cls.Name;
    }
    EXPECT_EQ(c.cls.BlockSize(), c.blockSize) << c.cls.Name;
    // DigestSize is called directly only when the table gives a real size. Otherwise it goes
    // through abstractValue, which expects the throw.
    const int32_t digestSize = c.digestSize < 0 ? abstractValue([&] { (void)c.cls.DigestSize(); }) : c.cls.DigestSize();
    EXPECT_EQ(digestSize, c.digestSize) << c.cls.Name;
    EXPECT_EQ(c.cls.MaxInputLength(), c.maxInput) << c.cls.Name;
    // Every digest class listed supports hash mode and no other mode.
    EXPECT_EQ(c.cls.SupportedModes(), ModeBit(amHash)) << c.cls.Name;
  }
  const TahMACSHA1 hmac;
  EXPECT_EQ(hmac.GetName(), "HMAC-SHA1");
  // HMAC-SHA1 supports no mode at all, which is why its SelectMode(amHash) fails in ModeRule.
  EXPECT_EQ(hmac.SupportedModes(), 0);
}

TEST(HashPrimitive, ModeRule) {
  TaSHA1 sha1;
  foundation::TSecureBytes out(5);
  // A new object has no mode, so Process is refused. Even so, it empties the five-byte buffer it
  // was given.
  EXPECT_FALSE(sha1.Process(reinterpret_cast<const uint8_t*>("abc"), 3, out));
  EXPECT_TRUE(out.empty());
  // A mode the class does not support is refused and leaves Mode at 0.
  EXPECT_FALSE(sha1.SelectMode(amDecrypt));
  EXPECT_EQ(sha1.Mode, 0);
  EXPECT_TRUE(sha1.SelectMode(amHash));
  EXPECT_TRUE(sha1.Process(reinterpret_cast<const uint8_t*>("abc"), 3, out));
  EXPECT_EQ(out.size(), 20u);
  TahMACSHA1 hmac;
  EXPECT_FALSE(hmac.SelectMode(amHash));
}

TEST(HashPrimitive, IdentifierOnlyDigests) {
  // SHA-2: the digest operations are abstract.
  const auto sha256 = MakeHash(TaSHA256::Class);
  foundation::TSecureBytes out;
  // SHA-256 can be created and put into hash mode, but its digest operations throw instead of
  // answering.
  EXPECT_THROW(sha256->Process(reinterpret_cast<const uint8_t*>("abc"), 3, out), EAbstractError);
  EXPECT_THROW(sha256->Final(out), EAbstractError);

  // GOST: the operations answer False; only GOST 34.311's Final hands back a buffer.
  const auto gost = MakeHash(TaGOST34311::Class);
  EXPECT_FALSE(gost->Process(reinterpret_cast<const uint8_t*>("abc"), 3, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(gost->Init());
  // Final fails yet replaces the empty buffer with 32 zero bytes, which show as 64 hex zeros and
  // match the GOST digest size of 32.
  EXPECT_FALSE(gost->Final(out));
  EXPECT_EQ(Hex(out), std::string(64, '0'));

  const auto gostR = MakeHash(TaGostR341194::Class);
  EXPECT_FALSE(gostR->Init());
  EXPECT_FALSE(gostR->Update(reinterpret_cast<const uint8_t*>("abc"), 3));
  // out still holds the zeros from the GOST 34.311 Final, so the empty check shows that this Final
  // clears the buffer.
  EXPECT_FALSE(gostR->Final(out));
  EXPECT_TRUE(out.empty());
}

// An AlgorithmIdentifier of a digest is written back with the parameters it was read
// with: none, or NULL; anything but NULL does not read.
TEST(HashPrimitive, NullParameterRule) {
  const struct {
    const char* identifier;
    bool reads;
    const TClass* cls;
  } cases[] = {
      {"30 07 06 05 2B 0E 03 02 1A", true, &TaSHA1::Class},
      {"30 09 06 05 2B 0E 03 02 1A 05 00", true, &TaSHA1::Class},
      {"30 0A 06 05 2B 0E 03 02 1A 02 01 00", false, nullptr},
      {"30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00", true, &TaMD5::Class},
      {"30 0A 06 08 2A 86 48 86 F7 0D 02 02", true, &TaMD2::Class},
      {"30 0C 06 08 2A 86 48 86 F7 0D 02 07 05 00", true, &TahMACSHA1::Class},
      {"30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00", true, &TaSHA256::Class},
  };
  for (const auto& c : cases) {
    const Bytes data = dertest::Bytes(c.identifier);
    int32_t pos = 0;
    const auto algorithm = ReadAlgorithmIdentifier(data.data(), static_cast<int32_t>(data.size()), pos);
    // ASSERT stops at the first case whose outcome, read or refused, differs from the table.
    // Refused cases carry no class to check.
    ASSERT_EQ(algorithm != nullptr, c.reads) << c.identifier;
    if (algorithm == nullptr) continue;
    EXPECT_EQ(&algorithm->ClassType(), c.cls) << c.identifier;
    // Writing back the same bytes shows that whether the NULL parameters were present is kept from
    // the read.
    EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(data)) << c.identifier;
  }
  // A new SHA-1 object that was never read from anything is written with NULL parameters, the same
  // bytes as the second case.
  EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(TaSHA1())), "300906052B0E03021A0500");
}

}  // namespace
