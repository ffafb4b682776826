// Extensions and attributes against OpenSSL as an outside peer. The openssl command
// makes a CA (req -x509) and certificates signed by it (ca) with the standard
// extensions, CRLs (ca -gencrl) with number, delta indicator, issuing distribution
// point and revoked entries with reasons, a signed message with a receipt request
// (cms -sign), a time-stamp token (ts) and a PKCS#12 file with the Microsoft bag
// attributes (pkcs12 -export -CSP -LMK). Every extension and attribute value must read
// with the class the OID table registers, write back byte for byte, and agree with
// what the OpenSSL library reads from it.
#include "pki/Attributes.h"
#include "pki/CertExtensions.h"
#include "pki/CertPolicies.h"
#include "pki/CmsReaders.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"
#include "pki/SafeBags.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ExtensionTestSupport.h"
#include "tests/pki/OpenSslTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;

using ossltest::I2d;
using X509Ptr = ossltest::OsslPtr<X509, X509_free>;
using CrlPtr = ossltest::OsslPtr<X509_CRL, X509_CRL_free>;
using BioPtr = ossltest::OsslPtr<BIO, BIO_free_all>;
using CmsPtr = ossltest::OsslPtr<CMS_ContentInfo, CMS_ContentInfo_free>;
using Pkcs12Ptr = ossltest::OsslPtr<PKCS12, PKCS12_free>;

using Bytes = std::vector<uint8_t>;

// With the last argument 1, OBJ_obj2txt writes dotted digits rather than a short name, the form
// CreateRegistered parses and the maps below are keyed by.
std::string ObjText(const ASN1_OBJECT* obj) {
  char buf[128];
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// Copies only the content octets, without tag or length; for an extension that is the DER of the
// extension value itself.
Bytes StringBytes(const ASN1_STRING* s) {
  return {ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s)};
}

// The extension value read by the registered class of its OID, which must also write
// it back byte for byte; null (with a failure) when it does not read.
std::unique_ptr<TX509CertificateExtension> ReadExtension(const X509_EXTENSION* ext) {
  // The OID and extnValue come from OpenSSL's parsed extension, so only the inner value, not the
  // whole Extension SEQUENCE, goes to the registered class.
  const std::string oid = ObjText(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(ext)));
  const Bytes value = StringBytes(X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext)));
  auto extension = exttest::CreateRegistered<TX509CertificateExtension>(oid);
  EXPECT_NE(extension, nullptr) << oid << " has no extension class";
  // DecodeWhole also fails when bytes remain after the value, so trailing data counts as a failure
  // to read.
  if (extension == nullptr || !exttest::DecodeWhole(*extension, value)) {
    ADD_FAILURE() << oid << " does not read: " << Hex(value);
    return nullptr;
  }
  EXPECT_EQ(Hex(extension->Encode()), Hex(value)) << oid;
  // OpenSSL's own reading of the value, written again by the type's i2d.
  const X509V3_EXT_METHOD* method = X509V3_EXT_get(const_cast<X509_EXTENSION*>(ext));
  if (method != nullptr && method->it != nullptr) {
    void* parsed = X509V3_EXT_d2i(const_cast<X509_EXTENSION*>(ext));
    EXPECT_NE(parsed, nullptr) << oid;
    unsigned char* out = nullptr;
    // ASN1_item_i2d allocates out and returns its length, or a negative value on failure; that is
    // clamped to zero so a failed encoding compares as empty hex and fails the expectation.
    const int n = ASN1_item_i2d(static_cast<ASN1_VALUE*>(parsed), &out, ASN1_ITEM_ptr(method->it));
    EXPECT_EQ(Hex(extension->Encode()), Hex(out, static_cast<size_t>(std::max(n, 0)))) << oid;
    OPENSSL_free(out);
    ASN1_item_free(static_cast<ASN1_VALUE*>(parsed), ASN1_ITEM_ptr(method->it));
  }
  return extension;
}

// Every extension of a certificate, by dotted OID.
std::map<std::string, std::unique_ptr<TX509CertificateExtension>> ReadExtensions(const X509* cert) {
  // A duplicate OID overwrites the earlier entry; an extension that fails to read is stored as
  // null, so As later reports it as the wrong class.
  std::map<std::string, std::unique_ptr<TX509CertificateExtension>> read;
  for (int i = 0; i < X509_get_ext_count(cert); ++i) {
    const X509_EXTENSION* ext = X509_get_ext(cert, i);
    read[ObjText(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(ext)))] = ReadExtension(ext);
  }
  return read;
}

// Both a missing OID and a value of another class are recorded as failures and return null, so
// callers wrap their checks in an if and skip them.
template <class T>
const T* As(const std::map<std::string, std::unique_ptr<TX509CertificateExtension>>& Read, const std::string& Oid) {
  const auto it = Read.find(Oid);
  if (it == Read.end()) {
    ADD_FAILURE() << Oid << " missing";
    return nullptr;
  }
  const T* value = dynamic_cast<const T*>(it->second.get());
  EXPECT_NE(value, nullptr) << Oid;
  return value;
}

