// The block ciphers: DES, triple DES and RC2 in CBC mode against published vectors and
// OpenSSL's EVP ciphers, the chaining IV, the refusals, the parameter forms of their
// AlgorithmIdentifiers, and the AES and IDEA identifiers.
#include "pki/BlockCipher.h"

#include "pki/GenericEncoders.h"
#include "tests/pki/CipherTestSupport.h"
#include "tests/pki/DerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace pki;
using ciphertest::Bytes;
using ciphertest::ProcessBytes;
using dertest::Hex;

// Hex converted to the cipher helpers' Bytes type.
Bytes B(const std::string& hex) { return dertest::Bytes(hex); }

// A cipher of class Cls with key and IV set, in Mode.
std::unique_ptr<TsmBlockCipher> MakeCipher(const TClass& Cls, const Bytes& Key, const Bytes& IV, uint8_t Mode) {
  // Each setup step is expected to succeed; if the class yields no object, the failure is recorded
  // and null is returned.
  auto cipher = CreateObjectAs<TsmBlockCipher>(Cls);
  EXPECT_NE(cipher, nullptr) << Cls.Name;
  if (cipher == nullptr) return nullptr;
  EXPECT_TRUE(cipher->SelectMode(Mode)) << Cls.Name;
  EXPECT_TRUE(cipher->SetKey(Key.data(), static_cast<int32_t>(Key.size()))) << Cls.Name;
  EXPECT_TRUE(cipher->SetIV(IV.data(), static_cast<int32_t>(IV.size()))) << Cls.Name;
  return cipher;
}

// Reads one AlgorithmIdentifier from hex, starting at position 0.
std::unique_ptr<TsmAlgorithm> ReadHex(const std::string& Identifier) {
  const Bytes data = B(Identifier);
  int32_t pos = 0;
  return ReadAlgorithmIdentifier(data.data(), static_cast<int32_t>(data.size()), pos);
}

// The IV the object holds, as its parameters show it (OCTET STRING or RC2 SEQUENCE).
std::string IVOf(const TsmBlockCipher& Cipher) {
  // Both parameter forms end with the IV's OCTET STRING, either 04 08 and the IV alone or the RC2
  // SEQUENCE whose last element is that string. The final 16 hex digits are therefore the 8-byte
  // IV.
  const std::string params = Hex(Cipher.Encode());
  return params.substr(params.size() - 16);
}

// Each vector is decrypted, then encrypted, on new objects with the same key and IV.
TEST(BlockCipher, PublishedVectors) {
  const struct {
    const TClass& cls;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
    bool encrypts;  // RC2 with a key below 16 bytes decrypts only
  } cases[] = {
      // The CBC example of FIPS 81: "Now is the time for all ".
      {TaDesCbc::Class, "0123456789ABCDEF", "1234567890ABCDEF", "4E6F77206973207468652074696D6520666F7220616C6C20",
       "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6", true},
      // Triple DES with one key three times is DES.
      {TaDesEde3Cbc::Class, "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", "1234567890ABCDEF",
       "4E6F77206973207468652074696D6520666F7220616C6C20", "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6", true},
      // RFC 2268, one block under a zero IV; the key length sets the effective bits.
      {TaRC2cbc::Class, "FFFFFFFFFFFFFFFF", "0000000000000000", "FFFFFFFFFFFFFFFF", "278B27E42E2F0D49", false},
      {TaRC2cbc::Class, "3000000000000000", "0000000000000000", "1000000000000001", "30649EDF9BE7D2C2", false},
      {TaRC2cbc::Class, "88BCA90E90875A7F0F79C384627BAFB2", "0000000000000000", "0000000000000000", "2269552AB0F85CA6",
       true},
  };
  for (const auto& c : cases) {
    Bytes out;
    const auto decrypt = MakeCipher(c.cls, B(c.key), B(c.iv), amDecrypt);
    ASSERT_TRUE(ProcessBytes(*decrypt, B(c.cipher), out)) << c.cls.Name << " " << c.key;
    EXPECT_EQ(Hex(out), c.plain) << c.cls.Name << " " << c.key;
    const auto encrypt = MakeCipher(c.cls, B(c.key), B(c.iv), amEncrypt);
    // Encryption runs on its own object, so the result here is independent of the decryption
    // above.
    EXPECT_EQ(ProcessBytes(*encrypt, B(c.plain), out), c.encrypts) << c.cls.Name << " " << c.key;
    if (c.encrypts) {
      EXPECT_EQ(Hex(out), c.cipher) << c.cls.Name << " " << c.key;
    }
  }
}

