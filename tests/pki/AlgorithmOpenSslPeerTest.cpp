// Algorithm identifiers and content types against OpenSSL as an outside peer. The
// openssl command makes certificates with RSA, EC and DSA keys and each digest, an EC
// key in PKCS#8, a DigestedData, a timestamp token and CMS messages for an EC
// recipient; every identifier and structure must read, agree with what the OpenSSL
// library reads from it, and write back byte for byte. The X9.63 derivation and the
// ECC-CMS-SharedInfo must give OpenSSL's bytes.
#include "pki/GenericEncoders.h"
#include "pki/KeyAgreement.h"
#include "pki/OidTable.h"
#include "pki/OtherContentTypes.h"
#include "pki/PrivateKeyInfo.h"
#include "pki/PublicKeyAlgorithms.h"
#include "pki/SignatureAlgorithm.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/OpenSslTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;
using testsupport::TempDir;
using ossltest::OpenSslSucceeds;

using Bytes = std::vector<uint8_t>;
using X509Ptr = ossltest::OsslPtr<X509, X509_free>;
using CmsPtr = ossltest::OsslPtr<CMS_ContentInfo, CMS_ContentInfo_free>;
using Pkcs7Ptr = ossltest::OsslPtr<PKCS7, PKCS7_free>;
using TstPtr = ossltest::OsslPtr<TS_TST_INFO, TS_TST_INFO_free>;

// Reads the whole file as text and copies its bytes into a vector, so the same DER can be handed
// both to the pki readers and to OpenSSL's d2i functions.
Bytes FileBytes(const std::string& path) {
  const std::string raw = testsupport::ReadFile(path);
  return {raw.begin(), raw.end()};
}

// The last argument 1 makes OpenSSL write the dotted numeric form, never a short name, so the
// result can be compared with the text TableOid builds.
std::string ObjText(const ASN1_OBJECT* obj) {
  char buf[128];
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// Gives the identifier as OpenSSL encodes it again from its own parsed structure, not the bytes
// the certificate or message happened to carry.
Bytes AlgorDer(const X509_ALGOR* alg) { return ossltest::I2d(i2d_X509_ALGOR, alg); }

// Joins the table entry's arcs with dots, and skips the dot only while the text is still empty:
// arcs 1, 3, 132, 0, 34 give "1.3.132.0.34". An entry with no arcs gives the empty string, which
// the policy check near the end relies on.
std::string TableOid(uint16_t index) {
  const auto arcs = OidTableEntry(index);
  std::string text;
  for (uint32_t arc : arcs) text += (text.empty() ? "" : ".") + std::to_string(arc);
  return text;
}

// Reads the AlgorithmIdentifier whole and answers the object; it must write back the
// same bytes and name the OID OpenSSL names.
std::unique_ptr<TsmAlgorithm> ReadBack(const X509_ALGOR* alg, const char* what) {
  // The bytes come from OpenSSL's encoding of the identifier, so reading them and writing them
  // back is checked against OpenSSL's view of the structure.
  const Bytes der = AlgorDer(alg);
  int32_t pos = 0;
  // The reader advances pos past what it consumed; pos starts at 0 because der holds only this one
  // identifier.
  std::unique_ptr<TsmAlgorithm> algorithm =
      ReadAlgorithmIdentifier(der.data(), static_cast<int32_t>(der.size()), pos);
  EXPECT_NE(algorithm, nullptr) << what << " " << Hex(der);
  // EXPECT rather than ASSERT is used above, because gtest's ASSERT cannot return a value, so this
  // return stops the null object from being used below.
  if (algorithm == nullptr) return nullptr;
  // Every byte must be consumed: if trailing parameters were left unread, pos would stop short of
  // the size.
  EXPECT_EQ(pos, static_cast<int32_t>(der.size())) << what;
  EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(der)) << what;
  // The OID as OpenSSL parsed it; the object's table index must name the same arcs.
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  EXPECT_EQ(TableOid(algorithm->OidIndex()), ObjText(obj)) << what;
  return algorithm;
}