// An attribute as OpenSSL holds it, read by ReadAttribute. The class's own value
// encoding (not the kept encoding of the whole) must equal OpenSSL's i2d of the value.
std::unique_ptr<TsmIdentifiedAttribute> ReadOsslAttribute(const X509_ATTRIBUTE* attr) {
  // der is OpenSSL's encoding of the whole Attribute, type OID and SET of values; ReadAttribute
  // must consume all of it and EncodeAttribute must reproduce it exactly.
  const Bytes der = I2d(i2d_X509_ATTRIBUTE, attr);
  const std::string oid = ObjText(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attr)));
  int32_t pos = 0;
  std::unique_ptr<TsmIdentifiedAttribute> read;
  if (!ReadAttribute(der.data(), static_cast<int32_t>(der.size()), pos, read)) {
    ADD_FAILURE() << oid << " does not read: " << Hex(der);
    return nullptr;
  }
  EXPECT_EQ(pos, static_cast<int32_t>(der.size())) << oid;
  EXPECT_EQ(Hex(EncodeAttribute(*read)), Hex(der)) << oid;
  Bytes values;
  // With several values the class's encoding must equal all of them concatenated in OpenSSL's
  // order, that is, the SET content without its header.
  for (int i = 0; i < X509_ATTRIBUTE_count(attr); ++i) {
    const Bytes value = I2d(i2d_ASN1_TYPE, X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attr), i));
    values.insert(values.end(), value.begin(), value.end());
  }
  EXPECT_EQ(Hex(read->Encode()), Hex(values)) << oid << " (" << read->ClassType().Name << ")";
  return read;
}