// Random keys, IVs and data against OpenSSL; the IV afterwards is the last ciphertext
// block, and a chain split over two calls equals one call.
TEST(BlockCipher, AgreesWithOpenSslAndAdvancesTheIV) {
  const struct {
    const TClass& cls;
    const char* evp;
    size_t keyLen;
  } ciphers[] = {
      {TaDesCbc::Class, "DES-CBC", 8},
      {TaDesEde3Cbc::Class, "DES-EDE3-CBC", 24},
      {TaRC2cbc::Class, "RC2-CBC", 16},
      {TaRC2cbc::Class, "RC2-CBC", 128},
  };
  // A fixed seed makes the random keys, IVs and lengths the same on every run.
  std::mt19937 rng(7);
  for (const auto& c : ciphers) {
    for (int round = 0; round < 20; ++round) {
      const Bytes key = ciphertest::RandomBytes(rng, c.keyLen);
      const Bytes iv = ciphertest::RandomBytes(rng, 8);
      // Between 1 and 40 blocks of 8 bytes.
      const size_t blocks = 1 + rng() % 40;
      const Bytes plain = ciphertest::RandomBytes(rng, 8 * blocks);
      const Bytes expected = ciphertest::EvpCbc(c.evp, key, iv, plain, true);
      // Equal sizes mean the reference output has no padding block, so both sides work on whole
      // blocks only.
      ASSERT_EQ(expected.size(), plain.size());

      const auto encrypt = MakeCipher(c.cls, key, iv, amEncrypt);
      Bytes cipher;
      ASSERT_TRUE(ProcessBytes(*encrypt, plain, cipher));
      ASSERT_EQ(Hex(cipher), Hex(expected)) << c.evp;
      // After encrypting, the object's IV is the last ciphertext block, which a following call
      // chains from.
      EXPECT_EQ(IVOf(*encrypt), Hex(cipher.data() + cipher.size() - 8, 8)) << c.evp;

      // Decrypting in two pieces continues the chain.
      const auto decrypt = MakeCipher(c.cls, key, iv, amDecrypt);
      // A multiple of 8 from 0 to the whole length, so either piece may be empty; with 3 blocks
      // the split is 0, 8, 16 or 24.
      const size_t split = 8 * (rng() % (blocks + 1));
      Bytes first, second;
      ASSERT_TRUE(ProcessBytes(*decrypt, Bytes(cipher.begin(), cipher.begin() + split), first));
      ASSERT_TRUE(ProcessBytes(*decrypt, Bytes(cipher.begin() + split, cipher.end()), second));
      first.insert(first.end(), second.begin(), second.end());
      EXPECT_EQ(Hex(first), Hex(plain)) << c.evp;
      // Decryption also leaves the last ciphertext block as the IV, not the last plaintext block.
      EXPECT_EQ(IVOf(*decrypt), Hex(cipher.data() + cipher.size() - 8, 8)) << c.evp;
    }
  }
}

// Keys of 1, 5, 8 and 15 bytes, below the 16 that encryption needs, must still decrypt as OpenSSL
// does.
TEST(BlockCipher, RC2DecryptsWithShortKeysLikeOpenSsl) {
  std::mt19937 rng(11);
  for (const size_t keyLen : {1u, 5u, 8u, 15u}) {
    const Bytes key = ciphertest::RandomBytes(rng, keyLen);
    const Bytes iv = ciphertest::RandomBytes(rng, 8);
    const Bytes cipher = ciphertest::RandomBytes(rng, 64);
    const auto rc2 = MakeCipher(TaRC2cbc::Class, key, iv, amDecrypt);
    Bytes plain;
    ASSERT_TRUE(ProcessBytes(*rc2, cipher, plain));
    EXPECT_EQ(Hex(plain), Hex(ciphertest::EvpCbc("RC2-CBC", key, iv, cipher, false))) << keyLen;
  }
}

