// The password-based encryption classes: their table, an independent reference (key
// and IV from OpenSSL's derivation or PBKDF1 on OpenSSL's digests and Nettle's MD2,
// the cipher from OpenSSL's EVP), the openssl command as a peer that encrypts private
// keys for us to decrypt and re-encrypt byte for byte, and the refusals.
#include "pki/PbeCipher.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "tests/pki/CipherTestSupport.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace pki;
using ciphertest::Bytes;
using ciphertest::Pad;
using ciphertest::ProcessBytes;
using ciphertest::Utf16Le;
using dertest::Hex;

// Converts to the cipher helpers' Bytes type, so one name serves hex input across this file.
Bytes B(const std::string& hex) { return dertest::Bytes(hex); }

// A password-based cipher ready to run: parameters, mode and password set.
std::unique_ptr<Ta12iv> MakePbe(const TClass& Cls, const Bytes& Salt, int32_t Iterations, uint8_t Mode,
                                const std::u16string& Password) {
  // Returns null (with a failure noted) when the class cannot be created. The mode is selected
  // before SetKey, because SetKey refuses without a mode (see SetKeyRules).
  auto pbe = CreateObjectAs<Ta12iv>(Cls);
  EXPECT_NE(pbe, nullptr) << Cls.Name;
  if (pbe == nullptr) return nullptr;
  pbe->Salt = foundation::TSecureBytes(Salt.data(), Salt.size());
  pbe->Iterations = Iterations;
  EXPECT_TRUE(pbe->SelectMode(Mode)) << Cls.Name;
  // SetKey takes the password as UTF-16LE bytes, two per character.
  const Bytes key = Utf16Le(Password);
  EXPECT_TRUE(pbe->SetKey(key.data(), static_cast<int32_t>(key.size()))) << Cls.Name;
  return pbe;
}

// The transforming classes and how an independent implementation does the same.
struct TReference {
  const TClass& cls;
  const char* name;
  uint16_t oidIndex;
  // Expected PbeKind value of the class.
  uint8_t kind;
  const char* digest;  // "SHA1", "MD5", "MD2"
  // True for the PKCS#12 key derivation, false for PBKDF1.
  bool pkcs12;
  const char* evp;  // OpenSSL's cipher name
  // Key bytes the reference derives for the EVP cipher.
  int keyLen;
  // Effective RC2 key bits passed to the reference cipher, and expected from EffectiveKeyBits.
  int rc2Bits;  // 0: not RC2
};
const TReference kReferences[] = {
    {Ta12p3DES::Class, "PBE-SHA1-3DES", 228, 2, "SHA1", true, "DES-EDE3-CBC", 24, 0},
    {Ta12p2DES::Class, "PBE-SHA1-2DES", 229, 3, "SHA1", true, "DES-EDE-CBC", 16, 0},
    {Ta12p128RC2::Class, "PBE-SHA1-RC2-128", 230, 4, "SHA1", true, "RC2-CBC", 16, 128},
    {Ta12p40RC2::Class, "PBE-SHA1-RC2-40", 231, 5, "SHA1", true, "RC2-CBC", 5, 40},
    {Ta12MD2AndDES_CBC::Class, "PBE-MD2-DES", 116, 7, "MD2", false, "DES-CBC", 8, 0},
    {Ta12MD5AndDES_CBC::Class, "PBE-MD5-DES", 117, 8, "MD5", false, "DES-CBC", 8, 0},
    {Ta12MD2And64BitRC2_CBC::Class, "PBE-MD2-RC2-64", 118, 9, "MD2", false, "RC2-CBC", 8, 64},
    {Ta12MD5And64BitRC2_CBC::Class, "PBE-MD5-RC2-64", 119, 10, "MD5", false, "RC2-CBC", 8, 64},
    {Ta12SHA1AndDES_CBC::Class, "PBE-SHA1-DES", 120, 11, "SHA1", false, "DES-CBC", 8, 0},
};

// Maps the reference's digest name to our hash class. Any name other than MD2 or MD5 means SHA1.
const TClass& DigestClass(const std::string& Digest) {
  if (Digest == "MD2") return TaMD2::Class;
  if (Digest == "MD5") return TaMD5::Class;
  return TaSHA1::Class;
}