// The files of the suite, made once by the openssl command in a temporary folder.
class ExtensionsOpenSslPeer : public ossltest::OpenSslSuite<ExtensionsOpenSslPeer> {
 protected:
  // Runs once before the suite's tests; the CA database, serial and CRL number files must exist
  // before any ca or ts -reply run, and ext.cnf names them by full path in the suite's folder.
  static void SetUpTestSuite() {
    MakeFolder();
    Write("ca/index.txt", "");
    Write("ca/serial", "10\n");
    Write("ca/crlnumber", "05\n");
    Write("ca/tsaserial", "01\n");
    Write("msg.txt", "A signed message.\n");
    // copy_extensions = none keeps request extensions out, so each certificate, CRL and time-stamp
    // reply takes its extensions only from the section named on its command line.
    Write("ext.cnf",
          "[req]\ndistinguished_name = dn\n[dn]\n"
          "[ca]\ndefault_ca = c\n"
          "[c]\ndatabase = " +
              Path("ca/index.txt") + "\nserial = " + Path("ca/serial") + "\ncrlnumber = " + Path("ca/crlnumber") +
              "\nnew_certs_dir = " + Path("ca") +
              "\ndefault_md = sha256\ndefault_days = 2\ndefault_crl_days = 1\npolicy = any\n"
              "unique_subject = no\ncopy_extensions = none\n"
              "[any]\ncommonName = supplied\n"
              "[v3_ca]\n"
              "basicConstraints = critical, CA:true, pathlen:1\n"
              "keyUsage = critical, keyCertSign, cRLSign\n"
              "subjectKeyIdentifier = hash\n"
              "authorityKeyIdentifier = keyid:always, issuer:always\n"
              "nameConstraints = critical, permitted;DNS:.example.com, permitted;email:example.com,"
              " excluded;IP:192.168.0.0/255.255.0.0, excluded;dirName:nc_dir\n"
              "subjectAltName = DNS:ca.example.com\n"
              "[nc_dir]\nO = Excluded Org\n"
              "[leaf]\n"
              "basicConstraints = CA:false\n"
              "keyUsage = critical, digitalSignature, keyEncipherment, decipherOnly\n"
              "extendedKeyUsage = serverAuth, clientAuth, emailProtection, timeStamping, 1.2.3.4.5\n"
              "subjectKeyIdentifier = hash\n"
              "authorityKeyIdentifier = keyid, issuer\n"
              "subjectAltName = DNS:www.example.com, email:a@example.com, URI:http://example.com/\n"
              "issuerAltName = DNS:ca.example.com, email:ca@example.com\n"
              "certificatePolicies = @policy, 1.2.3.5\n"
              "crlDistributionPoints = dp_full, dp_relative\n"
              "freshestCRL = URI:http://crl.example.com/delta.crl\n"
              "authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, caIssuers;URI:http://ca.example.com/ca.crt,"
              " 1.2.3.6;URI:http://other.example.com/\n"
              "nsCertType = client, email, objsign\n"
              "nsComment = \"A Netscape comment\"\n"
              "nsBaseUrl = http://base.example.com/\n"
              "nsRevocationUrl = revoke.cgi?\n"
              "nsCaRevocationUrl = http://ca.example.com/carevoke.cgi?\n"
              "nsRenewalUrl = renew.cgi?\n"
              "nsCaPolicyUrl = http://ca.example.com/policy.html\n"
              "nsSslServerName = *.example.com\n"
              "[policy]\npolicyIdentifier = 1.2.3.4\nCPS.1 = \"http://cps.example.com/cps\"\n"
              "userNotice.1 = @notice\nuserNotice.2 = @notice_text\n"
              "[notice]\nexplicitText = \"Explicit notice text\"\norganization = \"Notice Org\"\n"
              "noticeNumbers = 1, 2, 300\n"
              "[notice_text]\nexplicitText = \"UTF8:Only text\"\n"
              "[dp_full]\nfullname = URI:http://crl.example.com/ca.crl, URI:ldap://ldap.example.com/\n"
              "reasons = keyCompromise, CACompromise, superseded\nCRLissuer = dirName:crl_issuer\n"
              "[dp_relative]\nrelativename = crl_rdn\n"
              "[crl_issuer]\nCN = CRL Issuer\nO = Org\n"
              "[crl_rdn]\nCN = Partition 1\n"
              "[tsa_ext]\nextendedKeyUsage = critical, timeStamping\n"
              "[crl_ext]\nauthorityKeyIdentifier = keyid:always\n"
              "issuingDistributionPoint = critical, @idp\n"
              "freshestCRL = URI:http://crl.example.com/delta.crl\n"
              "[delta_ext]\nauthorityKeyIdentifier = keyid:always\ndeltaCRL = ASN1:INTEGER:5\n"
              "[idp]\nfullname = URI:http://crl.example.com/ca.crl\nonlysomereasons = keyCompromise\n"
              "[tsa]\ndefault_tsa = tsa1\n"
              "[tsa1]\nserial = " +
              Path("ca/tsaserial") +
              "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
              "ess_cert_id_alg = sha1\naccuracy = secs:1\n");

    // One P-256 key each for the CA, the leaf certificates and the time-stamping certificate.
    for (const char* key : {"ca", "leaf", "tsa"})
      Run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
           Path(std::string(key) + ".key")});
    // The self-signed CA takes the six extensions of v3_ca, the count CaCertificate expects.
    Run({"req", "-x509", "-new", "-key", Path("ca.key"), "-config", Path("ext.cnf"), "-extensions", "v3_ca", "-days",
         "2", "-subj", "/O=Orvisto Test/CN=Extension CA", "-out", Path("ca.pem")});
    // The three leaf-section certificates differ only in subject; each ca run takes the next
    // serial and records the certificate in index.txt, which Revoke and -gencrl read.
    Issue("leaf", "/CN=Leaf", "leaf", "leaf.pem");
    Issue("leaf", "/CN=Held", "leaf", "held.pem");
    Issue("leaf", "/CN=Superseded", "leaf", "superseded.pem");
    Issue("tsa", "/CN=Time Stamping", "tsa_ext", "tsa.pem");
    // The revocations come before the CRLs are made so that ca.crl lists three entries: a key
    // compromise with an invalidity date, a hold with its instruction code, and a superseded one.
    Revoke("leaf.pem", {"-crl_compromise", "20240102030405Z"});
    Revoke("held.pem", {"-crl_hold", "holdInstructionCallIssuer"});
    Revoke("superseded.pem", {"-crl_reason", "superseded"});
    // The full CRL takes crl_ext plus a CRL number; the delta CRL after it takes delta_ext, whose
    // deltaCRL value is the INTEGER 5 checked below.
    Run({"ca", "-batch", "-config", Path("ext.cnf"), "-keyfile", Path("ca.key"), "-cert", Path("ca.pem"), "-gencrl",
         "-crlexts", "crl_ext", "-out", Path("ca.crl")});
    Run({"ca", "-batch", "-config", Path("ext.cnf"), "-keyfile", Path("ca.key"), "-cert", Path("ca.pem"), "-gencrl",
         "-crlexts", "delta_ext", "-out", Path("delta.crl")});

    // The receipt request asks receipts from all recipients and names two addresses for them; DER
    // output lets d2i_CMS_ContentInfo read the file directly.
    Run({"cms", "-sign", "-in", Path("msg.txt"), "-signer", Path("leaf.pem"), "-inkey", Path("leaf.key"),
         "-receipt_request_all", "-receipt_request_to", "a@example.com", "-receipt_request_to", "b@example.com",
         "-outform", "DER", "-out", Path("signed.der")});
    // -cert asks for the signer's certificate in the token, and -token_out writes the bare token,
    // a CMS ContentInfo, instead of the whole reply.
    Run({"ts", "-query", "-data", Path("msg.txt"), "-sha256", "-cert", "-out", Path("request.tsq")});
    Run({"ts", "-reply", "-config", Path("ext.cnf"), "-queryfile", Path("request.tsq"), "-signer", Path("tsa.pem"),
         "-inkey", Path("tsa.key"), "-token_out", "-out", Path("token.der")});
    // No key or certificate encryption, no MAC and an empty password leave every safe readable
    // without a password; -CSP and -LMK add the two extra key bag attributes.
    Run({"pkcs12",         "-export",  "-inkey",   Path("leaf.key"), "-in",
         Path("leaf.pem"), "-name",    "Leaf key", "-CSP",           "Microsoft Enhanced Cryptographic Provider v1.0",
         "-LMK",           "-keypbe",  "NONE",     "-certpbe",       "NONE",
         "-nomac",         "-passout", "pass:",    "-out",           Path("csp.p12")});
  }

  // A certificate of Key for Subject, signed by the CA with the extension section.
  static void Issue(const std::string& key, const std::string& subject, const std::string& section,
                    const std::string& out) {
    // The request's extensions are ignored by the configuration, so -extensions with -extfile
    // decides the certificate's extensions; -notext leaves only the PEM in the output.
    Run({"req", "-new", "-key", Path(key + ".key"), "-config", Path("ext.cnf"), "-subj", subject, "-out",
         Path(out + ".csr")});
    Run({"ca", "-batch", "-config", Path("ext.cnf"), "-keyfile", Path("ca.key"), "-cert", Path("ca.pem"), "-in",
         Path(out + ".csr"), "-extensions", section, "-extfile", Path("ext.cnf"), "-notext", "-out", Path(out)});
  }

  // The reason options go after -revoke, so each call passes the openssl flags of one revocation
  // reason.
  static void Revoke(const std::string& cert, const std::vector<std::string>& reason) {
    std::vector<std::string> args = {"ca",           "-batch", "-config",      Path("ext.cnf"), "-keyfile",
                                     Path("ca.key"), "-cert",  Path("ca.pem"), "-revoke",       Path(cert)};
    args.insert(args.end(), reason.begin(), reason.end());
    Run(args);
  }

  // Null when the file cannot be opened or holds no PEM certificate; tests assert on it before
  // use.
  static X509Ptr Certificate(const std::string& name) {
    BioPtr bio(BIO_new_file(Path(name).c_str(), "r"));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }

  static CrlPtr Crl(const std::string& name) {
    BioPtr bio(BIO_new_file(Path(name).c_str(), "r"));
    return CrlPtr(bio ? PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }

  static Bytes FileBytes(const std::string& name) {
    const std::string raw = testsupport::ReadFile(Path(name));
    return {raw.begin(), raw.end()};
  }
};

