// Names, general names, public keys and friendly names against OpenSSL as an outside
// peer. The openssl command makes certificates (names of several attributes per RDN,
// PrintableString, UTF8String, BMPString, TeletexString and IA5String values,
// unlisted attribute types, subject alternative names of every form it writes), a CRL,
// public keys and a PKCS#12 file; each structure must read and write back byte for
// byte, and what was read must agree with what the OpenSSL library reads from it.
#include "pki/CmsReaders.h"
#include "pki/DerWriter.h"
#include "pki/FriendlyName.h"
#include "pki/GeneralName.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"
#include "pki/X509Name.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/NameTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"
#include "tests/pki/OpenSslTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;

using ossltest::I2d;
using X509Ptr = ossltest::OsslPtr<X509, X509_free>;
using CrlPtr = ossltest::OsslPtr<X509_CRL, X509_CRL_free>;
using Pkcs12Ptr = ossltest::OsslPtr<PKCS12, PKCS12_free>;
using BioPtr = ossltest::OsslPtr<BIO, BIO_free_all>;

using Bytes = std::vector<uint8_t>;

// The whole file as raw bytes, through the string testsupport::ReadFile returns.
Bytes FileBytes(const std::string& path) {
  const std::string raw = testsupport::ReadFile(path);
  return {raw.begin(), raw.end()};
}