TEST(AlgorithmOpenSslPeer, CertificateSignatureAndKeyAlgorithmsReadAndWriteBack) {
  TempDir dir;
  // The classes are referred to, not copied, so the checks below can compare the addresses of the
  // class objects.
  struct Case {
    std::vector<std::string> KeyArgs;
    std::string Digest;
    const TClass& Signature;
    const TClass& Key;
  };
  const Case cases[] = {
      {{"rsa:1024"}, "sha1", Tasha1RSA::Class, TaRSA::Class},
      {{"rsa:1024"}, "md5", Tamd5RSA::Class, TaRSA::Class},
      {{"rsa:1024"}, "sha224", Tasha224RSA::Class, TaRSA::Class},
      {{"rsa:1024"}, "sha256", Tasha256RSA::Class, TaRSA::Class},
      {{"rsa:1024"}, "sha384", Tasha384RSA::Class, TaRSA::Class},
      {{"rsa:1024"}, "sha512", Tasha512RSA::Class, TaRSA::Class},
      {{"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"}, "sha1", Tasha1ECDSA::Class, TCerticomEllipticCurve::Class},
      {{"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"}, "sha224", Tasha224ECDSA::Class,
       TCerticomEllipticCurve::Class},
      {{"ec", "-pkeyopt", "ec_paramgen_curve:secp384r1"}, "sha256", Tasha256ECDSA::Class,
       TCerticomEllipticCurve::Class},
      {{"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"}, "sha384", Tasha384ECDSA::Class,
       TCerticomEllipticCurve::Class},
      {{"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-pkeyopt", "ec_param_enc:explicit"}, "sha512",
       Tasha512ECDSA::Class, TCerticomEllipticCurve::Class},
      {{"dsa", "-pkeyopt", "dsa_paramgen_bits:1024"}, "sha1", TaDSAwithSHA1::Class, TaDSA::Class},
      {{"dsa", "-pkeyopt", "dsa_paramgen_bits:1024"}, "sha224", TaDSAwithSHA224::Class, TaDSA::Class},
      {{"dsa", "-pkeyopt", "dsa_paramgen_bits:1024"}, "sha256", TaDSAwithSHA256::Class, TaDSA::Class},
  };
  // n numbers each case's certificate and key files so that no case reads another's output.
  int n = 0;
  for (const Case& c : cases) {
    const std::string cert = dir / ("c" + std::to_string(n) + ".der");
    const std::string key = dir / ("k" + std::to_string(n++) + ".pem");
    // "-newkey" is last so the RSA branch can append its size spec directly; the other branch
    // removes it again.
    std::vector<std::string> args = {"req", "-x509", "-nodes", "-subj", "/CN=peer", "-days", "1", "-newkey"};
    if (c.KeyArgs[0].starts_with("rsa")) {
      args.push_back(c.KeyArgs[0]);
    } else {
      // The key first: req takes named parameters only from a key file.
      std::vector<std::string> gen = {"genpkey", "-algorithm", c.KeyArgs[0]};
      gen.insert(gen.end(), c.KeyArgs.begin() + 1, c.KeyArgs.end());
      // DSA keys come from a parameter file made first, so the pkeyopt from the case is dropped
      // here and replaced wholesale by -paramfile.
      if (c.KeyArgs[0] == "dsa") {
        std::vector<std::string> param = {"genpkey", "-genparam", "-algorithm", "dsa", "-pkeyopt",
                                          "dsa_paramgen_bits:1024", "-out", dir / "dsa.param"};
        ASSERT_TRUE(OpenSslSucceeds(param, dir / "log"));
        gen = {"genpkey", "-paramfile", dir / "dsa.param"};
      }
      gen.insert(gen.end(), {"-out", key});
      ASSERT_TRUE(OpenSslSucceeds(gen, dir / "log")) << testsupport::ReadFile(dir / "log");
      // Drops "-newkey" and hands req the key file made above instead.
      args.pop_back();
      args.insert(args.end(), {"-key", key});
    }
    // -keyout writes to a separate file so the key generated above is not overwritten; the digest
    // becomes a flag such as "-sha256".
    args.insert(args.end(), {"-keyout", key + ".out", "-" + c.Digest, "-outform", "DER", "-out", cert});
    ASSERT_TRUE(OpenSslSucceeds(args, dir / "log")) << testsupport::ReadFile(dir / "log");
    const Bytes der = FileBytes(cert);
    const unsigned char* p = der.data();
    // OpenSSL parses the certificate itself; the identifiers below are taken from its structures
    // and fed to ReadBack.
    X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_NE(x509, nullptr);

    const X509_ALGOR* sigAlg = nullptr;
    // Only the outer signature algorithm is fetched; the certificate value pointer is not needed
    // and is passed as null.
    X509_get0_signature(nullptr, &sigAlg, x509.get());
    std::unique_ptr<TsmAlgorithm> signature = ReadBack(sigAlg, c.Digest.c_str());
    ASSERT_NE(signature, nullptr);
    // The class is identified by the address of its Class object, so a wrong digest or key family
    // shows up as a different address.
    EXPECT_EQ(&signature->ClassType(), &c.Signature) << c.Digest;
    auto* sig = dynamic_cast<TSignatureAlgorithmPrimitive*>(signature.get());
    ASSERT_NE(sig, nullptr);
    // The signature algorithm must name the key algorithm it pairs with, which must be the same
    // class the certificate's key reads as.
    EXPECT_EQ(&sig->KeyClass(), &c.Key);
    // Nothing here signs: a signature that cannot be made is a failure, never an
    // empty success.
    foundation::TSecureBytes out;
    // Selecting sign mode succeeds even though no key was ever set; only Process and Verify must
    // fail. The first ten bytes of the certificate serve only as input.
    EXPECT_TRUE(sig->SelectMode(amSign));
    EXPECT_FALSE(sig->Process(der.data(), 10, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(sig->Verify(der.data(), 10, der.data(), 10));

    X509_ALGOR* keyAlg = nullptr;
    // Returns 1 when it fills in the SubjectPublicKeyInfo's algorithm; the pointer stays owned by
    // the certificate and is not freed here.
    ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &keyAlg, X509_get_X509_PUBKEY(x509.get())), 1);
    std::unique_ptr<TsmAlgorithm> keyObject = ReadBack(keyAlg, c.KeyArgs[0].c_str());
    ASSERT_NE(keyObject, nullptr);
    EXPECT_EQ(&keyObject->ClassType(), &c.Key);
  }
}