TEST_F(ExtensionsOpenSslPeer, CaCertificate) {
  const X509Ptr ca = Certificate("ca.pem");
  ASSERT_NE(ca, nullptr);
  const auto read = ReadExtensions(ca.get());
  EXPECT_EQ(read.size(), 6u);

  if (const auto* basic = As<TceBasicConstraints>(read, "2.5.29.19")) {
    EXPECT_TRUE(basic->CA);
    EXPECT_TRUE(basic->PathLenPresent);
    // pathlen:1 from the configuration; X509_get_pathlen must report the same number.
    EXPECT_EQ(basic->PathLenConstraint, X509_get_pathlen(ca.get()));
  }
  if (const auto* usage = As<TceKeyUsage>(read, "2.5.29.15")) {
    EXPECT_EQ(usage->Mask, X509_get_key_usage(ca.get()));
  }
  if (const auto* keyId = As<TceSubjectKeyIdentifier>(read, "2.5.29.14")) {
    EXPECT_EQ(Hex(keyId->Octets), Hex(StringBytes(X509_get0_subject_key_id(ca.get()))));
  }
  if (const auto* akid = As<TceAuthorityKeyIdentifierNew>(read, "2.5.29.35")) {
    EXPECT_EQ(Hex(akid->KeyId), Hex(StringBytes(X509_get0_authority_key_id(ca.get()))));
    ASSERT_NE(akid->Issuer, nullptr);
    EXPECT_EQ(akid->Issuer->Names.size(), 1u);
    // issuer:always also puts the issuer name and serial in the identifier. substr(4) drops the
    // INTEGER's tag and one-byte length, four hex digits, leaving the content octets SerialNumber
    // holds; with no serial from OpenSSL both sides must be empty.
    EXPECT_EQ(Hex(akid->SerialNumber),
              Hex(StringBytes(X509_get0_authority_serial(ca.get()))).empty()
                  ? ""
                  : Hex(I2d(i2d_ASN1_INTEGER, X509_get0_authority_serial(ca.get()))).substr(4));
  }
  if (const auto* nc = As<TceNameConstraints>(read, "2.5.29.30")) {
    // X509_get_ext_d2i returns a newly allocated structure, freed once the counts are compared.
    NAME_CONSTRAINTS* ossl =
        static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(ca.get(), NID_name_constraints, nullptr, nullptr));
    ASSERT_NE(ossl, nullptr);
    EXPECT_EQ(nc->Permitted.size(), static_cast<size_t>(sk_GENERAL_SUBTREE_num(ossl->permittedSubtrees)));
    EXPECT_EQ(nc->Excluded.size(), static_cast<size_t>(sk_GENERAL_SUBTREE_num(ossl->excludedSubtrees)));
    // Excluded subtrees keep the configuration's order, so entry 1 is the dirName subtree,
    // GeneralName choice 4.
    EXPECT_EQ(nc->Excluded[1]->Base->ChoiceTag(), 4u);
    NAME_CONSTRAINTS_free(ossl);
  }
}