// Passing 1 as the last argument makes OBJ_obj2txt write the dotted numeric form, never a short
// name, so it compares with OidArcsToText; text longer than the buffer is cut off.
std::string ObjText(const ASN1_OBJECT* obj) {
  char buf[128];
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// An empty needle always counts as found, which is why CheckName asserts its DER is non-empty
// before calling this.
bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The files of the suite, made once by the openssl command in a temporary folder.
class X509OpenSslPeer : public ossltest::OpenSslSuite<X509OpenSslPeer> {
 protected:
  // gtest runs this once before the suite's tests; every file the tests open is made here by the
  // openssl command.
  static void SetUpTestSuite() {
    MakeFolder();
    // Each config sets string_mask and so picks the string type OpenSSL writes: nombstr for the
    // CA, utf8only for leaf1, and the two masks for leaf2 and leaf3, whose subjects are later
    // expected as tag 30 and tag 20.
    Write("nombstr.cnf", "[req]\ndistinguished_name = dn\nstring_mask = nombstr\n[dn]\n");
    Write("utf8.cnf", "[req]\ndistinguished_name = dn\nstring_mask = utf8only\n[dn]\n");
    Write("bmp.cnf", "[req]\ndistinguished_name = dn\nstring_mask = MASK:0x800\n[dn]\n");
    Write("t61.cnf", "[req]\ndistinguished_name = dn\nstring_mask = MASK:0x4\n[dn]\n");
    // Section full gives every subject alternative name form used by leaf1, dir is the directory
    // name it holds (the 1. and 2. prefixes let OU appear twice), other is the SEQUENCE inside the
    // second otherName, and short serves leaf2 and leaf3.
    Write("ext.cnf",
          "[full]\n"
          "subjectAltName = DNS:www.example.com, IP:192.168.0.1, IP:2001:db8::1, email:a.b@example.com,"
          " URI:https://example.com/a?b=c, RID:1.2.3.4.5, dirName:dir, otherName:1.3.6.1.4.1.311.20.2.3;UTF8:user@example.com,"
          " otherName:1.2.3.4;SEQUENCE:other\n"
          "[dir]\nC = DE\nO = Directory Org\n1.OU = First\n2.OU = Second\nCN = Dir Name\n"
          "[other]\nnumber = INTEGER:42\ntext = PRINTABLESTRING:text\n"
          "[short]\nsubjectAltName = email:x@example.org, URI:urn:example:id\n");
    // openssl ca -gencrl needs the index database and the crlnumber file named in ca.cnf to exist.
    Write("ca/index.txt", "");
    Write("ca/crlnumber", "01\n");
    Write("ca/ca.cnf",
          "[ca]\ndefault_ca = c\n[c]\ndatabase = " + Path("ca/index.txt") + "\ncrlnumber = " + Path("ca/crlnumber") +
              "\ndefault_md = sha256\ndefault_crl_days = 1\n");

    // P-256 EC keys; leaf.key signs all three requests and goes into the PKCS#12 file, and its
    // public key is leaf.spki.
    const auto ec = [](const std::string& key) {
      Run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", Path(key)});
    };
    ec("ca.key");
    ec("leaf.key");
    // Self-signed CA under the nombstr config; NamesHoldTheRequestedStringTypes expects every
    // attribute of its subject as tag 19.
    Run({"req", "-x509", "-new", "-key", Path("ca.key"), "-config", Path("nombstr.cnf"), "-days", "2", "-subj",
         "/C=DE/ST=Berlin/L=Town/O=Orvisto Test/OU=PKI/CN=Test CA", "-out", Path("ca.pem")});
    // Several attributes in one RDN; UTF8String, IA5String (emailAddress and the
    // unlisted domainComponent), an unlisted userId; every form of subject alternative
    // name OpenSSL writes.
    Request("utf8.cnf", "/CN=J\xC3\xB6rg Example+OU=Multi+O=Three/O=Org/emailAddress=j@example.com/DC=example/DC=com"
            "/UID=jx/serialNumber=123/title=Dr/street=Main St 1/postalCode=12345/description=Desc",
            "leaf1");
    Sign("leaf1", "full");
    Request("bmp.cnf", "/CN=B\xC3\xA4rbel BMP/O=\xC3\x96rg", "leaf2");
    Sign("leaf2", "short");
    Request("t61.cnf", "/CN=J\xC3\xB6rg T61/O=Org", "leaf3");
    Sign("leaf3", "short");
    Run({"ca", "-gencrl", "-config", Path("ca/ca.cnf"), "-keyfile", Path("ca.key"), "-cert", Path("ca.pem"), "-out",
         Path("ca.crl")});

    // RSA and DSA keys exist only to give their SubjectPublicKeyInfo files; DSA needs its
    // parameters made first.
    Run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", Path("rsa.key")});
    Run({"genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:1024", "-out", Path("dsa.param")});
    Run({"genpkey", "-paramfile", Path("dsa.param"), "-out", Path("dsa.key")});
    // Writes the public key of each of rsa.key, leaf.key and dsa.key as DER SubjectPublicKeyInfo.
    for (const char* key : {"rsa", "leaf", "dsa"})
      Run({"pkey", "-in", Path(std::string(key) + ".key"), "-pubout", "-outform", "DER", "-out",
           Path(std::string(key) + ".spki")});

    // The -name value becomes the friendlyName of the bags; the pass phrase must match the one
    // Pkcs12FriendlyName passes to PKCS12_unpack_p7encdata.
    Run({"pkcs12", "-export", "-inkey", Path("leaf.key"), "-in", Path("leaf1.pem"), "-name", "My ID key", "-passout",
         "pass:secret", "-out", Path("id.p12")});
  }

  // Every request is made with leaf.key; -utf8 makes OpenSSL take the subject bytes as UTF-8
  // before the config's string_mask picks the stored type.
  static void Request(const std::string& config, const std::string& subject, const std::string& name) {
    Run({"req", "-new", "-key", Path("leaf.key"), "-config", Path(config), "-utf8", "-subj", subject, "-out",
         Path(name + ".csr")});
  }

  // Signs the request with the CA under the named extensions section of ext.cnf, writing name.pem.
  static void Sign(const std::string& name, const std::string& extensions) {
    Run({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.pem"), "-CAkey", Path("ca.key"),
         "-set_serial", "7", "-days", "2", "-extfile", Path("ext.cnf"), "-extensions", extensions, "-out",
         Path(name + ".pem")});
  }

  // Gives null when the PEM file cannot be opened or parsed, so callers assert on the result.
  static X509Ptr Certificate(const std::string& name) {
    BioPtr bio(BIO_new_file(Path(name + ".pem").c_str(), "r"));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }
};

// The Name reads, writes back byte for byte, and holds the attributes OpenSSL reads,
// RDN by RDN, with the same OIDs, string tags and bytes.
void CheckName(const X509_NAME* ossl, const Bytes& container, const std::string& what) {
  // OpenSSL's DER of the name must appear verbatim in the certificate or CRL, so the bytes checked
  // are those in the file and not a re-encoding that might differ.
  const Bytes der = I2d(i2d_X509_NAME, ossl);
  ASSERT_FALSE(der.empty()) << what;
  ASSERT_TRUE(Contains(container, der)) << what;  // the bytes as they stand in the file
  int32_t pos = 0;
  const auto name = ReadRDNSequence(der.data(), static_cast<int32_t>(der.size()), pos);
  ASSERT_NE(name, nullptr) << what;
  EXPECT_EQ(pos, static_cast<int32_t>(der.size())) << what;
  EXPECT_EQ(Hex(name->Encode()), Hex(der)) << what;

  // Our RDNs and attributes are walked in order while entry steps through OpenSSL's flat entry
  // list; X509_NAME_ENTRY_set gives the RDN index of each entry, which must equal r.
  int entry = 0;
  for (size_t r = 0; r < name->RDNs.size(); ++r) {
    for (const auto& attribute : name->RDNs[r]->Attributes) {
      ASSERT_LT(entry, X509_NAME_entry_count(ossl)) << what;
      const X509_NAME_ENTRY* e = X509_NAME_get_entry(ossl, entry++);
      const std::string where = what + ", " + nametest::Describe(*attribute);
      EXPECT_EQ(X509_NAME_ENTRY_set(e), static_cast<int>(r)) << where;
      EXPECT_EQ(Hex(attribute->GetOidDer()), Hex(I2d(i2d_ASN1_OBJECT, X509_NAME_ENTRY_get_object(e)))) << where;
      const ASN1_STRING* value = X509_NAME_ENTRY_get_data(e);
      const std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
      // Every attribute in these names must be a string attribute; the reference cast throws
      // otherwise.
      const auto& text = dynamic_cast<const TX509NameAttributeString&>(*attribute);
      EXPECT_EQ(text.Tag, ASN1_STRING_type(value)) << where;
      // An unknown attribute keeps its whole encoded value, tag and length included, so it is
      // compared with the string re-encoded; listed attributes keep just the bytes in Text.
      if (const auto* unknown = dynamic_cast<const Tna_Unknown*>(attribute.get()))
        EXPECT_EQ(Hex(unknown->Value), Hex(DerEncodeString(bytes, static_cast<uint8_t>(text.Tag)))) << where;
      else
        EXPECT_EQ(text.Text, bytes) << where;
    }
  }
  // Equal counts show no OpenSSL entry was left without a match.
  EXPECT_EQ(entry, X509_NAME_entry_count(ossl)) << what;
}

// One general name against OpenSSL's reading of it.
void CheckGeneralName(const TX509GeneralName& ours, const GENERAL_NAME* theirs, const std::string& what) {
  int type = 0;
  void* value = GENERAL_NAME_get0_value(theirs, &type);
  // OpenSSL's GEN_ constants equal the context tags of the GeneralName choice, so the ChoiceTag
  // must equal the type it reports.
  ASSERT_EQ(static_cast<int>(ours.ChoiceTag()), type) << what;
  const auto stringBytes = [](const void* s) {
    const auto* str = static_cast<const ASN1_STRING*>(s);
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(str)), ASN1_STRING_length(str));
  };
  switch (type) {
    case GEN_EMAIL:
    case GEN_DNS:
    case GEN_URI:
      // Email, DNS and URI are IA5String forms; our Text must hold the same bytes.
      EXPECT_EQ(dynamic_cast<const TgnIA5String&>(ours).Text, stringBytes(value)) << what;
      break;
    case GEN_IPADD:
      // The raw address octets, 4 for the IPv4 and 16 for the IPv6 name of leaf1.
      EXPECT_EQ(dynamic_cast<const TgnIPAddress&>(ours).Address.view(), stringBytes(value)) << what;
      break;
    case GEN_RID:
      EXPECT_EQ(OidArcsToText(dynamic_cast<const TgnRegisteredID&>(ours).Oid),
                ObjText(static_cast<const ASN1_OBJECT*>(value)))
          << what;
      break;
    case GEN_DIRNAME:
      // Our directory Name re-encoded must equal OpenSSL's DER of the same Name.
      EXPECT_EQ(Hex(dynamic_cast<const TgnDirectoryName&>(ours).Name->Encode()),
                Hex(I2d(i2d_X509_NAME, static_cast<const X509_NAME*>(value))))
          << what;
      break;
    // OpenSSL gives the inner value of an otherName as an ASN1_TYPE, while our Value encodes with
    // its explicit [0]; wrapping OpenSSL's DER in [0] makes the two comparable.
    case GEN_OTHERNAME: {
      const auto& other = dynamic_cast<const TgnOtherName&>(ours);
      ASN1_OBJECT* typeId = nullptr;
      ASN1_TYPE* inner = nullptr;
      ASSERT_TRUE(GENERAL_NAME_get0_otherName(theirs, &typeId, &inner));
      EXPECT_EQ(OidArcsToText(other.TypeId), ObjText(typeId)) << what;
      const Bytes innerDer = I2d(i2d_ASN1_TYPE, inner);
      EXPECT_EQ(Hex(other.Value->Encode()),
                Hex(DerEncodeExplicit(0, DerBlobFromBytes(innerDer.data(), static_cast<int32_t>(innerDer.size())))))
          << what;
      break;
    }
    default:
      // Forms without a branch above are not compared and fail the test.
      ADD_FAILURE() << what << ": form " << type;
  }
}

