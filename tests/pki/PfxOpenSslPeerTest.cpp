// PKCS#12 files against OpenSSL as an outside peer. `openssl pkcs12 -export` makes a
// file of each of its forms from an RSA key and a self-signed certificate made at test
// time; each must read and write back byte for byte, with a MAC that OpenSSL still
// verifies in the file we wrote. The EncryptedData and the shrouded key bags under the
// PKCS#12 ciphers decrypt with our classes to what OpenSSL decrypts; the PBES2 parts
// of OpenSSL's default form, for which the library has no class, are refused cleanly.
// The other way round, the OpenSSL library reads and decrypts an ID store we wrote.
#include "pki/ContentTypes.h"
#include "pki/FriendlyName.h"
#include "pki/LocalKeyId.h"
#include "pki/PbeCipher.h"
#include "pki/Pfx.h"
#include "pki/SafeBags.h"
#include "tests/pki/CipherTestSupport.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/OpenSslTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;
using pkcs12test::Bytes;

using Pkcs12Ptr = ossltest::OsslPtr<PKCS12, PKCS12_free>;
using BioPtr = ossltest::OsslPtr<BIO, BIO_free_all>;

const char* const kPassword = "pw";

struct TVariant {
  const char* name;
  std::vector<std::string> exportArgs;
  std::vector<std::string> infoArgs;  // what `openssl pkcs12 -info` needs to read the file
  bool pkcs12Ciphers;                 // EncryptedData and shrouded keys under PKCS#12 ciphers
};

const TVariant kVariants[] = {
    {"default", {}, {}, false},
    {"legacy", {"-legacy"}, {"-legacy"}, true},
    {"nomac", {"-nomac"}, {}, false},
    {"nomaciter", {"-nomaciter"}, {}, false},
    {"none", {"-keypbe", "NONE", "-certpbe", "NONE"}, {}, false},
    {"rc2",
     {"-keypbe", "PBE-SHA1-RC2-128", "-certpbe", "PBE-SHA1-RC2-128", "-macalg", "sha1", "-provider", "legacy",
      "-provider", "default"},
     {"-provider", "legacy", "-provider", "default"},
     true},
};

Bytes FileBytes(const std::string& path) {
  const std::string raw = testsupport::ReadFile(path);
  return {raw.begin(), raw.end()};
}

Bytes OctetBytes(const ASN1_OCTET_STRING* s) {
  return {ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s)};
}

// OpenSSL's decryption of PKCS#12 password-based encryption (padding removed).
Bytes OpenSslDecrypt(const X509_ALGOR* algorithm, const Bytes& ciphertext) {
  ciphertest::LoadLegacyProvider();
  unsigned char* out = nullptr;
  int outLen = 0;
  const unsigned char* ok = PKCS12_pbe_crypt(algorithm, kPassword, static_cast<int>(std::strlen(kPassword)),
                                             ciphertext.data(), static_cast<int>(ciphertext.size()), &out, &outLen, 0);
  EXPECT_NE(ok, nullptr) << "PKCS12_pbe_crypt";
  Bytes plain(out, out + (ok != nullptr ? outLen : 0));
  OPENSSL_free(out);
  return plain;
}

// Our decryption with the algorithm read from the file, the padding checked and
// stripped as Open does.
Bytes OurDecrypt(TsmAlgorithm& algorithm, const Bytes& ciphertext) {
  pkcs12test::SetPassword(algorithm, u"pw");
  Bytes plain;
  EXPECT_TRUE(ciphertest::ProcessBytes(algorithm, ciphertext, plain));
  algorithm.ClearKey();
  if (plain.empty() || plain.back() < 1 || plain.back() > 8) return {};
  plain.resize(plain.size() - plain.back());
  return plain;
}

// The ContentInfos of an AuthenticatedSafe one by one, each read on its own (null for
// one that does not read).
std::vector<std::unique_ptr<TctPrimitive>> EachContentInfo(const foundation::TSecureBytes& safe) {
  std::vector<std::unique_ptr<TctPrimitive>> contents;
  const auto len = static_cast<int32_t>(safe.size());
  int32_t next = 0;
  TDerSequenceContext seq;
  EXPECT_TRUE(DerOpenSequence(safe.data(), len, next, seq));
  while (DerNextElement(safe.data(), len, next, seq)) {
    int32_t pos = next;
    foundation::TSecureBytes element;
    if (!DerReadElement(safe.data(), len, next, element)) break;
    contents.push_back(ReadContentInfo(safe.data(), len, pos));
  }
  return contents;
}