// ProcessBlocksInPlace counts 8-byte blocks, not bytes. 2 blocks at offset 0 and then 4 at offset
// 16 cover the 48 bytes and must match one Process call over them, with the IV chaining between
// the two calls.
TEST(BlockCipher, ProcessBlocksInPlace) {
  std::mt19937 rng(3);
  for (const auto& [cls, keyLen] : {std::pair{&TaDesCbc::Class, 8}, std::pair{&TaDesEde3Cbc::Class, 24}}) {
    const Bytes key = ciphertest::RandomBytes(rng, keyLen);
    const Bytes iv = ciphertest::RandomBytes(rng, 8);
    const Bytes plain = ciphertest::RandomBytes(rng, 48);
    Bytes expected;
    ASSERT_TRUE(ProcessBytes(*MakeCipher(*cls, key, iv, amEncrypt), plain, expected));
    const auto cipher = MakeCipher(*cls, key, iv, amEncrypt);
    Bytes data = plain;
    ASSERT_TRUE(cipher->ProcessBlocksInPlace(data.data(), 2));
    ASSERT_TRUE(cipher->ProcessBlocksInPlace(data.data() + 16, 4));
    EXPECT_EQ(Hex(data), Hex(expected)) << cls->Name;
    // Zero blocks with a null pointer succeed; a negative count is refused.
    EXPECT_TRUE(cipher->ProcessBlocksInPlace(nullptr, 0)) << cls->Name;
    EXPECT_FALSE(cipher->ProcessBlocksInPlace(data.data(), -1)) << cls->Name;

    const auto decrypt = MakeCipher(*cls, key, iv, amDecrypt);
    // 6 blocks = 48 bytes, restoring the plaintext.
    ASSERT_TRUE(decrypt->ProcessBlocksInPlace(data.data(), 6));
    EXPECT_EQ(Hex(data), Hex(plain)) << cls->Name;

    // No IV, no key, no mode: refused, the data untouched.
    auto fresh = CreateObjectAs<TsmBlockCipher>(*cls);
    ASSERT_TRUE(fresh->SetKey(key.data(), keyLen));
    EXPECT_FALSE(fresh->ProcessBlocksInPlace(data.data(), 1)) << "no IV, no mode";
    ASSERT_TRUE(fresh->SetIV(iv.data(), 8));
    EXPECT_FALSE(fresh->ProcessBlocksInPlace(data.data(), 1)) << "no mode";
    fresh->ClearKey();
    ASSERT_TRUE(fresh->SelectMode(amEncrypt));
    EXPECT_FALSE(fresh->ProcessBlocksInPlace(data.data(), 1)) << "no key";
    // None of the three refusals touched the data.
    EXPECT_EQ(Hex(data), Hex(plain)) << cls->Name;
  }
  // An RC2 object with nothing set also refuses.
  TaRC2cbc rc2;
  uint8_t block[8] = {};
  EXPECT_FALSE(rc2.ProcessBlocksInPlace(block, 1));
}