// Key and IV as the reference derives them.
void ReferenceKeyAndIv(const TReference& R, const std::u16string& Password, const Bytes& Salt, int Iterations,
                       Bytes& Key, Bytes& IV) {
  if (R.pkcs12) {
    const EVP_MD* md = EVP_get_digestbyname(R.digest);
    // In the PKCS#12 derivation, ID 1 derives the key (keyLen bytes) and ID 2 the 8-byte IV, both
    // from the password as BMP bytes.
    Key = ciphertest::OpenSslPkcs12(ciphertest::BmpBytes(Password), Salt, 1, Iterations, R.keyLen, md);
    IV = ciphertest::OpenSslPkcs12(ciphertest::BmpBytes(Password), Salt, 2, Iterations, 8, md);
    return;
  }
  Bytes p;
  // PBKDF1 hashes bytes, so each UTF-16 unit is cut to its low byte. This is why the random PBKDF1
  // passwords below stay within 0x20 to 0xFE.
  for (const char16_t c : Password) p.push_back(static_cast<uint8_t>(c));
  // One 16-byte derivation gives both halves: bytes 0 to 7 are the DES or RC2 key and bytes 8 to
  // 15 the IV.
  const Bytes dk = ciphertest::ReferencePbkdf1(R.digest, p, Salt, Iterations, 16);
  Key.assign(dk.begin(), dk.begin() + 8);
  IV.assign(dk.begin() + 8, dk.end());
}

TEST(PbeCipher, ClassTable) {
  for (const TReference& r : kReferences) {
    const auto pbe = CreateObjectAs<Ta12iv>(r.cls);
    ASSERT_NE(pbe, nullptr) << r.name;
    EXPECT_EQ(pbe->GetName(), r.name);
    EXPECT_EQ(pbe->OidIndex(), r.oidIndex) << r.name;
    EXPECT_EQ(&ClassOfOidIndex(r.oidIndex), &r.cls) << r.name;
    EXPECT_EQ(pbe->PbeKind(), r.kind) << r.name;
    EXPECT_EQ(&pbe->HashClass(), &DigestClass(r.digest)) << r.name;
    EXPECT_EQ(pbe->UsesPkcs12Kdf(), r.pkcs12) << r.name;
    // Only decryption and encryption are offered, over 8-byte blocks.
    EXPECT_EQ(pbe->SupportedModes(), ModeBit(amDecrypt) | ModeBit(amEncrypt)) << r.name;
    EXPECT_EQ(pbe->BlockSize(), 8) << r.name;
    EXPECT_EQ(pbe->KeySize(), -1) << r.name;
    if (r.rc2Bits != 0) {
      EXPECT_EQ(dynamic_cast<const Ta12RC2&>(*pbe).EffectiveKeyBits(), r.rc2Bits) << r.name;
    }
  }
  // These schemes exist only as identifiers: they are created as Ta12p, not Ta12iv, and (per
  // ProcessRules) transform nothing.
  const struct {
    const TClass& cls;
    const char* name;
    uint16_t oidIndex;
    uint8_t kind;
  } identifiers[] = {
      {Ta12p128RC4::Class, "PBE-SHA1-RC4-128", 226, 0},
      {Ta12p40RC4::Class, "PBE-SHA1-RC4-40", 227, 1},
      {Ta12pGOST28147::Class, "PBE-GOST34311-GOST28147", 278, 6},
  };
  for (const auto& c : identifiers) {
    const auto pbe = CreateObjectAs<Ta12p>(c.cls);
    ASSERT_NE(pbe, nullptr) << c.name;
    EXPECT_EQ(pbe->GetName(), c.name);
    EXPECT_EQ(pbe->OidIndex(), c.oidIndex) << c.name;
    EXPECT_EQ(&ClassOfOidIndex(c.oidIndex), &c.cls) << c.name;
    EXPECT_EQ(pbe->PbeKind(), c.kind) << c.name;
    EXPECT_EQ(&pbe->HashClass(), &TaSHA1::Class) << c.name;
  }
  // Abstract bases have no row of their own, so asking for their OID index throws.
  for (const TClass* cls :
       {&Ta12p::Class, &Ta12pRC4::Class, &Ta12iv::Class, &Ta12DES::Class, &Ta12p1DES::Class, &Ta12RC2::Class}) {
    EXPECT_TRUE(cls->IsAbstract()) << cls->Name;
    EXPECT_THROW((void)cls->OidIndex(), EAbstractError) << cls->Name;
  }
  // The class text of Ta12p128RC2 is its type name without the leading "Ta".
  EXPECT_EQ(Ta12p128RC2().GetClassText(), "12p128RC2");
}