TEST_F(ExtensionsOpenSslPeer, LeafCertificate) {
  const X509Ptr leaf = Certificate("leaf.pem");
  ASSERT_NE(leaf, nullptr);
  const auto read = ReadExtensions(leaf.get());
  EXPECT_EQ(read.size(), static_cast<size_t>(X509_get_ext_count(leaf.get())));
  // The leaf section lists 19 extensions, and every one must have read.
  EXPECT_EQ(read.size(), 19u);

  if (const auto* usage = As<TceKeyUsage>(read, "2.5.29.15")) {
    EXPECT_EQ(usage->Mask, X509_get_key_usage(leaf.get()));
    // digitalSignature (0x80) and keyEncipherment (0x20) make the first byte 0xA0, and
    // decipherOnly, the first bit of the second byte, adds 0x8000, giving 0x80A0.
    EXPECT_EQ(usage->Mask, 0x80A0u);
  }
  if (const auto* eku = As<TceExtKeyUsage>(read, "2.5.29.37")) {
    EXTENDED_KEY_USAGE* ossl =
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(leaf.get(), NID_ext_key_usage, nullptr, nullptr));
    ASSERT_NE(ossl, nullptr);
    ASSERT_EQ(eku->Purposes.size(), static_cast<size_t>(sk_ASN1_OBJECT_num(ossl)));
    for (int i = 0; i < sk_ASN1_OBJECT_num(ossl); ++i)
      EXPECT_EQ(OidArcsToText(eku->Purposes[i]), ObjText(sk_ASN1_OBJECT_value(ossl, i)));
    // The other four purposes are expected in the OID table, leaving only 1.2.3.4.5 as unlisted
    // text.
    EXPECT_EQ(eku->UnlistedPurposes(), std::vector<AnsiString>{"1.2.3.4.5"});
    EXTENDED_KEY_USAGE_free(ossl);
  }
  if (const auto* names = As<TceSubjectAltName>(read, "2.5.29.17")) {
    GENERAL_NAMES* ossl =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf.get(), NID_subject_alt_name, nullptr, nullptr));
    ASSERT_NE(ossl, nullptr);
    EXPECT_EQ(names->Names->Names.size(), static_cast<size_t>(sk_GENERAL_NAME_num(ossl)));
    GENERAL_NAMES_free(ossl);
  }
  if (const auto* policies = As<TceCertificatePolicies>(read, "2.5.29.32")) {
    CERTIFICATEPOLICIES* ossl =
        static_cast<CERTIFICATEPOLICIES*>(X509_get_ext_d2i(leaf.get(), NID_certificate_policies, nullptr, nullptr));
    ASSERT_NE(ossl, nullptr);
    ASSERT_EQ(policies->Policies.size(), static_cast<size_t>(sk_POLICYINFO_num(ossl)));
    const POLICYINFO* first = sk_POLICYINFO_value(ossl, 0);
    const auto& qualifiers = policies->Policies[0]->Qualifiers;
    ASSERT_EQ(qualifiers.size(), static_cast<size_t>(sk_POLICYQUALINFO_num(first->qualifiers)));
    const auto* cps = dynamic_cast<const TpqCPS*>(qualifiers[0].get());
    ASSERT_NE(cps, nullptr);
    EXPECT_EQ(cps->Text, "http://cps.example.com/cps");
    const auto* notice = dynamic_cast<const TpqUnotice*>(qualifiers[1].get());
    ASSERT_NE(notice, nullptr);
    const USERNOTICE* osslNotice = sk_POLICYQUALINFO_value(first->qualifiers, 1)->d.usernotice;
    EXPECT_EQ(notice->ExplicitText,
              std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(osslNotice->exptext)),
                          static_cast<size_t>(ASN1_STRING_length(osslNotice->exptext))));
    // The explicit text must keep the string type OpenSSL wrote, not only its characters; the
    // text-only notice uses the UTF8: prefix, so its tag is 12, UTF8String.
    EXPECT_EQ(notice->ExplicitTextTag, ASN1_STRING_type(osslNotice->exptext));
    EXPECT_EQ(notice->NoticeNumbers, (std::vector<int32_t>{1, 2, 300}));
    EXPECT_EQ(notice->Organization, "Notice Org");
    const auto* textOnly = dynamic_cast<const TpqUnotice*>(qualifiers[2].get());
    ASSERT_NE(textOnly, nullptr);
    EXPECT_FALSE(textOnly->HasNoticeRef);
    EXPECT_EQ(textOnly->ExplicitTextTag, 12);
    CERTIFICATEPOLICIES_free(ossl);
  }
  if (const auto* points = As<TceCRLDistributionPoints>(read, "2.5.29.31")) {
    CRL_DIST_POINTS* ossl =
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(leaf.get(), NID_crl_distribution_points, nullptr, nullptr));
    ASSERT_NE(ossl, nullptr);
    // dp_full and dp_relative, in that order.
    ASSERT_EQ(points->Points.size(), 2u);
    const DIST_POINT* full = sk_DIST_POINT_value(ossl, 0);
    const TDistributionPoint& point = *points->Points[0];
    ASSERT_NE(point.FullName, nullptr);
    EXPECT_EQ(point.FullName->Names.size(), static_cast<size_t>(sk_GENERAL_NAME_num(full->distpoint->name.fullname)));
    EXPECT_TRUE(point.HasReasons);
    EXPECT_FALSE(point.ReasonsExplicit);
    // The reasons are compared as the bit string's data bytes.
    EXPECT_EQ(Hex(point.Reasons.Data), Hex(StringBytes(full->reasons)));
    ASSERT_NE(point.CRLIssuer, nullptr);
    EXPECT_FALSE(point.CRLIssuerExplicit);
    EXPECT_EQ(point.CRLIssuer->Names.size(), static_cast<size_t>(sk_GENERAL_NAME_num(full->CRLissuer)));
    const TDistributionPoint& relative = *points->Points[1];
    ASSERT_NE(relative.RelativeName, nullptr);
    EXPECT_FALSE(relative.RelativeNameExplicit);
    EXPECT_EQ(relative.RelativeName->Attributes.size(),
              static_cast<size_t>(sk_X509_NAME_ENTRY_num(sk_DIST_POINT_value(ossl, 1)->distpoint->name.relativename)));
    CRL_DIST_POINTS_free(ossl);
  }
  if (const auto* access = As<TceAuthorityInfoAccess>(read, "1.3.6.1.5.5.7.1.1")) {
    AUTHORITY_INFO_ACCESS* ossl =
        static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(leaf.get(), NID_info_access, nullptr, nullptr));
    ASSERT_NE(ossl, nullptr);
    ASSERT_EQ(access->Descriptions.size(), static_cast<size_t>(sk_ACCESS_DESCRIPTION_num(ossl)));
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(ossl); ++i)
      EXPECT_EQ(OidArcsToText(access->Descriptions[i]->MethodOid),
                ObjText(sk_ACCESS_DESCRIPTION_value(ossl, i)->method));
    EXPECT_EQ(access->Descriptions[2]->AccessMethod, OidUnknown);
    AUTHORITY_INFO_ACCESS_free(ossl);
  }
  if (const auto* comment = As<TceNetscapeComment>(read, "2.16.840.1.113730.1.13")) {
    EXPECT_EQ(comment->Text, "A Netscape comment");
    // Tag 22 is IA5String.
    EXPECT_EQ(comment->Tag, 22);
  }
  // These only check that the extension is present and read as the expected class.
  As<TceFreshestCRL>(read, "2.5.29.46");
  As<TceIssuerAltName>(read, "2.5.29.18");
  As<TnetscapeCertType>(read, "2.16.840.1.113730.1.1");
  // The URL and server-name extensions all read as the same IA5String class.
  for (const char* url : {"2.16.840.1.113730.1.2", "2.16.840.1.113730.1.3", "2.16.840.1.113730.1.4",
                          "2.16.840.1.113730.1.7", "2.16.840.1.113730.1.8", "2.16.840.1.113730.1.12"})
    As<Ta_netscapeIA5String>(read, url);
}