TEST(AlgorithmOpenSslPeer, EcPrivateKeyInPkcs8ReadsAndWritesBack) {
  TempDir dir;
  for (const char* curve : {"prime256v1", "secp384r1"}) {
    // ecparam writes the key in the traditional EC form; the two steps below turn it into
    // unencrypted PKCS#8 DER.
    ASSERT_TRUE(OpenSslSucceeds({"ecparam", "-name", curve, "-genkey", "-noout", "-out", dir / "ec.pem"}, dir / "log"));
    // openssl ec | openssl pkcs8 -topk8 -nocrypt, by way of a file.
    ASSERT_TRUE(OpenSslSucceeds({"ec", "-in", dir / "ec.pem", "-out", dir / "ec2.pem"}, dir / "log"));
    ASSERT_TRUE(OpenSslSucceeds({"pkcs8", "-topk8", "-nocrypt", "-in", dir / "ec2.pem", "-outform", "DER", "-out",
                                 dir / "p8.der"},
                                dir / "log"));
    const Bytes der = FileBytes(dir / "p8.der");
    TPrivateKeyInfo info;
    // DecodeWholeBlob must consume every byte of the PKCS#8 structure for this to pass.
    ASSERT_TRUE(DecodeWholeBlob(info, der.data(), static_cast<int32_t>(der.size()))) << curve;
    ASSERT_NE(info.Algorithm, nullptr);
    auto* ec = dynamic_cast<TCerticomEllipticCurve*>(info.Algorithm.get());
    ASSERT_NE(ec, nullptr);
    // The curve comes from the algorithm parameters: prime256v1 is named 1.2.840.10045.3.1.7 and
    // secp384r1 is named 1.3.132.0.34.
    EXPECT_EQ(TableOid(ec->CurveOid), std::string(curve) == "prime256v1" ? "1.2.840.10045.3.1.7" : "1.3.132.0.34");
    EXPECT_EQ(Hex(info.Encode()), Hex(der)) << curve;

    // The public key as OpenSSL writes it (openssl pkey -pubout): its AlgorithmIdentifier.
    ASSERT_TRUE(OpenSslSucceeds({"pkey", "-in", dir / "ec2.pem", "-pubout", "-outform", "DER", "-out", dir / "pub.der"},
                                dir / "log"));
    const Bytes pub = FileBytes(dir / "pub.der");
    const unsigned char* p = pub.data();
    // The public key's SubjectPublicKeyInfo, whose identifier carries the named curve as its
    // parameter.
    ossltest::OsslPtr<X509_PUBKEY, X509_PUBKEY_free> spki(d2i_X509_PUBKEY(nullptr, &p, static_cast<long>(pub.size())));
    ASSERT_NE(spki, nullptr);
    X509_ALGOR* alg = nullptr;
    ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, spki.get()), 1);
    EXPECT_NE(ReadBack(alg, curve), nullptr);
  }
}