// Random passwords, salts and counts: our classes give the reference's ciphertext and
// decrypt it back.
TEST(PbeCipher, AgreesWithIndependentReference) {
  // A fixed seed makes every round, and so any failure, reproducible.
  std::mt19937 rng(42);
  for (const TReference& r : kReferences) {
    for (int round = 0; round < 6; ++round) {
      // The length is 0 to 19 characters, so the empty password is covered.
      std::u16string password(rng() % 20, u'\0');
      for (char16_t& c : password) c = static_cast<char16_t>(r.pkcs12 ? rng() : 0x20 + rng() % 0xDF);
      // Salt is 1 to 24 bytes and the count is 1 to 300. The plaintext is a multiple of 8 bytes up
      // to 232, empty included.
      const Bytes salt = ciphertest::RandomBytes(rng, 1 + rng() % 24);
      const int iterations = 1 + static_cast<int>(rng() % 300);
      const Bytes plain = ciphertest::RandomBytes(rng, 8 * (rng() % 30));
      Bytes key, iv;
      ReferenceKeyAndIv(r, password, salt, iterations, key, iv);
      const Bytes expected = ciphertest::EvpCbc(r.evp, key, iv, plain, true, r.rc2Bits);

      Bytes cipher;
      // Each direction gets its own object, because the mode is fixed per object before the key is
      // set.
      ASSERT_TRUE(ProcessBytes(*MakePbe(r.cls, salt, iterations, amEncrypt, password), plain, cipher)) << r.name;
      ASSERT_EQ(Hex(cipher), Hex(expected)) << r.name << " round " << round;
      Bytes back;
      ASSERT_TRUE(ProcessBytes(*MakePbe(r.cls, salt, iterations, amDecrypt, password), cipher, back)) << r.name;
      EXPECT_EQ(Hex(back), Hex(plain)) << r.name;
    }
  }
}

// ---- The openssl command as a peer --------------------------------------------------------

// Runs the openssl command in Dir with the legacy provider beside the default one;
// True when it succeeds.
bool OpenSsl(const testsupport::TempDir& Dir, const std::string& Args) {
  const std::string command =
      "cd '" + Dir.path() + "' && openssl " + Args + " -provider legacy -provider default >openssl.log 2>&1";
  // std::system returns 0 only when the shell command, and so openssl, exits with 0.
  return std::system(command.c_str()) == 0;
}

// An EncryptedPrivateKeyInfo: its AlgorithmIdentifier (as read and as bytes) and its
// encrypted data.
struct TEncryptedKey {
  std::unique_ptr<TsmAlgorithm> algorithm;
  Bytes identifier;
  Bytes data;
};
// The SEQUENCE is opened, then the AlgorithmIdentifier is read and its raw bytes copied from start
// to pos, then the universal OCTET STRING (tag 4). An identifier that does not read makes the
// whole call false.
bool ReadEncryptedKey(const std::string& Der, TEncryptedKey& Out) {
  const Bytes bytes(Der.begin(), Der.end());
  const auto len = static_cast<int32_t>(bytes.size());
  int32_t pos = 0;
  TDerSequenceContext seq;
  if (!DerOpenSequence(bytes.data(), len, pos, seq)) return false;
  const int32_t start = pos;
  Out.algorithm = ReadAlgorithmIdentifier(bytes.data(), len, pos);
  Out.identifier.assign(bytes.begin() + start, bytes.begin() + pos);
  foundation::TSecureBytes data;
  if (Out.algorithm == nullptr || !DerReadContent(bytes.data(), len, pos, 4, kDerClassUniversal, data)) return false;
  Out.data = ciphertest::ToBytes(data);
  return true;
}

class PbeOpenSslPeer : public testing::TestWithParam<TReference> {
 protected:
  // One EC key and its unencrypted PKCS#8 DER are made once and shared by every parameter of the
  // suite.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    ASSERT_TRUE(OpenSsl(*dir_, "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem"));
    ASSERT_TRUE(OpenSsl(*dir_, "pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out plain.der"));
    const std::string plain = testsupport::ReadFile(*dir_ / "plain.der");
    // This is the plaintext that every decryption must reproduce.
    plain_ = new Bytes(plain.begin(), plain.end());
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete dir_;
  }
  static inline testsupport::TempDir* dir_ = nullptr;
  static inline Bytes* plain_ = nullptr;
};