// The subject alternative names read, write back byte for byte and agree with
// OpenSSL's; the forms found, in order, as the ChoiceTags.
std::string CheckAltNames(X509* cert, const std::string& what) {
  // A certificate without the extension, such as the CA, gives an empty form string.
  const int at = X509_get_ext_by_NID(cert, NID_subject_alt_name, -1);
  if (at < 0) return "";
  // The extension's OCTET STRING content is the GeneralNames DER, read and re-encoded in full
  // below.
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert, at));
  const uint8_t* data = ASN1_STRING_get0_data(value);
  const int32_t len = ASN1_STRING_length(value);
  int32_t pos = 0;
  const auto names = ReadGeneralNamesObject(data, len, pos, nullptr);
  if (names == nullptr) {
    ADD_FAILURE() << what << ": the subject alternative names do not read";
    return "";
  }
  EXPECT_EQ(pos, len) << what;
  EXPECT_EQ(Hex(names->Encode()), Hex(data, static_cast<size_t>(len))) << what;

  ossltest::OsslPtr<GENERAL_NAMES, GENERAL_NAMES_free> theirs(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  EXPECT_EQ(static_cast<int>(names->Names.size()), sk_GENERAL_NAME_num(theirs.get())) << what;
  std::string forms;
  // The loop stops at the smaller count, so a count mismatch reported above never indexes past
  // either list.
  for (size_t i = 0; i < names->Names.size() && static_cast<int>(i) < sk_GENERAL_NAME_num(theirs.get()); ++i) {
    CheckGeneralName(*names->Names[i], sk_GENERAL_NAME_value(theirs.get(), static_cast<int>(i)),
                     what + ", " + nametest::Describe(*names->Names[i]));
    // One digit per name in order; leaf1's "277168400" is DNS 2, two IP 7s, email 1, URI 6, RID 8,
    // dirName 4 and two otherName 0s, the order of the full section.
    forms += std::to_string(names->Names[i]->ChoiceTag());
  }
  return forms;
}