// What Process refuses, for each real cipher. OutData holds a marker beforehand; the
// refusals before the block check leave it, the others empty it or leave the
// unfilled output buffer.
TEST(BlockCipher, ProcessRefusals) {
  // A key of each cipher's own size (8, 24 and 16 bytes) and one 8-byte IV.
  const Bytes des = B("0123456789ABCDEF"), ede3 = B("0123456789ABCDEFF1E0D3C2B5A49786FEDCBA9876543210"),
              rc2 = B("88BCA90E90875A7F0F79C384627BAFB2"), iv = B("1234567890ABCDEF");
  struct Setup {
    bool key, iv;
    uint8_t mode;
  };
  const struct {
    const char* name;
    Setup setup;
    int32_t len;
    bool ok;
    const char* out;  // "marker": untouched; otherwise the hex of OutData
  } cases[] = {
      {"ready, 16 bytes", {true, true, amEncrypt}, 16, true, nullptr},
      {"ready, 0 bytes", {true, true, amEncrypt}, 0, true, ""},
      {"no IV, no mode", {true, false, 0}, 16, false, "marker"},
      {"no IV", {true, false, amEncrypt}, 16, false, "marker"},
      {"no key", {false, true, amEncrypt}, 16, false, "marker"},
      {"no key, decrypting", {false, true, amDecrypt}, 16, false, "marker"},
      {"no mode", {true, true, 0}, 16, false, ""},
      {"length not a multiple of 8", {true, true, amEncrypt}, 12, false, "marker"},
      {"negative length", {true, true, amEncrypt}, -8, false, "marker"},
  };
  const Bytes data(16, 0x5A);
  for (const auto& [cls, key] :
       {std::pair{&TaDesCbc::Class, &des}, std::pair{&TaDesEde3Cbc::Class, &ede3}, std::pair{&TaRC2cbc::Class, &rc2}}) {
    for (const auto& c : cases) {
      auto cipher = CreateObjectAs<TsmBlockCipher>(*cls);
      if (c.setup.key) {
        ASSERT_TRUE(cipher->SetKey(key->data(), static_cast<int32_t>(key->size())));
      }
      if (c.setup.iv) {
        ASSERT_TRUE(cipher->SetIV(iv.data(), 8));
      }
      if (c.setup.mode != 0) {
        ASSERT_TRUE(cipher->SelectMode(c.setup.mode));
      }
      // Six bytes of text, so an untouched buffer can be told apart from an emptied one or one
      // holding len bytes.
      foundation::TSecureBytes out("marker");
      EXPECT_EQ(cipher->Process(data.data(), c.len, out), c.ok) << cls->Name << ": " << c.name;
      if (c.out != nullptr && std::string(c.out) == "marker") {
        EXPECT_EQ(out.view(), "marker") << cls->Name << ": " << c.name;
      } else if (c.out != nullptr) {
        EXPECT_EQ(Hex(out), c.out) << cls->Name << ": " << c.name;
      } else {
        // On success the output holds exactly len bytes.
        EXPECT_EQ(out.size(), static_cast<size_t>(c.len)) << cls->Name << ": " << c.name;
      }
      // A zero-length call succeeds without moving the IV on.
      if (c.len == 0) {
        EXPECT_EQ(IVOf(*cipher), Hex(iv)) << cls->Name << ": the IV stays";
      }
    }
    // A cleared key is gone.
    const auto cipher = MakeCipher(*cls, *key, iv, amEncrypt);
    cipher->ClearKey();
    Bytes out;
    EXPECT_FALSE(ProcessBytes(*cipher, data, out)) << cls->Name << " after ClearKey";
  }
}

TEST(BlockCipher, SetKeyAndSetIVRules) {
  const Bytes key(200, 0x42), iv(16, 0x24);
  const struct {
    const TClass& cls;
    std::vector<int32_t> keyLens;  // accepted by a fresh object, of 0 to 200 and -1
    int32_t ivLen;                 // the only length SetIV accepts, or 0 for none
  } cases[] = {
      {TaDesCbc::Class, {8}, 8},    {TaDesEde3Cbc::Class, {24}, 8}, {TaAES128cbc::Class, {}, 0},
      {TaAES256cbc::Class, {}, 0}, {TaIDEAcbc::Class, {}, 0},
  };
  for (const auto& c : cases) {
    // Every length from -1 to 200 is tried on a new object, so an earlier accepted key cannot
    // affect the next length.
    for (int32_t len = -1; len <= 200; ++len) {
      auto cipher = CreateObjectAs<TsmBlockCipher>(c.cls);
      EXPECT_EQ(cipher->SetKey(key.data(), len), std::ranges::find(c.keyLens, len) != c.keyLens.end())
          << c.cls.Name << " key " << len;
      // IV lengths are probed only up to 16, the size of the IV buffer.
      if (len > 16) continue;
      // SetIV accepts just the class's one IV length and never 0; AES and IDEA, with ivLen 0 and
      // no key lengths, accept neither.
      EXPECT_EQ(cipher->SetIV(iv.data(), len), len == c.ivLen && len > 0) << c.cls.Name << " IV " << len;
    }
  }
  // RC2: 1 to 128 bytes with as many effective bits; then only keys of that length.
  for (int32_t len = -1; len <= 200; ++len) {
    TaRC2cbc rc2;
    const bool accepted = len >= 1 && len <= 128;
    EXPECT_EQ(rc2.SetKey(key.data(), len), accepted) << "RC2 key " << len;
    // The effective bits follow the key: 5 bytes give 40 and 128 give 1024. A refused key leaves
    // them at 0 and KeySize at 16.
    EXPECT_EQ(rc2.EffectiveKeyBits, accepted ? 8 * len : 0) << len;
    EXPECT_EQ(rc2.KeySize(), accepted ? len : 16) << len;
  }
  TaRC2cbc rc2;
  ASSERT_TRUE(rc2.SetKey(key.data(), 16));
  // Once a 16-byte key is set, only keys of that length are accepted, whatever the bytes.
  EXPECT_FALSE(rc2.SetKey(key.data(), 8));
  EXPECT_TRUE(rc2.SetKey(key.data() + 1, 16));
  rc2.ClearKey();
  EXPECT_EQ(rc2.EffectiveKeyBits, 128) << "ClearKey keeps the effective bits";

  // A refused key leaves the earlier one in place.
  const Bytes desKey = B("0123456789ABCDEF"), desIv = B("1234567890ABCDEF");
  const auto des = MakeCipher(TaDesCbc::Class, desKey, desIv, amEncrypt);
  EXPECT_FALSE(des->SetKey(key.data(), 7));
  Bytes out;
  // The first block of the published DES vector, E5C7CDDE872BF27C, shows the earlier key is still
  // in use.
  ASSERT_TRUE(ProcessBytes(*des, B("4E6F772069732074"), out));
  EXPECT_EQ(Hex(out), "E5C7CDDE872BF27C");
}

