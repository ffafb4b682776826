// GOST identifiers against OpenSSL's GOST engine (Debian's libengine-gost-openssl) as
// an outside peer: certificates with GOST R 34.10-2001 keys of each CryptoPro
// parameter set, signed with GOST R 34.11-94, read their signature and key
// identifiers as the engine wrote them, agree with what OpenSSL reads, and write them
// back byte for byte.
#include "pki/GenericEncoders.h"
#include "pki/GostAlgorithms.h"
#include "pki/OidTable.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/OpenSslTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;
using ossltest::OpenSslSucceeds;
using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;

// Joins the arcs of the table entry with dots. This gives the same numeric form that ObjText gets
// from OpenSSL, so the two strings can be compared directly. An entry with no arcs gives an empty
// string.
std::string TableOid(uint16_t index) {
  std::string text;
  for (uint32_t arc : OidTableEntry(index)) text += (text.empty() ? "" : ".") + std::to_string(arc);
  return text;
}

// With no_name set to 1, OBJ_obj2txt always writes the dotted numeric form and never a short or
// long name. A longer OID is cut off at the size of the buffer.
std::string ObjText(const ASN1_OBJECT* obj) {
  char buf[128];
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// Round trip of one identifier: OpenSSL writes its X509_ALGOR as DER, our reader parses it, and
// the element must be used up exactly and re-encode to the same bytes. A failed read is recorded
// and gives null, so the caller's ASSERT stops that parameter set.
std::unique_ptr<TsmAlgorithm> ReadBack(const X509_ALGOR* alg) {
  const Bytes der = ossltest::I2d(i2d_X509_ALGOR, alg);
  int32_t pos = 0;
  std::unique_ptr<TsmAlgorithm> algorithm = ReadAlgorithmIdentifier(der.data(), static_cast<int32_t>(der.size()), pos);
  EXPECT_NE(algorithm, nullptr) << Hex(der);
  if (algorithm == nullptr) return nullptr;
  EXPECT_EQ(pos, static_cast<int32_t>(der.size()));
  EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(der));
  return algorithm;
}

TEST(GostOpenSslPeer, Gost2001CertificatesReadAndWriteBack) {
  TempDir dir;
  // Without the engine there is no peer: the set-up script installs it.
  if (!OpenSslSucceeds({"engine", "gost"}, dir / "log")) GTEST_SKIP() << "the GOST engine is not installed";
  // Each parameter set reuses the same k.pem, c.der and log in one directory, overwriting the
  // previous round's files.
  for (const std::string paramset : {"A", "B", "C", "XA", "XB"}) {
    SCOPED_TRACE(paramset);
    // The engine generates the key for this parameter set. The log is shown only if the command
    // fails.
    ASSERT_TRUE(OpenSslSucceeds({"genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt",
                                 "paramset:" + paramset, "-out", dir / "k.pem"},
                                dir / "log"))
        << testsupport::ReadFile(dir / "log");
    // A self-signed certificate over that key, with GOST R 34.11-94 as the digest, written as DER
    // so the bytes can be read exactly as the engine wrote them.
    ASSERT_TRUE(OpenSslSucceeds({"req", "-engine", "gost", "-x509", "-nodes", "-subj", "/CN=gost", "-key",
                                 dir / "k.pem", "-md_gost94", "-outform", "DER", "-out", dir / "c.der"},
                                dir / "log"))
        << testsupport::ReadFile(dir / "log");
    const std::string raw = testsupport::ReadFile(dir / "c.der");
    const Bytes der(raw.begin(), raw.end());
    const unsigned char* p = der.data();
    // d2i_X509 moves p forward. The OsslPtr owns the certificate and frees it with X509_free.
    ossltest::OsslPtr<X509, X509_free> x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_NE(x509, nullptr);

    const X509_ALGOR* sigAlg = nullptr;
    // The signature algorithm comes back as a pointer into the certificate. It lives only as long
    // as x509 and must not be freed.
    X509_get0_signature(nullptr, &sigAlg, x509.get());
    std::unique_ptr<TsmAlgorithm> signature = ReadBack(sigAlg);
    ASSERT_NE(signature, nullptr);
    auto* gost = dynamic_cast<TaGostR341194_GostR34102001*>(signature.get());
    ASSERT_NE(gost, nullptr);
    EXPECT_TRUE(gost->NullRead);
    // Class descriptors are single objects, so comparing their addresses checks the exact key
    // class.
    EXPECT_EQ(&gost->KeyClass(), &TaGostR34102001::Class);
    // With no key set and arbitrary bytes as both message and signature, Verify must answer false.
    EXPECT_FALSE(gost->Verify(der.data(), 16, der.data(), 16));

    X509_ALGOR* keyAlg = nullptr;
    // The key's AlgorithmIdentifier is also borrowed from the certificate. The call returns 1 on
    // success.
    ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &keyAlg, X509_get_X509_PUBKEY(x509.get())), 1);
    std::unique_ptr<TsmAlgorithm> keyObject = ReadBack(keyAlg);
    ASSERT_NE(keyObject, nullptr);
    auto* key = dynamic_cast<TaGostR34102001*>(keyObject.get());
    ASSERT_NE(key, nullptr);
    // The key parameters must be read as parameter-set OIDs, not in some other form.
    EXPECT_EQ(key->ParamsKind, TaGostR34102001::kParamSets);
    // OpenSSL's reading of the parameter sets: SEQUENCE { OID, OID [, OID] }.
    int ptype = 0;
    const void* pval = nullptr;
    // For a SEQUENCE parameter OpenSSL hands back an ASN1_STRING that holds the whole encoding,
    // tag and length included.
    X509_ALGOR_get0(nullptr, &ptype, &pval, keyAlg);
    ASSERT_EQ(ptype, V_ASN1_SEQUENCE);
    const auto* params = static_cast<const ASN1_STRING*>(pval);
    // Skipping two bytes steps over the SEQUENCE tag and a one-byte length. That holds while the
    // content stays under 128 bytes, as two or three OIDs do.
    const unsigned char* q = params->data + 2;
    // Reading the first OID moves q to the second one.
    ossltest::OsslPtr<ASN1_OBJECT, ASN1_OBJECT_free> first(d2i_ASN1_OBJECT(nullptr, &q, params->length - 2));
    ASSERT_NE(first, nullptr);
    ossltest::OsslPtr<ASN1_OBJECT, ASN1_OBJECT_free> second(
        d2i_ASN1_OBJECT(nullptr, &q, params->length - static_cast<long>(q - params->data)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TableOid(key->PublicKeyParamSet), ObjText(first.get()));
    EXPECT_EQ(TableOid(key->DigestParamSet), ObjText(second.get()));
  }
}

}  // namespace