TEST_F(X509OpenSslPeer, CertificateNames) {
  const struct {
    const char* file;
    const char* altNameForms;
  } certificates[] = {
      {"ca", ""},
      {"leaf1", "277168400"},
      {"leaf2", "16"},
      {"leaf3", "16"},
  };
  for (const auto& c : certificates) {
    const X509Ptr cert = Certificate(c.file);
    ASSERT_NE(cert, nullptr) << c.file;
    const Bytes der = I2d(i2d_X509, cert.get());
    CheckName(X509_get_issuer_name(cert.get()), der, std::string(c.file) + " issuer");
    CheckName(X509_get_subject_name(cert.get()), der, std::string(c.file) + " subject");
    EXPECT_EQ(CheckAltNames(cert.get(), c.file), c.altNameForms) << c.file;
  }
}

// The names hold what the requests asked for: the string types, an RDN of three
// attributes, the unlisted types.
TEST_F(X509OpenSslPeer, NamesHoldTheRequestedStringTypes) {
  // Expected subjects per certificate: the CA all PrintableString, leaf2 BMPString with two bytes
  // per character, leaf3 TeletexString with each non-ASCII character stored as one byte.
  const struct {
    const char* file;
    const char* subject;
  } cases[] = {
      {"ca",
       "Tna_countryName 19:4445 / Tna_stateOrProvinceName 19:4265726C696E / Tna_localityName 19:546F776E / "
       "Tna_organizationName 19:4F72766973746F2054657374 / Tna_organizationalUnitName 19:504B49 / "
       "Tna_commonName 19:54657374204341"},
      {"leaf2", "Tna_commonName 30:004200E4007200620065006C00200042004D0050 / Tna_organizationName 30:00D600720067"},
      {"leaf3", "Tna_commonName 20:4AF6726720543631 / Tna_organizationName 20:4F7267"},
  };
  for (const auto& c : cases) {
    const X509Ptr cert = Certificate(c.file);
    const Bytes der = I2d(i2d_X509_NAME, X509_get_subject_name(cert.get()));
    int32_t pos = 0;
    const auto name = ReadRDNSequence(der.data(), static_cast<int32_t>(der.size()), pos);
    ASSERT_NE(name, nullptr) << c.file;
    EXPECT_EQ(nametest::Describe(*name), c.subject) << c.file;
  }

  const X509Ptr leaf = Certificate("leaf1");
  const Bytes der = I2d(i2d_X509_NAME, X509_get_subject_name(leaf.get()));
  int32_t pos = 0;
  const auto name = ReadRDNSequence(der.data(), static_cast<int32_t>(der.size()), pos);
  ASSERT_NE(name, nullptr);
  // leaf1's RDNs in request order: 0 holds CN+OU+O, 1 the second O, 2 the emailAddress and 3 the
  // first DC.
  ASSERT_GE(name->RDNs.size(), 5u);
  EXPECT_EQ(name->RDNs[0]->Attributes.size(), 3u);
  EXPECT_EQ(nametest::Describe(*name->RDNs[2]->Attributes[0]), "Tna_emailAddress 22:6A406578616D706C652E636F6D");
  // The unlisted DC type reads as Tna_Unknown, so its Describe shows the whole IA5String element,
  // tag 16 and length 07 included.
  EXPECT_EQ(nametest::Describe(*name->RDNs[3]->Attributes[0]), "Tna_Unknown(0.9.2342.19200300.100.1.25) 22:16076578616D706C65");
}