// BlockSize belongs to the class and is -1 for the AES classes, whose name is UNDEF. Every class
// supports exactly decrypt and encrypt and accepts ApplyDefaultParameters.
TEST(BlockCipher, Sizes) {
  const struct {
    const TClass& cls;
    const char* name;
    int32_t keySize;
    int32_t blockSize;
  } cases[] = {
      {TaDesCbc::Class, "DES-CBC", 8, 8},    {TaDesEde3Cbc::Class, "DES-EDE3-CBC", 24, 8},
      {TaRC2cbc::Class, "RC2-CBC", 16, 8},   {TaAES128cbc::Class, "UNDEF", 16, -1},
      {TaAES192cbc::Class, "UNDEF", 24, -1}, {TaAES256cbc::Class, "UNDEF", 32, -1},
      {TaIDEAcbc::Class, "IDEA-CBC", 16, 8},
  };
  for (const auto& c : cases) {
    const auto cipher = CreateObjectAs<TsmBlockCipher>(c.cls);
    EXPECT_EQ(cipher->GetName(), c.name) << c.cls.Name;
    EXPECT_EQ(cipher->KeySize(), c.keySize) << c.cls.Name;
    EXPECT_EQ(c.cls.BlockSize(), c.blockSize) << c.cls.Name;
    EXPECT_EQ(cipher->SupportedModes(), ModeBit(amDecrypt) | ModeBit(amEncrypt)) << c.cls.Name;
    EXPECT_TRUE(cipher->ApplyDefaultParameters()) << c.cls.Name;
  }
  // The identifiers transform nothing.
  for (const TClass* cls : {&TaAES128cbc::Class, &TaIDEAcbc::Class}) {
    auto cipher = CreateObjectAs<TsmBlockCipher>(*cls);
    ASSERT_TRUE(cipher->SelectMode(amEncrypt));
    Bytes out;
    // Selecting the mode works, but Process refuses the 16 bytes.
    EXPECT_FALSE(ProcessBytes(*cipher, Bytes(16), out)) << cls->Name;
  }
}