TEST(AlgorithmOpenSslPeer, X963DerivationMatchesOpenSslKdf) {
  TempDir dir;
  // Both strings are hex text; OpenSSL gets them through hexsecret and hexinfo, and dertest::Bytes
  // turns the same text into bytes for this side, so both derive from identical input.
  const std::string secret = "9668464e976a41113a778118092a3d3b705de7692fb5e1f7";
  const std::string info = "3031300d06096086480165030401050500a220041e0000008000";
  // SHA-1 yields 20 bytes a block: 16 and 24 end inside a block or just past one, 20 is exactly
  // one, and 41 needs three blocks (20 + 20 + 1) with the last cut to one byte.
  for (const int keylen : {16, 24, 20, 41}) {
    // The empty string stands for no SharedInfo at all, which drops the hexinfo option and passes
    // a null pointer below.
    for (const std::string& shared : {info, std::string()}) {
      std::vector<std::string> args = {"kdf", "-keylen", std::to_string(keylen), "-kdfopt", "digest:SHA1",
                                       "-kdfopt", "hexsecret:" + secret, "-binary", "-out", dir / "kek"};
      // end() - 3 points at "-binary", so the info option lands among the other options, before
      // the output arguments.
      if (!shared.empty()) args.insert(args.end() - 3, {"-kdfopt", "hexinfo:" + shared});
      // The KDF name goes last, after every option.
      args.push_back("X963KDF");
      ASSERT_TRUE(OpenSslSucceeds(args, dir / "log")) << testsupport::ReadFile(dir / "log");
      const Bytes expected = FileBytes(dir / "kek");
      const Bytes z = dertest::Bytes(secret), si = dertest::Bytes(shared);
      foundation::TSecureBytes out;
      ASSERT_TRUE(X963DeriveKey(TaSHA1::Class, z.data(), static_cast<int32_t>(z.size()), keylen, out,
                                si.empty() ? nullptr : si.data(), static_cast<int32_t>(si.size())));
      EXPECT_EQ(Hex(out), Hex(expected)) << keylen;
    }
  }
}