TEST_F(X509OpenSslPeer, CrlIssuer) {
  BioPtr bio(BIO_new_file(Path("ca.crl").c_str(), "r"));
  ASSERT_NE(bio, nullptr);
  const CrlPtr crl(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
  ASSERT_NE(crl, nullptr);
  // The CRL issuer is the CA's subject and must appear verbatim in the CRL's DER.
  CheckName(X509_CRL_get_issuer(crl.get()), I2d(i2d_X509_CRL, crl.get()), "CRL issuer");
}

// A key of a public-key OID the test registers: it keeps its parameters as they stand.
template <uint16_t I>
class TaTestAnyKey : public TPublicKeyAlgorithm {
 public:
  // Templated on the OID index so each registered index gets a class of its own with that index.
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // Keeps the next raw element, the AlgorithmIdentifier parameters, whatever the algorithm, so
  // Encode writes back exactly the bytes read.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    return objtest::ReadRawElement(Data, Len, Pos, Parameters);
  }
  TDerBlob Encode() const override {
    return DerBlobFromBytes(Parameters.data(), static_cast<int32_t>(Parameters.size()));
  }
  std::vector<uint8_t> Parameters;
};
// Builds the class description with OidIndex I, the index CheckPublicKey overrides.
template <uint16_t I>
inline constexpr TClass TaTestAnyKey<I>::Class =
    DescribeClass<TaTestAnyKey<I>, TPublicKeyAlgorithm>("TaTestAnyKey", {.OidIndex = I});