// The value of the first SafeBag of a SafeContents, its [0] taken off.
Bytes FirstBagValue(const foundation::TSecureBytes& safeContents) {
  const auto len = static_cast<int32_t>(safeContents.size());
  int32_t pos = 0;
  TDerSequenceContext contents, bag, value;
  uint32_t tag = 0;
  TOidArcs oid{};
  foundation::TSecureBytes element;
  EXPECT_TRUE(DerOpenSequence(safeContents.data(), len, pos, contents) &&
              DerOpenSequence(safeContents.data(), len, pos, bag) &&
              DerReadOidArcs(safeContents.data(), len, pos, oid) &&
              DerOpenContextTag(safeContents.data(), len, pos, tag, value) &&
              DerReadElement(safeContents.data(), len, pos, element));
  return ciphertest::ToBytes(element);
}

class PfxOpenSslPeer : public ossltest::OpenSslSuite<PfxOpenSslPeer, testing::TestWithParam<TVariant>> {
 protected:
  static void SetUpTestSuite() {
    MakeFolder();
    testsupport::WriteFile(Path("req.cnf"), "[req]\ndistinguished_name = dn\n[dn]\n");
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", Path("key.pem")});
    Run({"req", "-x509", "-new", "-key", Path("key.pem"), "-config", Path("req.cnf"), "-subj", "/CN=PFX Test", "-days",
         "2", "-out", Path("cert.pem")});
    Run({"pkcs8", "-topk8", "-nocrypt", "-in", Path("key.pem"), "-outform", "DER", "-out", Path("key.p8")});
    for (const TVariant& v : kVariants) {
      std::vector<std::string> args = {"pkcs12",   "-export",
                                       "-inkey",   Path("key.pem"),
                                       "-in",      Path("cert.pem"),
                                       "-name",    "PFX key",
                                       "-passout", std::string("pass:") + kPassword,
                                       "-out",     Path(std::string(v.name) + ".p12")};
      args.insert(args.end(), v.exportArgs.begin(), v.exportArgs.end());
      Run(args);
    }
  }

  static Bytes File() { return FileBytes(Path(std::string(GetParam().name) + ".p12")); }

  static Pkcs12Ptr OpenSslPkcs12(const Bytes& file) {
    BioPtr bio(BIO_new_mem_buf(file.data(), static_cast<int>(file.size())));
    return Pkcs12Ptr(d2i_PKCS12_bio(bio.get(), nullptr));
  }

  // The PFX read from the file, which must read whole.
  static void ReadPfx(const Bytes& file, TsmPFX& pfx) {
    ASSERT_TRUE(pkcs12test::DecodeAll(pfx, file)) << GetParam().name;
    ASSERT_EQ(pfx.AuthSafe->Kind(), ckData) << GetParam().name;
  }
};

// The file reads and writes back byte for byte; the MacData holds what OpenSSL reads,
// and OpenSSL verifies the MAC of the file we wrote.
TEST_P(PfxOpenSslPeer, ReadsAndWritesBackByteForByte) {
  const Bytes file = File();
  TsmPFX pfx;
  ReadPfx(file, pfx);
  const TDerBlob written = pfx.Encode();
  ASSERT_EQ(Hex(written), Hex(file));

  const Pkcs12Ptr p12 = OpenSslPkcs12(file);
  ASSERT_NE(p12, nullptr);
  const ASN1_OCTET_STRING* digest = nullptr;
  const X509_ALGOR* digestAlgorithm = nullptr;
  const ASN1_OCTET_STRING* salt = nullptr;
  const ASN1_INTEGER* iterations = nullptr;
  PKCS12_get0_mac(&digest, &digestAlgorithm, &salt, &iterations, p12.get());
  ASSERT_EQ(pfx.MacAlgorithm != nullptr, digest != nullptr);
  if (digest != nullptr) {
    EXPECT_EQ(Hex(pfx.MacDigest), Hex(OctetBytes(digest)));
    EXPECT_EQ(Hex(pfx.MacSalt), Hex(OctetBytes(salt)));
    EXPECT_EQ(pfx.MacIterations, iterations != nullptr ? ASN1_INTEGER_get(iterations) : 1);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, digestAlgorithm);
    EXPECT_EQ(Hex(pfx.MacAlgorithm->GetOidDer()), Hex(ossltest::I2d(i2d_ASN1_OBJECT, oid)));
  }

  const std::string rewritten = Path(std::string("rewritten-") + GetParam().name + ".p12");
  testsupport::WriteFile(rewritten, std::string(reinterpret_cast<const char*>(written.Data()), written.Len()));
  std::vector<std::string> info = {
      "pkcs12", "-info", "-noout", "-in", rewritten, "-passin", std::string("pass:") + kPassword};
  info.insert(info.end(), GetParam().infoArgs.begin(), GetParam().infoArgs.end());
  Run(info);
}