TEST(AlgorithmOpenSslPeer, EcdhKeyAgreementIdentifiersAndSharedInfoMatchOpenSsl) {
  TempDir dir;
  // A self-signed certificate with a P-256 key to serve as the single key-agreement recipient.
  ASSERT_TRUE(OpenSslSucceeds({"req", "-x509", "-nodes", "-subj", "/CN=ec", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-keyout", dir / "k.pem", "-out", dir / "c.pem"},
                              dir / "log"));
  testsupport::WriteFile(dir / "msg", "content for the recipient");
  struct Case {
    std::string Wrap;
    const TClass& WrapClass;
  };
  const Case cases[] = {{"des3-wrap", TaCMS3DESwrap::Class}, {"aes128-wrap", TaAes128Wrap::Class},
                        {"aes256-wrap", TaAes256Wrap::Class}};
  for (const Case& c : cases) {
    // ecdh_kdf_md:sha1 picks the SHA-1 derivation, so the agreement identifier is the one expected
    // to read as TDhSinglePassStdDHSha1Kdf.
    ASSERT_TRUE(OpenSslSucceeds({"cms", "-encrypt", "-in", dir / "msg", "-recip", dir / "c.pem", "-wrap", c.Wrap,
                                 "-keyopt", "ecdh_kdf_md:sha1", "-outform", "DER", "-out", dir / "m.der"},
                                dir / "log"))
        << testsupport::ReadFile(dir / "log");
    const Bytes der = FileBytes(dir / "m.der");
    const unsigned char* p = der.data();
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_NE(cms, nullptr);
    // OpenSSL made exactly one recipient from the one certificate; it must be key agreement, not
    // key transport.
    CMS_RecipientInfo* ri = sk_CMS_RecipientInfo_value(CMS_get0_RecipientInfos(cms.get()), 0);
    ASSERT_EQ(CMS_RecipientInfo_type(ri), CMS_RECIPINFO_AGREE);
    X509_ALGOR* alg = nullptr;
    ASN1_OCTET_STRING* ukm = nullptr;
    // alg is the keyEncryptionAlgorithm of the KeyAgreeRecipientInfo; ukm stays null if the
    // message carries none.
    ASSERT_EQ(CMS_RecipientInfo_kari_get0_alg(ri, &alg, &ukm), 1);
    std::unique_ptr<TsmAlgorithm> agreement = ReadBack(alg, c.Wrap.c_str());
    auto* kdf = dynamic_cast<TDhSinglePassStdDHSha1Kdf*>(agreement.get());
    ASSERT_NE(kdf, nullptr) << c.Wrap;
    ASSERT_NE(kdf->KeyWrapAlgorithm, nullptr);
    EXPECT_EQ(&kdf->KeyWrapAlgorithm->ClassType(), &c.WrapClass);

    // The SharedInfo OpenSSL derives the KEK from, made from the same wrap identifier.
    const ASN1_OBJECT* obj = nullptr;
    const void* param = nullptr;
    int ptype = 0;
    // The agreement identifier's parameter is the wrap AlgorithmIdentifier, a SEQUENCE; copying it
    // into an ASN1_TYPE gives its encoding, which d2i_X509_ALGOR parses again.
    X509_ALGOR_get0(&obj, &ptype, &param, alg);
    ASN1_TYPE* type = ASN1_TYPE_new();
    ASN1_TYPE_set1(type, ptype, param);
    const unsigned char* q = type->value.sequence->data;
    ossltest::OsslPtr<X509_ALGOR, X509_ALGOR_free> kekAlg(d2i_X509_ALGOR(nullptr, &q, type->value.sequence->length));
    // The ASN1_TYPE can be freed at once because kekAlg holds its own parsed copy.
    ASN1_TYPE_free(type);
    ASSERT_NE(kekAlg, nullptr);
    // OpenSSL's encoder takes the key length in bytes, so the wrap object's KekLength must give
    // the same figure for the two encodings to match.
    const int keylen = kdf->KeyWrapAlgorithm->KekLength();
    unsigned char* shared = nullptr;
    // OpenSSL allocates the output; it is copied into expected before OPENSSL_free releases it.
    const int sharedLen = CMS_SharedInfo_encode(&shared, kekAlg.get(), ukm, keylen);
    ASSERT_GT(sharedLen, 0);
    const Bytes expected(shared, shared + sharedLen);
    OPENSSL_free(shared);
    // This encoder takes no key length and gets it from the wrap object; a missing ukm is passed
    // as null with length 0.
    const TDerBlob mine = EncodeEccCmsSharedInfo(*kdf->KeyWrapAlgorithm, ukm ? ukm->data : nullptr,
                                                 ukm ? ukm->length : 0);
    EXPECT_EQ(Hex(mine), Hex(expected)) << c.Wrap;

    // A new wrap object writes the identifier as OpenSSL does.
    std::unique_ptr<TKeyWrapAlgorithm> fresh = CreateObjectAs<TKeyWrapAlgorithm>(c.WrapClass);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*fresh)), Hex(AlgorDer(kekAlg.get()))) << c.Wrap;
  }
}