// CRL extensions: number, delta indicator, authority key identifier and freshest CRL
// read and write back; the issuing distribution point, reason code and hold
// instruction code are identifier-only types, which refuse their values; the
// invalidity date of a revoked entry reads.
TEST_F(ExtensionsOpenSslPeer, CrlExtensions) {
  const CrlPtr crl = Crl("ca.crl");
  const CrlPtr delta = Crl("delta.crl");
  ASSERT_NE(crl, nullptr);
  ASSERT_NE(delta, nullptr);

  int readCount = 0;
  int refused = 0;
  // Each raw value is kept by OID, so entries of different revoked certificates with the same OID
  // overwrite each other. Classes derived from TceIdentifierOnly must refuse the value; every
  // other class must read and round-trip through ReadExtension. An ASSERT inside the lambda leaves
  // only the lambda.
  const auto readAll = [&](const STACK_OF(X509_EXTENSION) * exts, std::map<std::string, Bytes> & values) {
    for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) {
      const X509_EXTENSION* ext = sk_X509_EXTENSION_value(exts, i);
      const std::string oid = ObjText(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(ext)));
      values[oid] = StringBytes(X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext)));
      const auto extension = exttest::CreateRegistered<TX509CertificateExtension>(oid);
      ASSERT_NE(extension, nullptr) << oid;
      if (dynamic_cast<const TceIdentifierOnly*>(extension.get()) != nullptr) {
        EXPECT_FALSE(exttest::DecodeWhole(*extension, values[oid])) << oid;
        ++refused;
      } else {
        EXPECT_NE(ReadExtension(ext), nullptr) << oid;
        ++readCount;
      }
    }
  };
  std::map<std::string, Bytes> crlValues;
  readAll(X509_CRL_get0_extensions(crl.get()), crlValues);
  std::map<std::string, Bytes> deltaValues;
  readAll(X509_CRL_get0_extensions(delta.get()), deltaValues);
  std::map<std::string, Bytes> entryValues;
  const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl.get());
  // One entry each for leaf, held and superseded.
  ASSERT_EQ(sk_X509_REVOKED_num(revoked), 3);
  for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i)
    readAll(X509_REVOKED_get0_extensions(sk_X509_REVOKED_value(revoked, i)), entryValues);
  // Map counts are 0 or 1, so a sum of 4 means all four OIDs are present.
  EXPECT_EQ(crlValues.count("2.5.29.20") + crlValues.count("2.5.29.28") + crlValues.count("2.5.29.46") +
                crlValues.count("2.5.29.35"),
            4u);
  EXPECT_EQ(deltaValues.count("2.5.29.27"), 1u);
  EXPECT_EQ(entryValues.count("2.5.29.21") + entryValues.count("2.5.29.23") + entryValues.count("2.5.29.24"), 3u);
  // The counts run over both CRLs and every entry, so they are lower bounds rather than exact
  // figures.
  EXPECT_GE(readCount, 7);
  EXPECT_GE(refused, 4);

  // The numbers agree with OpenSSL's.
  const auto number = exttest::ReadValue<TceCRLNumber>("2.5.29.20", Hex(crlValues["2.5.29.20"]));
  ASSERT_NE(number, nullptr);
  ASN1_INTEGER* osslNumber =
      static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl.get(), NID_crl_number, nullptr, nullptr));
  ASSERT_NE(osslNumber, nullptr);
  // BN_get_word gives the CRL number as a machine word, which must equal OpenSSL's reading.
  EXPECT_EQ(BN_get_word(number->Value().get()), static_cast<BN_ULONG>(ASN1_INTEGER_get(osslNumber)));
  ASN1_INTEGER_free(osslNumber);
  const auto base = exttest::ReadValue<TceDeltaCRLIndicator>("2.5.29.27", Hex(deltaValues["2.5.29.27"]));
  ASSERT_NE(base, nullptr);
  // 5 comes from deltaCRL = ASN1:INTEGER:5 in delta_ext.
  EXPECT_EQ(BN_get_word(base->Value().get()), 5u);
  const auto invalidity = exttest::ReadValue<TceInvalidityDate>("2.5.29.24", Hex(entryValues["2.5.29.24"]));
  ASSERT_NE(invalidity, nullptr);
  // The text is the GeneralizedTime passed to -crl_compromise.
  EXPECT_EQ(invalidity->Text, "20240102030405Z");
}