// Each ContentInfo of the AuthenticatedSafe as OpenSSL sees it: the Data bytes alike;
// the EncryptedData under a PKCS#12 cipher opens with the file's password to the
// plaintext OpenSSL decrypts; under PBES2 it is refused.
TEST_P(PfxOpenSslPeer, ContentsAgreeWithOpenSsl) {
  const Bytes file = File();
  TsmPFX pfx;
  ReadPfx(file, pfx);
  const foundation::TSecureBytes& authenticatedSafe = dynamic_cast<const TctData&>(*pfx.AuthSafe).Data;
  const std::vector<std::unique_ptr<TctPrimitive>> contents = EachContentInfo(authenticatedSafe);

  const Pkcs12Ptr p12 = OpenSslPkcs12(file);
  ASSERT_NE(p12, nullptr);
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12.get());
  ASSERT_NE(safes, nullptr);
  ASSERT_EQ(contents.size(), static_cast<size_t>(sk_PKCS7_num(safes)));
  bool allRead = true;
  for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
    const PKCS7* safe = sk_PKCS7_value(safes, i);
    const std::unique_ptr<TctPrimitive>& ours = contents[static_cast<size_t>(i)];
    if (PKCS7_type_is_data(safe)) {
      ASSERT_NE(ours, nullptr);
      ASSERT_EQ(ours->Kind(), ckData);
      EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*ours).Data), Hex(OctetBytes(safe->d.data)));
      continue;
    }
    ASSERT_TRUE(PKCS7_type_is_encrypted(safe));
    if (!GetParam().pkcs12Ciphers) {
      EXPECT_EQ(ours, nullptr) << "PBES2 has no class";
      allRead = false;
      continue;
    }
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(ours->Kind(), ckEncryptedData);
    const PKCS7_ENC_CONTENT* encrypted = safe->d.encrypted->enc_data;
    EXPECT_EQ(Hex(dynamic_cast<const TctEncryptedData&>(*ours).EncryptedContent), Hex(OctetBytes(encrypted->enc_data)));
    pkcs12test::SetPassword(*ours->Algorithm(), u"pw");
    ASSERT_TRUE(ours->Open());
    EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*ours->Inner).Data),
              Hex(OpenSslDecrypt(encrypted->algorithm, OctetBytes(encrypted->enc_data))));
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);

  TContentList list;
  int32_t pos = 0;
  EXPECT_EQ(ReadAuthenticatedSafe(authenticatedSafe.data(), static_cast<int32_t>(authenticatedSafe.size()), pos, list),
            allRead);
  EXPECT_EQ(list.size(), allRead ? contents.size() : 0u);
}

// The key: the shrouded key bag under a PKCS#12 cipher decrypts with our classes to
// what `openssl pkcs8 -topk8 -nocrypt` writes, and its SafeContents writes back byte for
// byte; PBES2 makes the SafeContents unreadable; an unencrypted keyBag holds the same
// bytes and writes back byte for byte.
TEST_P(PfxOpenSslPeer, KeyBagHoldsThePrivateKey) {
  const Bytes file = File();
  TsmPFX pfx;
  ReadPfx(file, pfx);
  const std::vector<std::unique_ptr<TctPrimitive>> contents =
      EachContentInfo(dynamic_cast<const TctData&>(*pfx.AuthSafe).Data);
  ASSERT_FALSE(contents.empty());
  ASSERT_NE(contents.back(), nullptr);
  ASSERT_EQ(contents.back()->Kind(), ckData);  // OpenSSL puts the key last, unencrypted
  const foundation::TSecureBytes& safeContents = dynamic_cast<const TctData&>(*contents.back()).Data;
  const Bytes pkcs8 = FileBytes(Path("key.p8"));

  TBagList bags;
  int32_t pos = 0;
  const bool read = ReadSafeContents(safeContents.data(), static_cast<int32_t>(safeContents.size()), pos, bags);
  if (std::string(GetParam().name) == "none") {
    ASSERT_TRUE(read);
    EXPECT_EQ(Hex(FirstBagValue(safeContents)), Hex(pkcs8));
    EXPECT_EQ(Hex(EncodeSafeContents(bags)), Hex(safeContents));
    return;
  }
  ASSERT_EQ(read, GetParam().pkcs12Ciphers);
  if (!read) return;
  ASSERT_EQ(bags.size(), 1u);
  auto& shrouded = dynamic_cast<T12Ppkcs8ShroudedKeyBag&>(*bags[0]);
  EXPECT_EQ(Hex(OurDecrypt(*shrouded.Algorithm, ciphertest::ToBytes(shrouded.EncryptedKey))), Hex(pkcs8));

  AnsiString text;
  int32_t tag = 0;
  ASSERT_TRUE(GetBagFriendlyName(*bags[0], text, tag));
  EXPECT_EQ(tag, 30);
  EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "0050004600580020006B00650079");
  EXPECT_NE(FindBagAttribute(*bags[0], Ta_localKeyId::Class.OidIndex()), nullptr);
  EXPECT_EQ(Hex(EncodeSafeContents(bags)), Hex(safeContents));
}