TEST(AlgorithmOpenSslPeer, DigestedDataFromOpenSslReadsOpensAndWritesBack) {
  TempDir dir;
  testsupport::WriteFile(dir / "msg", "digested content");
  for (const char* md : {"sha1", "sha256"}) {
    ASSERT_TRUE(OpenSslSucceeds({"cms", "-digest_create", "-md", md, "-in", dir / "msg", "-outform", "DER", "-out",
                                 dir / "d.der"},
                                dir / "log"))
        << testsupport::ReadFile(dir / "log");
    const Bytes der = FileBytes(dir / "d.der");
    int32_t pos = 0;
    // ReadContentInfo picks the content class from the content type OID and returns null for types
    // it does not read.
    std::unique_ptr<TctPrimitive> content = ReadContentInfo(der.data(), static_cast<int32_t>(der.size()), pos);
    ASSERT_NE(content, nullptr) << md;
    auto* digested = dynamic_cast<TctDigestedData*>(content.get());
    ASSERT_NE(digested, nullptr);
    // Version 0 is the value for DigestedData whose encapsulated content is plain data.
    EXPECT_EQ(digested->Version, 0);
    // "digested content" has 16 characters, so the encapsulated data must be exactly the message.
    EXPECT_EQ(digested->Content.size(), 16u);
    EXPECT_EQ(digested->Content.size(), 16u);
    // SHA-1 digests are 20 bytes and SHA-256 digests 32, so the size also selects the hash below.
    Bytes digest(std::string(md) == "sha1" ? 20 : 32);
    const std::string msg = "digested content";
    if (digest.size() == 20)
      SHA1(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), digest.data());
    else
      SHA256(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), digest.data());
    // The digest OpenSSL stored must match one computed here over the same message.
    EXPECT_EQ(Hex(digested->Digest), Hex(digest));
    EXPECT_EQ(Hex(EncodeContentInfo(*digested)), Hex(der)) << md;
    // Open parses the encapsulated content into Inner, which must be plain data holding the
    // message.
    ASSERT_TRUE(digested->Open());
    auto* inner = dynamic_cast<TctData*>(digested->Inner.get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(std::string(inner->Data.data(), inner->Data.data() + inner->Data.size()), msg);
  }
}