// The parameters of the CBC identifiers, read and written back.
TEST(BlockCipher, IdentifierParameters) {
  const std::string des = "06 05 2B 0E 03 02 07", ede3 = "06 08 2A 86 48 86 F7 0D 03 07",
                    rc2 = "06 08 2A 86 48 86 F7 0D 03 02", aes = "06 09 60 86 48 01 65 03 04 01 02",
                    idea = "06 0B 2B 06 01 04 01 81 3C 07 01 01 02";
  const std::string iv8 = "04 08 01 02 03 04 05 06 07 08";
  // Builds a short-form SEQUENCE header with one length byte, so content must stay under 128
  // bytes; DES with an 8-byte IV gives 7 + 10 = 17 bytes, 30 11.
  const auto seq = [](const std::string& content) {
    const Bytes bytes = B(content);
    return "30 " + Hex(Bytes{static_cast<uint8_t>(bytes.size())}) + " " + content;
  };
  const struct {
    std::string identifier;
    bool reads;
    std::string written;  // "" = as read
  } cases[] = {
      {seq(des + iv8), true, ""},
      {seq(des + "04 07 01 02 03 04 05 06 07"), false, ""},
      {seq(des + "05 00"), false, ""},  // NULL only in the capability form
      {seq(des + "02 01 00"), false, ""},
      {seq(des), true, ""},  // without parameters: written back without them
      {seq(ede3 + iv8), true, ""},
      {seq(ede3 + "05 00"), false, ""},
      {seq(rc2 + seq("02 01 3A" + iv8)), true, ""},
      {seq(rc2 + seq("02 02 00 A0" + iv8)), true, ""},
      {seq(rc2 + seq("02 01 3A 04 07 01 02 03 04 05 06 07")), false, ""},
      {seq(rc2 + seq("02 01 3A" + iv8 + "05 00")), false, ""},
      {seq(rc2 + seq(iv8)), false, ""},
      {seq(rc2 + seq("02 01 3A")), false, ""},
      {seq(rc2 + "05 00"), true, ""},
      {seq(rc2 + iv8), true, seq(rc2 + seq("02 01 00" + iv8))},
      {seq(rc2 + "02 01 28"), false, ""},
      {seq(rc2), true, seq(rc2 + "05 00")},
      {seq(aes + "04 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"), false, ""},
      {seq(aes + "04 08 00 01 02 03 04 05 06 07"), false, ""},
      {seq(aes + "05 00"), false, ""},
      {seq(aes), true, ""},
      {seq(idea), true, ""},
      {seq(idea + "05 00"), false, ""},
  };
  // Two rows write back differently. RC2 with a bare OCTET STRING is written as a SEQUENCE with
  // version 0, and RC2 without parameters is written with NULL, while DES without parameters is
  // written without them.
  for (const auto& c : cases) {
    const auto algorithm = ReadHex(c.identifier);
    // The assertion stops at the first row whose acceptance differs from the table.
    ASSERT_EQ(algorithm != nullptr, c.reads) << c.identifier;
    if (algorithm == nullptr) continue;
    EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(B(c.written.empty() ? c.identifier : c.written)))
        << c.identifier;
  }

  // New objects: NULL until an IV is set.
  TaDesCbc desCipher;
  // New DES, AES and RC2 objects encode NULL until an IV is set.
  EXPECT_EQ(Hex(desCipher.Encode()), "0500");
  TaAES128cbc aesCipher;
  EXPECT_EQ(Hex(aesCipher.Encode()), "0500");
  TaRC2cbc rc2Cipher;
  EXPECT_EQ(Hex(rc2Cipher.Encode()), "0500");
  // After ApplyDefaultParameters and an IV, RC2 writes version 58 (0x3A) and the IV: 3 + 10 = 13 =
  // 0x0D bytes inside the SEQUENCE.
  ASSERT_TRUE(rc2Cipher.ApplyDefaultParameters());
  ASSERT_TRUE(rc2Cipher.SetIV(B("0102030405060708").data(), 8));
  EXPECT_EQ(Hex(rc2Cipher.Encode()), "300D02013A04080102030405060708");
  // SameAs matches the identifier read with the same version and IV, and not one whose IV differs
  // in the last byte.
  EXPECT_TRUE(rc2Cipher.SameAs(*ReadHex(seq(rc2 + seq("02 01 3A" + iv8)))));
  EXPECT_FALSE(rc2Cipher.SameAs(*ReadHex(seq(rc2 + seq("02 01 3A 04 08 01 02 03 04 05 06 07 09")))));
}