INSTANTIATE_TEST_SUITE_P(Variants, PfxOpenSslPeer, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<TVariant>& instance) { return std::string(instance.param.name); });

// An ID store as Kelvane writes it, read by the OpenSSL library: its EncryptedData
// decrypts with PKCS12_pbe_crypt to our AuthenticatedSafe, whose keyBags hold the RC2
// keys and the two names.
TEST(PfxOpenSslReadsIdStore, KeysAndNames) {
  TBagList ids;
  ids.push_back(pkcs12test::MakeIdBag(dertest::Bytes("0123456789ABCDEF"), "Disk key", 12, "alice"));
  ids.push_back(pkcs12test::MakeIdBag(dertest::Bytes("FEDCBA9876543210"), "Mail", 22, "bob"));
  const Bytes file = pkcs12test::MakeIdStore(ids, u"pw", dertest::Bytes("0102030405060708090A0B0C0D0E0F1011121314"));

  BioPtr bio(BIO_new_mem_buf(file.data(), static_cast<int>(file.size())));
  const Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
  ASSERT_NE(p12, nullptr);
  // The authSafe as OpenSSL decodes it, taken from the PFX by its generic decoder: an
  // EncryptedData of Data content.
  const unsigned char* p = file.data();
  STACK_OF(ASN1_TYPE)* pfx = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(file.size()));
  ASSERT_NE(pfx, nullptr);
  ASSERT_EQ(sk_ASN1_TYPE_num(pfx), 2);  // version and authSafe, no MacData
  const ASN1_STRING* contentInfo = sk_ASN1_TYPE_value(pfx, 1)->value.sequence;
  p = ASN1_STRING_get0_data(contentInfo);
  ossltest::OsslPtr<PKCS7, PKCS7_free> p7(d2i_PKCS7(nullptr, &p, ASN1_STRING_length(contentInfo)));
  sk_ASN1_TYPE_pop_free(pfx, ASN1_TYPE_free);
  ASSERT_NE(p7, nullptr);
  ASSERT_TRUE(PKCS7_type_is_encrypted(p7.get()));
  const PKCS7_ENC_CONTENT* encrypted = p7->d.encrypted->enc_data;
  EXPECT_EQ(OBJ_obj2nid(encrypted->content_type), NID_pkcs7_data);
  const Bytes authSafe = OpenSslDecrypt(encrypted->algorithm, OctetBytes(encrypted->enc_data));
  TctData data;
  ASSERT_TRUE(pkcs12test::DecodeAll(data, authSafe));

  p = authSafe.data();
  STACK_OF(PKCS7)* safes = reinterpret_cast<STACK_OF(PKCS7)*>(
      ASN1_item_d2i(nullptr, &p, static_cast<long>(authSafe.size()), ASN1_ITEM_rptr(PKCS12_AUTHSAFES)));
  ASSERT_NE(safes, nullptr);
  ASSERT_EQ(sk_PKCS7_num(safes), 1);
  STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(sk_PKCS7_value(safes, 0));
  ASSERT_NE(bags, nullptr);
  ASSERT_EQ(sk_PKCS12_SAFEBAG_num(bags), 2);
  const char* const keys[] = {"0123456789ABCDEF", "FEDCBA9876543210"};
  const char* const descriptions[] = {"Disk key", "Mail"};
  const int descriptionTypes[] = {V_ASN1_UTF8STRING, V_ASN1_IA5STRING};
  const char* const names[] = {"alice", "bob"};
  for (int i = 0; i < 2; ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    ASSERT_EQ(PKCS12_SAFEBAG_get_nid(bag), NID_keyBag);
    const ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* key = nullptr;
    int keyLen = 0;
    const X509_ALGOR* identifier = nullptr;
    ASSERT_EQ(PKCS8_pkey_get0(&algorithm, &key, &keyLen, &identifier, PKCS12_SAFEBAG_get0_p8inf(bag)), 1);
    EXPECT_EQ(OBJ_obj2nid(algorithm), NID_rc2_cbc);
    EXPECT_EQ(Hex(key, static_cast<size_t>(keyLen)), keys[i]);
    const ASN1_TYPE* description = PKCS12_SAFEBAG_get0_attr(bag, NID_friendlyName);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->type, descriptionTypes[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(description->value.asn1_string)),
                          ASN1_STRING_length(description->value.asn1_string)),
              descriptions[i]);
    const ASN1_TYPE* name = PKCS12_SAFEBAG_get0_attr(bag, NID_commonName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->type, V_ASN1_PRINTABLESTRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->value.asn1_string)),
                          ASN1_STRING_length(name->value.asn1_string)),
              names[i]);
  }
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  sk_PKCS7_pop_free(safes, PKCS7_free);
}

}  // namespace