TEST(AlgorithmOpenSslPeer, TimestampTokenTstInfoReadsAsOpenSslReadsIt) {
  TempDir dir;
  // OpenSSL's time-stamp responder takes only a signer certificate with a critical timeStamping
  // extended key usage.
  ASSERT_TRUE(OpenSslSucceeds({"req", "-x509", "-nodes", "-subj", "/CN=tsa", "-newkey", "rsa:1024", "-keyout",
                               dir / "tsa.key", "-out", dir / "tsa.pem", "-addext",
                               "extendedKeyUsage=critical,timeStamping"},
                              dir / "log"))
      << testsupport::ReadFile(dir / "log");
  testsupport::WriteFile(dir / "serial", "0A\n");
  // The tsa section points at section t, whose accuracy, ordering, tsa_name and policy values are
  // the ones the checks below expect to find in the TSTInfo.
  testsupport::WriteFile(dir / "ts.cnf", "[tsa]\ndefault_tsa=t\n[t]\nserial=" + (dir / "serial") +
                                             "\nsigner_cert=" + (dir / "tsa.pem") + "\nsigner_key=" +
                                             (dir / "tsa.key") +
                                             "\nsigner_digest=sha256\ndefault_policy=1.2.3.4.1\n"
                                             "digests=sha256\naccuracy=secs:1,millisecs:500,microsecs:100\n"
                                             "ordering=yes\ntsa_name=yes\ness_cert_id_chain=no\n");
  testsupport::WriteFile(dir / "data", "timestamped");
  // openssl ts -query adds a nonce unless told not to, which is why the TSTInfo below must carry
  // one.
  ASSERT_TRUE(OpenSslSucceeds({"ts", "-query", "-data", dir / "data", "-sha256", "-out", dir / "q.tsq"}, dir / "log"));
  // -token_out writes only the token, a ContentInfo, instead of the whole response.
  ASSERT_TRUE(OpenSslSucceeds({"ts", "-reply", "-queryfile", dir / "q.tsq", "-config", dir / "ts.cnf", "-token_out",
                               "-out", dir / "token.der"},
                              dir / "log"))
      << testsupport::ReadFile(dir / "log");
  const Bytes token = FileBytes(dir / "token.der");
  const unsigned char* p = token.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(token.size())));
  ASSERT_NE(p7, nullptr);
  // Takes the TSTInfo out of the token's signed content; I2d then gives its DER as OpenSSL encodes
  // it.
  TstPtr tst(PKCS7_to_TS_TST_INFO(p7.get()));
  ASSERT_NE(tst, nullptr);
  const Bytes der = ossltest::I2d(i2d_TS_TST_INFO, tst.get());

  // The token itself is a SignedData: recognised by its OID, and not read.
  int32_t pos = 0;
  // SignedData is not a class ReadContentInfo reads, so the whole token must come back null.
  EXPECT_EQ(ReadContentInfo(token.data(), static_cast<int32_t>(token.size()), pos), nullptr);

  TctTSTInfo info;
  ASSERT_TRUE(DecodeWholeBlob(info, der.data(), static_cast<int32_t>(der.size()))) << Hex(der);
  EXPECT_EQ(info.Version, 1);
  // The policy is kept as a table index, and an OID outside the table reads as an index whose arcs
  // give empty text.
  EXPECT_EQ(TableOid(info.Policy), "");  // 1.2.3.4.1 is not in the table
  ASSERT_NE(info.HashAlgorithm, nullptr);
  EXPECT_EQ(&info.HashAlgorithm->ClassType(), &TaSHA256::Class);
  const ASN1_OCTET_STRING* imprint = TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(tst.get()));
  EXPECT_EQ(Hex(info.HashedMessage), Hex(imprint->data, imprint->length));
  const TS_ACCURACY* accuracy = TS_TST_INFO_get_accuracy(tst.get());
  ASSERT_NE(accuracy, nullptr);
  EXPECT_TRUE(info.HasAccuracy);
  // Each accuracy part must equal OpenSSL's; the config set seconds 1, millis 500 and micros 100.
  EXPECT_EQ(info.AccuracySeconds, ASN1_INTEGER_get(TS_ACCURACY_get_seconds(accuracy)));
  EXPECT_EQ(info.AccuracyMillis, ASN1_INTEGER_get(TS_ACCURACY_get_millis(accuracy)));
  EXPECT_EQ(info.AccuracyMicros, ASN1_INTEGER_get(TS_ACCURACY_get_micros(accuracy)));
  EXPECT_EQ(info.AccuracyMillis, 500);
  EXPECT_EQ(info.Ordering, TS_TST_INFO_get_ordering(tst.get()) != 0);
  EXPECT_TRUE(info.Ordering);
  ASSERT_NE(info.SerialNumber, nullptr);
  // Both sides reduce the serial to a machine word before comparing.
  EXPECT_EQ(static_cast<long>(BN_get_word(info.SerialNumber.get())), ASN1_INTEGER_get(TS_TST_INFO_get_serial(tst.get())));
  EXPECT_NE(info.Nonce, nullptr);
  EXPECT_FALSE(info.Tsa.empty());  // tsa_name=yes
  // The decoded TSTInfo must write back exactly the bytes OpenSSL encoded.
  EXPECT_EQ(Hex(info.Encode()), Hex(der));
}

}  // namespace