// OpenSSL encrypts a fresh private key under NAME; we decrypt it, encrypt it again
// with its salt and count to the same bytes, and OpenSSL decrypts what we encrypt
// under a salt of our own.
TEST_P(PbeOpenSslPeer, DecryptsAndReencryptsOpenSslOutput) {
  const TReference& r = GetParam();
  const testsupport::TempDir& dir = *dir_;
  // PKCS#12 passwords go as UTF-8 and are hashed as UTF-16; PBKDF1 hashes bytes, so
  // its password stays ASCII.
  const std::u16string password = r.pkcs12 ? u"P\u00E4sswort \u0141\u00F3d\u017A" : u"pbes1 Secret";
  // The same password as UTF-8 text with a newline, since openssl reads the first line of the
  // file.
  testsupport::WriteFile(dir / "pass.txt",
                         r.pkcs12 ? "P\xC3\xA4sswort \xC5\x81\xC3\xB3\x64\xC5\xBA\n" : "pbes1 Secret\n");
  const std::string name = r.name;
  // -v1 selects the scheme by the row's name, with 1537 iterations so the count can be checked
  // after reading.
  if (!OpenSsl(dir, "pkcs8 -topk8 -v1 " + name + " -iter 1537 -in key.pem -passout file:pass.txt -outform DER -out " +
                        name + ".der")) {
    // Only a missing MD2 is taken as a skip; any other refusal fails with openssl's log.
    if (std::string(r.digest) == "MD2") GTEST_SKIP() << "this OpenSSL has no MD2 and cannot make " << name;
    FAIL() << "openssl cannot make " << name << ": " << testsupport::ReadFile(dir / "openssl.log");
  }
  TEncryptedKey theirs;
  ASSERT_TRUE(ReadEncryptedKey(testsupport::ReadFile(dir / (name + ".der")), theirs)) << name;
  // The identifier openssl wrote must resolve to this row's class before it is cast.
  ASSERT_EQ(&theirs.algorithm->ClassType(), &r.cls) << name;
  auto& read = dynamic_cast<Ta12iv&>(*theirs.algorithm);
  EXPECT_EQ(read.Iterations, 1537);

  // Decrypt OpenSSL's data.
  const Bytes key = Utf16Le(password);
  ASSERT_TRUE(read.SelectMode(amDecrypt));
  ASSERT_TRUE(read.SetKey(key.data(), static_cast<int32_t>(key.size())));
  Bytes plain;
  ASSERT_TRUE(ProcessBytes(read, theirs.data, plain)) << name;
  // Process leaves the block padding in place, so the expected text is the padded key.
  EXPECT_EQ(Hex(plain), Hex(Pad(*plain_))) << name;

  // Encrypt with OpenSSL's salt and count: the same identifier and the same bytes.
  const Bytes salt(read.Salt.begin(), read.Salt.end());
  Bytes cipher;
  const auto ours = MakePbe(r.cls, salt, 1537, amEncrypt, password);
  ASSERT_TRUE(ProcessBytes(*ours, Pad(*plain_), cipher)) << name;
  // The same salt and count must give the same ciphertext and the same identifier bytes as
  // openssl.
  EXPECT_EQ(Hex(cipher), Hex(theirs.data)) << name;
  EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*ours)), Hex(theirs.identifier)) << name;

  // OpenSSL decrypts ours, made with another salt and count.
  const auto fresh = MakePbe(r.cls, B("000B4B4B39C66A7AA3925F08ED8613FF3D39A553"), 2000, amEncrypt, password);
  ASSERT_TRUE(ProcessBytes(*fresh, Pad(*plain_), cipher));
  // This builds the EncryptedPrivateKeyInfo: a SEQUENCE of our identifier and the ciphertext as an
  // OCTET STRING.
  const TDerBlob encrypted = DerEncodeSequence(
      EncodeAlgorithmIdentifier(*fresh), DerEncodeOctetString(cipher.data(), static_cast<int32_t>(cipher.size())));
  testsupport::WriteFile(dir / "ours.der",
                         std::string(reinterpret_cast<const char*>(encrypted.Data()), encrypted.Len()));
  ASSERT_TRUE(OpenSsl(dir, "pkcs8 -topk8 -nocrypt -inform DER -in ours.der -passin file:pass.txt -outform DER -out back.der"))
      << testsupport::ReadFile(dir / "openssl.log");
  const std::string back = testsupport::ReadFile(dir / "back.der");
  // openssl removes the padding, so its output must equal the unpadded key.
  EXPECT_EQ(Hex(Bytes(back.begin(), back.end())), Hex(*plain_)) << name;
}