constexpr uint16_t kRsaIndex = 104;  // 1.2.840.113549.1.1.1
constexpr uint16_t kEcIndex = 64;    // 1.2.840.10045.2.1
constexpr uint16_t kDsaIndex = 62;   // 1.2.840.10040.4.1

// A SubjectPublicKeyInfo from `openssl pkey -pubout`: as the registry stands, it reads
// when the key's OID holds a public-key class and is refused (nothing left behind)
// while it does not; with a key class registered for the test, the parameters and the
// key bits are OpenSSL's and the structure is written back byte for byte.
template <uint16_t I>
void CheckPublicKey(const std::string& spkiFile) {
  const Bytes spki = FileBytes(spkiFile);
  const auto len = static_cast<int32_t>(spki.size());
  {
    int32_t pos = 0;
    TDerBitString bits;
    std::unique_ptr<TPublicKeyAlgorithm> key;
    const TClass& registered = ClassOfOidIndex(I);
    const bool keyClass = !registered.IsAbstract() && registered.InheritsFrom(TPublicKeyAlgorithm::Class);
    EXPECT_EQ(ReadSubjectPublicKeyInfo(spki.data(), len, pos, bits, key), keyClass) << spkiFile;
    EXPECT_EQ(key != nullptr, keyClass) << spkiFile;
    if (!keyClass) {
      EXPECT_TRUE(bits.Data.empty()) << spkiFile;
    }
  }

  const TOidClassOverride registered(I, TaTestAnyKey<I>::Class);
  int32_t pos = 0;
  TDerBitString bits;
  std::unique_ptr<TPublicKeyAlgorithm> key;
  ASSERT_TRUE(ReadSubjectPublicKeyInfo(spki.data(), len, pos, bits, key)) << spkiFile;
  EXPECT_EQ(pos, len);

  // d2i_X509_PUBKEY advances the pointer it is given, so a copy is passed and spki stays
  // untouched.
  const uint8_t* p = spki.data();
  ossltest::OsslPtr<X509_PUBKEY, X509_PUBKEY_free> pub(d2i_X509_PUBKEY(nullptr, &p, len));
  ASSERT_NE(pub, nullptr);
  const unsigned char* keyBits = nullptr;
  int keyLen = 0;
  X509_ALGOR* algorithm = nullptr;
  // Gives OpenSSL's raw key bits and its AlgorithmIdentifier for comparison with ours.
  ASSERT_TRUE(X509_PUBKEY_get0_param(nullptr, &keyBits, &keyLen, &algorithm, pub.get()));
  EXPECT_EQ(Hex(bits.Data), Hex(keyBits, static_cast<size_t>(keyLen))) << spkiFile;
  // These keys are whole bytes, so the BIT STRING carries no unused bits.
  EXPECT_EQ(bits.UnusedBits, 0);
  // The AlgorithmIdentifier written from our key class, OID from its index and parameters as kept,
  // must equal OpenSSL's.
  EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*key)), Hex(I2d(i2d_X509_ALGOR, algorithm))) << spkiFile;

  // Rebuilding the SEQUENCE of AlgorithmIdentifier and BIT STRING must reproduce the file byte for
  // byte.
  const TDerBlob again = DerEncodeSequence(EncodeAlgorithmIdentifier(*key), DerEncodeBitString(bits));
  EXPECT_EQ(Hex(again), Hex(spki)) << spkiFile;
}