// The capability form (an S/MIME capability's parameters) and forms nobody defines.
TEST(BlockCipher, CapabilityParameters) {
  // Decodes the parameters alone and requires every byte to be consumed.
  const auto decode = [](TsmAlgorithm& Algorithm, const std::string& Hex) {
    const Bytes data = B(Hex);
    int32_t pos = 0;
    return Algorithm.Decode(data.data(), static_cast<int32_t>(data.size()), pos) &&
           pos == static_cast<int32_t>(data.size());
  };
  TaDesCbc des;
  des.ParamForm = kParamFormCapability;
  // In the capability form DES accepts NULL or an 8-byte IV and writes each back as read.
  EXPECT_TRUE(decode(des, "05 00"));
  EXPECT_EQ(Hex(des.Encode()), "0500");
  EXPECT_TRUE(decode(des, "04 08 01 02 03 04 05 06 07 08"));
  EXPECT_EQ(Hex(des.Encode()), "04080102030405060708");

  TaRC2cbc rc2;
  rc2.ParamForm = kParamFormCapability;
  // A bare INTEGER gives the effective bits: 0x28 = 40 bits, a key size of 5 bytes.
  ASSERT_TRUE(decode(rc2, "02 01 28"));
  EXPECT_EQ(rc2.EffectiveKeyBits, 40);
  EXPECT_EQ(rc2.KeySize(), 5);
  EXPECT_EQ(Hex(rc2.Encode()), "020128");
  const Bytes key(16, 7);
  // The decoded bits then fix the key length: 16 bytes are refused and 5 accepted.
  EXPECT_FALSE(rc2.SetKey(key.data(), 16));
  EXPECT_TRUE(rc2.SetKey(key.data(), 5));
  // NULL is refused in RC2's capability form.
  EXPECT_FALSE(decode(rc2, "05 00"));
  // 0x7FFFFFFF = 2147483647 bits; divided by 8 and rounded up, that gives 268435456 bytes.
  ASSERT_TRUE(decode(rc2, "02 04 7F FF FF FF"));
  EXPECT_EQ(rc2.KeySize(), 268435456);

  TaRC2cbc other;
  // With ParamForm 3, both NULL and an INTEGER are refused and nothing is encoded.
  other.ParamForm = 3;
  EXPECT_FALSE(decode(other, "05 00"));
  EXPECT_FALSE(decode(other, "02 01 28"));
  EXPECT_TRUE(other.Encode().Empty());
}

// No compressor makes any key look random; the DES ciphers set odd parity on the
// caller's bytes first, when the length is their key size.
TEST(BlockCipher, IsKeyIncompressible) {
  std::mt19937 rng(5);
  // All four classes, including the identifier-only AES, answer false for random keys of every
  // length, zero included.
  for (const TClass* cls : {&TaDesCbc::Class, &TaDesEde3Cbc::Class, &TaRC2cbc::Class, &TaAES256cbc::Class}) {
    for (const size_t len : {0u, 4u, 5u, 8u, 16u, 24u, 64u}) {
      Bytes key = ciphertest::RandomBytes(rng, len);
      auto cipher = CreateObjectAs<TsmSymmetricCipher>(*cls);
      EXPECT_FALSE(cipher->IsKeyIncompressible(key.data(), static_cast<int32_t>(len))) << cls->Name << " " << len;
    }
  }
  // Three 8-byte DES keys: zeros, FE bytes, and 01 to 08.
  Bytes key = B("0000000000000000 FEFEFEFEFEFEFEFE 0102030405060708");
  TaDesEde3Cbc ede3;
  EXPECT_FALSE(ede3.IsKeyIncompressible(key.data(), 24));
  // Each byte's low bit is adjusted so that the byte has an odd number of one bits. 00 becomes 01,
  // 03 becomes 02, 05 becomes 04 and 06 becomes 07, while FE, with seven, stays.
  EXPECT_EQ(Hex(key), "0101010101010101FEFEFEFEFEFEFEFE0102020404070708");
  TaDesCbc des;
  // 7 is not the DES key size, so the bytes are left as they were.
  EXPECT_FALSE(des.IsKeyIncompressible(key.data(), 7));
  EXPECT_EQ(Hex(key), "0101010101010101FEFEFEFEFEFEFEFE0102020404070708");
  key[0] = 0;
  EXPECT_FALSE(des.IsKeyIncompressible(key.data(), 8));
  // With 8, the first byte, reset to 00, gets its parity bit again and becomes 01.
  EXPECT_EQ(Hex(key).substr(0, 16), "0101010101010101");
}

}  // namespace