INSTANTIATE_TEST_SUITE_P(EveryTransform, PbeOpenSslPeer, testing::ValuesIn(kReferences),
                         [](const testing::TestParamInfo<TReference>& instance) {
                           // gtest parameter names may hold only letters, digits and underscores,
                           // so the dashes in scheme names become underscores.
                           std::string name = instance.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// OpenSSL writes the RC4 schemes with a PBEParameter, which these identifiers refuse.
TEST(PbeCipher, OpenSslRc4SchemesDoNotRead) {
  testsupport::TempDir dir;
  ASSERT_TRUE(OpenSsl(dir, "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem"));
  for (const char* name : {"PBE-SHA1-RC4-128", "PBE-SHA1-RC4-40"}) {
    ASSERT_TRUE(OpenSsl(
        dir, std::string("pkcs8 -topk8 -v1 ") + name + " -in key.pem -passout pass:x -outform DER -out rc4.der"))
        << testsupport::ReadFile(dir / "openssl.log");
    TEncryptedKey key;
    // ReadEncryptedKey fails because the RC4 identifier with parameters does not read.
    EXPECT_FALSE(ReadEncryptedKey(testsupport::ReadFile(dir / "rc4.der"), key)) << name;
  }
}

// ---- Refusals and edge cases ------------------------------------------------------------------

TEST(PbeCipher, SetKeyRules) {
  // "abc" gives 6 bytes of UTF-16LE.
  const Bytes key = Utf16Le(u"abc");
  Ta12p128RC2 pbe;
  EXPECT_FALSE(pbe.SetKey(key.data(), 6)) << "no mode selected";
  // A hashing mode is refused, which leaves the object without a mode until encryption is chosen.
  EXPECT_FALSE(pbe.SelectMode(amHash));
  ASSERT_TRUE(pbe.SelectMode(amEncrypt));
  // The length must be even and non-negative: 6 bytes give 3 characters.
  EXPECT_FALSE(pbe.SetKey(key.data(), 5)) << "odd length";
  EXPECT_FALSE(pbe.SetKey(key.data(), -2)) << "negative length";
  ASSERT_TRUE(pbe.SetKey(key.data(), 6));
  EXPECT_EQ(pbe.PasswordChars, 3);
  EXPECT_EQ(std::u16string(pbe.Password.get(), 3), u"abc");
  // Null with length 0 is accepted as the empty password and stores no buffer.
  ASSERT_TRUE(pbe.SetKey(nullptr, 0)) << "the empty password";
  EXPECT_EQ(pbe.PasswordChars, 0);
  EXPECT_EQ(pbe.Password, nullptr);
  ASSERT_TRUE(pbe.SetKey(key.data(), 6));
  // ClearKey leaves the same state as the empty password.
  pbe.ClearKey();
  EXPECT_EQ(pbe.PasswordChars, 0);
  EXPECT_EQ(pbe.Password, nullptr);
}

TEST(PbeCipher, ProcessRules) {
  const Bytes salt = B("0102030405060708"), data(16, 0x11);
  // out starts as the 6-byte "marker", so its size shows whether Process left it alone (6),
  // emptied it (0) or sized it to the 16-byte input.
  const struct {
    const char* name;
    const TClass& cls;
    std::function<void(Ta12iv&)> change;
    int32_t len;
    bool ok;
    size_t outLen;
  } cases[] = {
      {"ready", Ta12p128RC2::Class, [](Ta12iv&) {}, 16, true, 16},
      {"no data", Ta12p128RC2::Class, [](Ta12iv&) {}, 0, true, 0},
      {"12 bytes", Ta12p128RC2::Class, [](Ta12iv&) {}, 12, false, 6},
      {"no mode", Ta12p128RC2::Class, [](Ta12iv& a) { a.Mode = 0; }, 16, false, 0},
      {"password forgotten", Ta12p128RC2::Class, [](Ta12iv& a) { a.ClearKey(); }, 16, false, 16},
      {"PKCS#12, empty salt", Ta12p3DES::Class, [](Ta12iv& a) { a.Salt.clear(); }, 16, false, 16},
      {"PKCS#12, count 0", Ta12p2DES::Class, [](Ta12iv& a) { a.Iterations = 0; }, 16, false, 16},
      {"PBKDF1, empty salt", Ta12MD5AndDES_CBC::Class, [](Ta12iv& a) { a.Salt.clear(); }, 16, true, 16},
      {"PBKDF1, count 0", Ta12SHA1AndDES_CBC::Class, [](Ta12iv& a) { a.Iterations = 0; }, 16, true, 16},
      {"GOST: no transform", Ta12pGOST28147::Class, [](Ta12iv&) {}, 16, false, 0},
  };
  for (const auto& c : cases) {
    const auto pbe = MakePbe(c.cls, salt, 10, amEncrypt, u"pw");
    c.change(*pbe);
    foundation::TSecureBytes out("marker");
    EXPECT_EQ(pbe->Process(data.data(), c.len, out), c.ok) << c.name;
    EXPECT_EQ(out.size(), c.outLen) << c.name;
  }
  // Each Process derives afresh: the same input gives the same output twice.
  const auto pbe = MakePbe(Ta12p128RC2::Class, salt, 10, amEncrypt, u"pw");
  Bytes first, second;
  ASSERT_TRUE(ProcessBytes(*pbe, data, first));
  ASSERT_TRUE(ProcessBytes(*pbe, data, second));
  EXPECT_EQ(Hex(first), Hex(second));
  // The RC4 schemes transform nothing either.
  Ta12p128RC4 rc4;
  ASSERT_TRUE(rc4.SelectMode(amEncrypt));
  // Even with a mode and the empty password set, the RC4 schemes process nothing.
  ASSERT_TRUE(rc4.SetKey(nullptr, 0));
  EXPECT_FALSE(ProcessBytes(rc4, data, first));
}

TEST(PbeCipher, PbeParameter) {
  const std::string rc2 = "06 0A 2A 86 48 86 F7 0D 01 0C 01 05",  // pbeWithSHAAnd128BitRC2-CBC
      rc4 = "06 0A 2A 86 48 86 F7 0D 01 0C 01 01", rc4_40 = "06 0A 2A 86 48 86 F7 0D 01 0C 01 02",
                    saltElement = "04 08 01 02 03 04 05 06 07 08", countElement = "02 02 07 D0";
  // seq writes 30 and a one-byte length, which is correct only for content under 128 bytes, as all
  // cases here are.
  const auto seq = [](const std::string& content) {
    return "30 " + Hex(Bytes{static_cast<uint8_t>(B(content).size())}) + " " + content;
  };
  const struct {
    std::string identifier;
    bool reads;
  } cases[] = {
      {seq(rc2 + seq(saltElement + countElement)), true},
      {seq(rc2 + seq("04 00" + countElement)), true},                 // an empty saltElement
      {seq(rc2 + seq(saltElement + countElement + "05 00")), false},  // a third element
      {seq(rc2 + seq(saltElement)), false},
      {seq(rc2 + seq(countElement)), false},
      {seq(rc2 + seq(countElement + saltElement)), false},
      {seq(rc2 + "05 00"), false},
      {seq(rc2 + seq(saltElement + countElement) + "05 00"), false},
      // The RC4 identifiers: without parameters only.
      {seq(rc4), true},
      {seq(rc4 + seq(saltElement + countElement)), false},
      {seq(rc4_40 + "05 00"), false},
  };
  // A PBEParameter must be exactly salt then count with nothing after, while the RC4 identifiers
  // accept no parameters, not even NULL. Each identifier that reads must re-encode unchanged.
  for (const auto& c : cases) {
    const Bytes data = B(c.identifier);
    int32_t pos = 0;
    const auto algorithm = ReadAlgorithmIdentifier(data.data(), static_cast<int32_t>(data.size()), pos);
    ASSERT_EQ(algorithm != nullptr, c.reads) << c.identifier;
    if (algorithm != nullptr) {
      EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(data)) << c.identifier;
    }
  }
  // The ID store's parameters: a 20-byte salt and 2000 iterations.
  Ta12p128RC2 store;
  const Bytes salt = B("000102030405060708090A0B0C0D0E0F10111213");
  store.Salt = foundation::TSecureBytes(salt.data(), salt.size());
  store.Iterations = 2000;
  // The lengths check out: 0x1A (26) is 22 for 04 14 and the salt plus 4 for the count, and 0x28
  // (40) is 12 for the OID element plus 28 for 30 1A and its content.
  EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(store)),
            "3028060A2A864886F70D010C0105"
            "301A"
            "0414000102030405060708090A0B0C0D0E0F10111213"
            "020207D0");
}

}  // namespace