TEST_F(X509OpenSslPeer, SubjectPublicKeyInfo) {
  // The index constants pair each key file with its algorithm's OID index.
  CheckPublicKey<kRsaIndex>(Path("rsa.spki"));
  CheckPublicKey<kEcIndex>(Path("leaf.spki"));
  CheckPublicKey<kDsaIndex>(Path("dsa.spki"));
}

// The friendlyName of every bag of an OpenSSL PKCS#12 file reads as a BMPString and is
// written back byte for byte. The other bag attribute OpenSSL writes, localKeyID, reads
// as the registry stands: refused while its OID holds no attribute class.
TEST_F(X509OpenSslPeer, Pkcs12FriendlyName) {
  BioPtr bio(BIO_new_file(Path("id.p12").c_str(), "rb"));
  const Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
  ASSERT_NE(p12, nullptr);
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12.get());
  ASSERT_NE(safes, nullptr);
  int friendlyNames = 0;
  // localKeyIdReads predicts, from what class index 204 holds, whether a localKeyID attribute
  // reads.
  const TClass& localKeyIdClass = ClassOfOidIndex(204);
  const bool localKeyIdReads =
      !localKeyIdClass.IsAbstract() && localKeyIdClass.InheritsFrom(TsmIdentifiedAttribute::Class);
  for (int s = 0; s < sk_PKCS7_num(safes); ++s) {
    PKCS7* safe = sk_PKCS7_value(safes, s);
    // Plain data safes unpack directly; encrypted ones need the pass phrase set in SetUpTestSuite,
    // with -1 telling OpenSSL to take its length from the terminating NUL.
    STACK_OF(PKCS12_SAFEBAG)* bags = PKCS7_type_is_data(safe) ? PKCS12_unpack_p7data(safe)
                                                               : PKCS12_unpack_p7encdata(safe, "secret", -1);
    ASSERT_NE(bags, nullptr);
    for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags); ++b) {
      const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS12_SAFEBAG_get0_attrs(sk_PKCS12_SAFEBAG_value(bags, b));
      for (int a = 0; a < sk_X509_ATTRIBUTE_num(attributes); ++a) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, a);
        const Bytes der = I2d(i2d_X509_ATTRIBUTE, attribute);
        int32_t pos = 0;
        std::unique_ptr<TsmIdentifiedAttribute> read;
        const bool ok = ReadAttribute(der.data(), static_cast<int32_t>(der.size()), pos, read);
        const int nid = OBJ_obj2nid(X509_ATTRIBUTE_get0_object(attribute));
        // For localKeyID only the outcome is checked against the registry; its content is not
        // compared.
        if (nid == NID_localKeyID) {
          EXPECT_EQ(ok, localKeyIdReads);
          continue;
        }
        // Any attribute other than localKeyID and friendlyName fails the test.
        ASSERT_EQ(nid, NID_friendlyName);
        ASSERT_TRUE(ok);
        const auto& name = dynamic_cast<const Ta_friendlyName&>(*read);
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
        // The tag read must match OpenSSL's type for the value, and that type must be 30,
        // BMPString.
        EXPECT_EQ(name.Tag, value->type);
        EXPECT_EQ(name.Tag, 30);
        // Text holds the BMPString bytes as stored, two per character, 18 bytes for the
        // 9-character name.
        EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(name.Text.data()), name.Text.size()),
                  "004D00790020004900440020006B00650079");  // "My ID key", big-endian UTF-16
        EXPECT_EQ(Hex(EncodeAttribute(name)), Hex(der));
        ++friendlyNames;
      }
    }
    // Frees the stack and each bag in it; the safes stack is freed the same way after the loop.
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  // Two bags carry a friendlyName, so each must have been found exactly once.
  EXPECT_EQ(friendlyNames, 2);  // the key's bag and the certificate's
}

}  // namespace