// The signed attributes of a CMS signature with a receipt request.
TEST_F(ExtensionsOpenSslPeer, CmsSignedAttributes) {
  const Bytes der = FileBytes("signed.der");
  const unsigned char* p = der.data();
  const CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_NE(cms, nullptr);
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  ASSERT_EQ(sk_CMS_SignerInfo_num(signers), 1);
  CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
  std::map<std::string, std::unique_ptr<TsmIdentifiedAttribute>> read;
  // ReadOsslAttribute records its own failures; the map is keyed by dotted OID.
  for (int i = 0; i < CMS_signed_get_attr_count(si); ++i) {
    const X509_ATTRIBUTE* attr = CMS_signed_get_attr(si, i);
    read[ObjText(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attr)))] = ReadOsslAttribute(attr);
  }
  // Content type, message digest, signing time, capabilities and the receipt request must each be
  // present.
  for (const char* oid : {"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.5",
                          "1.2.840.113549.1.9.15", "1.2.840.113549.1.9.16.2.1"})
    EXPECT_EQ(read.count(oid), 1u) << oid;

  CMS_ReceiptRequest* rr = nullptr;
  // CMS_get1_ReceiptRequest returns 1 when the attribute is found and decoded, handing over rr,
  // freed after the comparisons; the get0 values point into rr.
  ASSERT_EQ(CMS_get1_ReceiptRequest(si, &rr), 1);
  ASN1_STRING* contentId = nullptr;
  int allOrFirst = -1;
  STACK_OF(GENERAL_NAMES)* receiptList = nullptr;
  STACK_OF(GENERAL_NAMES)* receiptsTo = nullptr;
  CMS_ReceiptRequest_get0_values(rr, &contentId, &allOrFirst, &receiptList, &receiptsTo);
  const auto* request = dynamic_cast<const Ta_receiptRequest*>(read["1.2.840.113549.1.9.16.2.1"].get());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(Hex(request->ContentIdentifier), Hex(StringBytes(contentId)));
  // -receipt_request_all selects the allOrFirstTier choice, whose number must equal OpenSSL's.
  EXPECT_EQ(request->ReceiptsFrom, Ta_receiptRequest::rfAllOrFirstTier);
  EXPECT_EQ(request->AllOrFirstTier, allOrFirst);
  EXPECT_EQ(request->ReceiptsTo.size(), static_cast<size_t>(sk_GENERAL_NAMES_num(receiptsTo)));
  EXPECT_EQ(request->ReceiptsTo.size(), 2u);
  CMS_ReceiptRequest_free(rr);

  const auto* type = dynamic_cast<const Ta_contentType*>(read["1.2.840.113549.1.9.3"].get());
  ASSERT_NE(type, nullptr);
  // OidIndexToDer gives the whole OID element, tag and length included, compared with the
  // independently built encoding of the id-data OID.
  EXPECT_EQ(Hex(OidIndexToDer(type->ContentType)), Hex(dertest::Bytes(exttest::Oid("1.2.840.113549.1.7.1"))));
  const auto* capabilities = dynamic_cast<const Ta_smimeCapabilities*>(read["1.2.840.113549.1.9.15"].get());
  ASSERT_NE(capabilities, nullptr);
  EXPECT_FALSE(capabilities->Capabilities.empty());
}

// The signing certificate attribute of a time-stamp token.
TEST_F(ExtensionsOpenSslPeer, TimeStampSigningCertificate) {
  const Bytes der = FileBytes("token.der");
  const unsigned char* p = der.data();
  const CmsPtr token(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_NE(token, nullptr);
  CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(token.get()), 0);
  ASSERT_NE(si, nullptr);
  // -1 starts the search before the first attribute; a negative result means the attribute is
  // absent.
  const int index = CMS_signed_get_attr_by_NID(si, NID_id_smime_aa_signingCertificate, -1);
  ASSERT_GE(index, 0);
  const X509_ATTRIBUTE* attr = CMS_signed_get_attr(si, index);
  const auto read = ReadOsslAttribute(attr);
  const auto* signing = dynamic_cast<const Ta_signingCertificate*>(read.get());
  ASSERT_NE(signing, nullptr);

  // OpenSSL's reading of the value, written again.
  const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attr), 0);
  // The value is a SEQUENCE type, whose string holds the whole element, tag included, which
  // d2i_ESS_SIGNING_CERT parses.
  const unsigned char* q = value->value.sequence->data;
  ESS_SIGNING_CERT* ossl = d2i_ESS_SIGNING_CERT(nullptr, &q, value->value.sequence->length);
  ASSERT_NE(ossl, nullptr);
  EXPECT_EQ(Hex(signing->Encode()), Hex(I2d(i2d_ESS_SIGNING_CERT, ossl)));
  ESS_SIGNING_CERT_free(ossl);
  // The one ESSCertID names the time-stamping certificate: its SHA-1 and serial.
  const X509Ptr tsa = Certificate("tsa.pem");
  ASSERT_NE(tsa, nullptr);
  ASSERT_EQ(signing->Certs.size(), 1u);
  unsigned char sha1[20];
  unsigned int sha1Len = 0;
  // X509_digest hashes the certificate's DER; the ESSCertID holds SHA-1 because tsa1 sets
  // ess_cert_id_alg = sha1.
  ASSERT_EQ(X509_digest(tsa.get(), EVP_sha1(), sha1, &sha1Len), 1);
  EXPECT_EQ(Hex(signing->Certs[0]->CertHash), Hex(sha1, sha1Len));
  // Issuer and serial are optional in an ESSCertID, so the serial is compared only when issuer
  // names were read.
  if (signing->Certs[0]->IssuerNames != nullptr) {
    EXPECT_EQ(Hex(signing->Certs[0]->SerialNumber), Hex(StringBytes(X509_get0_serialNumber(tsa.get()))));
  }

  // Every other signed attribute of the token reads as well, but for the content type
  // when TSTInfo has no content type class of its own: the attribute takes only OIDs
  // that stand for a content type.
  const bool tstInfoBuilt = !ClassOfOidIndex(150).IsAbstract();
  for (int i = 0; i < CMS_signed_get_attr_count(si); ++i) {
    const X509_ATTRIBUTE* other = CMS_signed_get_attr(si, i);
    if (OBJ_obj2nid(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(other))) == NID_pkcs9_contentType &&
        !tstInfoBuilt)
      continue;
    EXPECT_NE(ReadOsslAttribute(other), nullptr);
  }
}

// The bag attributes of `pkcs12 -export -CSP ... -LMK`: the CSP name reads as the
// local machine key set class, the unlisted local key set attribute is kept as read,
// and the bag takes both beside the friendly name and the local key id.
TEST_F(ExtensionsOpenSslPeer, Pkcs12BagAttributes) {
  const Bytes der = FileBytes("csp.p12");
  const unsigned char* p = der.data();
  const Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_NE(p12, nullptr);
  // The safes stack is new and freed with pop_free at the end; PKCS12_unpack_p7data reads only
  // data safes, which the unencrypted export gives.
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12.get());
  ASSERT_NE(safes, nullptr);
  int keyBags = 0;
  for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
    STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(sk_PKCS7_value(safes, i));
    ASSERT_NE(bags, nullptr);
    for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags); ++b) {
      const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, b);
      // Only the key bag is checked; certificate bags are skipped.
      if (PKCS12_SAFEBAG_get_nid(bag) != NID_keyBag) continue;
      ++keyBags;
      const STACK_OF(X509_ATTRIBUTE)* attrs = PKCS12_SAFEBAG_get0_attrs(bag);
      std::map<std::string, std::unique_ptr<TsmIdentifiedAttribute>> read;
      for (int a = 0; a < sk_X509_ATTRIBUTE_num(attrs); ++a) {
        const X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, a);
        read[ObjText(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attr)))] = ReadOsslAttribute(attr);
      }
      const auto* csp = dynamic_cast<const Ta_LocalMachineKeyset*>(read["1.3.6.1.4.1.311.17.1"].get());
      ASSERT_NE(csp, nullptr);
      // Tag 30 is BMPString, two bytes per character, hence twice the provider name's length.
      EXPECT_EQ(csp->Tag, 30);
      EXPECT_EQ(csp->Text.size(), 2 * std::string("Microsoft Enhanced Cryptographic Provider v1.0").size());
      EXPECT_NE(dynamic_cast<const TsmUnknownAttribute*>(read["1.3.6.1.4.1.311.17.2"].get()), nullptr);
      // Friendly name, local key id, the provider name and the unlisted attribute: four in all.
      EXPECT_EQ(read.size(), 4u);

      // The same SET on an encryption ID's key bag, through the bag reader: four
      // attribute types, two of them unlisted, all written back as read.
      auto id = pkcs12test::MakeIdBag(pkcs12test::B("0102030405060708"), "d", 12, "n");
      // Clearing the attributes makes EncodeSafeBag write the bag without its attribute SET.
      id->Attributes.clear();
      const TDerBlob bare = EncodeSafeBag(*id);
      Bytes attributes;
      for (int a = 0; a < sk_X509_ATTRIBUTE_num(attrs); ++a) {
        const Bytes one = I2d(i2d_X509_ATTRIBUTE, sk_X509_ATTRIBUTE_value(attrs, a));
        attributes.insert(attributes.end(), one.begin(), one.end());
      }
      // substr(4) drops the outer SEQUENCE tag and a one-byte length, four hex digits, which holds
      // while the bare bag is under 128 bytes; its content is then rewrapped together with a SET
      // of OpenSSL's own attribute encodings.
      const std::string bagHex = exttest::Tlv(0x30, Hex(bare).substr(4) + exttest::Tlv(0x31, Hex(attributes)));
      const Bytes bagDer = dertest::Bytes(bagHex);
      int32_t pos = 0;
      const auto ours = ReadSafeBag(bagDer.data(), static_cast<int32_t>(bagDer.size()), pos);
      ASSERT_NE(ours, nullptr);
      EXPECT_EQ(ours->Attributes.size(), 4u);
      // The bag must write back byte for byte, unlisted attributes included.
      EXPECT_EQ(Hex(EncodeSafeBag(*ours)), Hex(bagDer));
    }
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  // Exactly one key bag must be found, so a file without one fails here instead of passing with no
  // checks.
  EXPECT_EQ(keyBags, 1);
}

}  // namespace
