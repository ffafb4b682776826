// The algorithm class table: every algorithm class of the library against its row
// (the class the registry creates from its OID, its name, its modes and sizes), then
// the hand-built vectors of the identifiers that no outside peer here writes: GOST and
// DSTU parameters (RFC 4357, RFC 4490, RFC 4491), key agreement parameters, the
// private key wraps and the refusals of the classes that compute nothing.
#include "pki/GenericEncoders.h"
#include "pki/GostAlgorithms.h"
#include "pki/KeyAgreement.h"
#include "pki/OidTable.h"
#include "pki/PbeCipher.h"
#include "pki/PublicKeyAlgorithms.h"
#include "pki/SignatureAlgorithm.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;

// Joins the arcs of the OID table entry at index with dots and no leading dot: arcs 1, 3, 14, 3,
// 2, 7 give "1.3.14.3.2.7", the text form the rows hold.
std::string TableOid(uint16_t index) {
  std::string text;
  for (uint32_t arc : OidTableEntry(index)) text += (text.empty() ? "" : ".") + std::to_string(arc);
  return text;
}

// Appends sub to kMakerPrivateArc, so sub must bring its own leading dot, as in ".3.1".
std::string Maker(const std::string& sub) { return std::string(kMakerPrivateArc) + sub; }

// One expectation per algorithm class, checked against the class object, its OID table entry and a
// freshly created instance.
struct Row {
  // A reference to the class's static object; identity is always checked by address, never by
  // name.
  const TClass& Class;
  std::string Oid;  // empty: created only through its signature class
  std::string Name;
  // Compared whole with SupportedModes, so any mode a class gains or loses must be mirrored in its
  // row.
  uint16_t Modes;
  int32_t Size;   // KeySize, DigestSize, KekLength; 0: none asked
  int32_t Block;  // BlockSize; 0: none asked
};

// The rows with an empty Oid are the two DSTU 4145 key classes; for every other row the Oid must
// be exactly what the OID table holds at the class's index.
const Row kRows[] = {
    {TaDesCbc::Class, "1.3.14.3.2.7", "DES-CBC", 6, 8, 8},
    {TaDesEde3Cbc::Class, "1.2.840.113549.3.7", "DES-EDE3-CBC", 6, 24, 8},
    {TaRC2cbc::Class, "1.2.840.113549.3.2", "RC2-CBC", 6, 16, 8},
    {TaIDEAcbc::Class, "1.3.6.1.4.1.188.7.1.1.2", "IDEA-CBC", 6, 16, 8},
    {TaAES128cbc::Class, "2.16.840.1.101.3.4.1.2", "UNDEF", 6, 16, -1},
    {TaAES192cbc::Class, "2.16.840.1.101.3.4.1.22", "UNDEF", 6, 24, -1},
    {TaAES256cbc::Class, "2.16.840.1.101.3.4.1.42", "UNDEF", 6, 32, -1},
    {Tgost28147ecb_UA::Class, "1.2.804.2.1.1.1.1.1.1", "UNDEF", 6, 32, 8},
    {Tgost28147ofb_UA::Class, "1.2.804.2.1.1.1.1.1.2", "UNDEF", 6, 32, 8},
    {Tgost28147cfb_UA::Class, "1.2.804.2.1.1.1.1.1.3", "UNDEF", 6, 32, 8},
    {Tgost28147mac_UA::Class, "1.2.804.2.1.1.1.1.1.4", "UNDEF", 64, 32, 8},
    {Tgost28147ecb_Orvisto::Class, Maker(".3.1"), "UNDEF", 6, 32, 8},
    {Tgost28147ofb_Orvisto::Class, Maker(".3.2"), "UNDEF", 6, 32, 8},
    {Tgost28147cfb_Orvisto::Class, Maker(".3.3"), "UNDEF", 6, 32, 8},
    {Tgost28147mac_Orvisto::Class, Maker(".3.4"), "UNDEF", 64, 32, 8},
    {TUAGOST28147KDP::Class, "1.3.6.1.4.1.19398.1.1.1.2", "UAGOST28147KDP", 6, 32, 8},
    {Ta12pGOST28147::Class, Maker(".3.10"), "PBE-GOST34311-GOST28147", 6, 0, 8},
    {TaMD2::Class, "1.2.840.113549.2.2", "MD2", 128, 16, 64},
    {TaMD5::Class, "1.2.840.113549.2.5", "MD5", 128, 16, 64},
    {TaSHA1::Class, "1.3.14.3.2.26", "SHA1", 128, 20, 64},
    {TaSHA224::Class, "2.16.840.1.101.3.4.2.4", "UNDEF", 128, 0, 64},
    {TaSHA256::Class, "2.16.840.1.101.3.4.2.1", "UNDEF", 128, 0, 64},
    {TaSHA384::Class, "2.16.840.1.101.3.4.2.2", "UNDEF", 128, 0, 64},
    {TaSHA512::Class, "2.16.840.1.101.3.4.2.3", "UNDEF", 128, 0, 64},
    {TaGostR341194::Class, "1.2.643.2.2.9", "GOST R 34.11-94", 128, 32, 128},
    {TaGOST34311::Class, "1.2.804.2.1.1.1.1.2.1", "GOST34311", 128, 32, 128},
    {TahMACSHA1::Class, "1.2.840.113549.2.7", "HMAC-SHA1", 0, 0, 0},
    {TaDhPublicNumber::Class, "1.2.840.10046.2.1", "DhPublicNumber", 0, 0, 0},
    {TaESDH::Class, "1.2.840.113549.1.9.16.3.5", "ESDH", 0, 0, 0},
    {TaRSA::Class, "1.2.840.113549.1.1.1", "RSA", 126, 0, 0},
    {TaDSA::Class, "1.2.840.10040.4.1", "DSA", 12, 0, 0},
    {TaOiwDsa::Class, "1.3.14.3.2.12", "DSA", 12, 0, 0},
    {TCerticomEllipticCurve::Class, "1.2.840.10045.2.1", "x9-ecc-public-key", 268, 0, 0},
    {TaGostR34102001::Class, "1.2.643.2.2.19", "UNDEF", 0, 0, 0},
    {TaDSTU4145_Little_Endian::Class, "", "DSTU4145", 286, 0, 0},
    {TaDSTU4145_Big_Endian::Class, "", "DSTU4145", 286, 0, 0},
    {Tamd2RSA::Class, "1.2.840.113549.1.1.2", "RSA-MD2", 96, 0, 0},
    {Tamd5RSA::Class, "1.2.840.113549.1.1.4", "RSA-MD5", 96, 0, 0},
    {Tasha1RSA::Class, "1.2.840.113549.1.1.5", "RSA-SHA1", 96, 0, 0},
    {TaOIW_sha1RSA::Class, "1.3.14.3.2.29", "RSA-SHA1", 96, 0, 0},
    {Tasha224RSA::Class, "1.2.840.113549.1.1.14", "RSA-SHA-224", 96, 0, 0},
    {Tasha256RSA::Class, "1.2.840.113549.1.1.11", "RSA-SHA-256", 96, 0, 0},
    {Tasha384RSA::Class, "1.2.840.113549.1.1.12", "RSA-SHA-384", 96, 0, 0},
    {Tasha512RSA::Class, "1.2.840.113549.1.1.13", "RSA-SHA-512", 96, 0, 0},
    {Tasha1ECDSA::Class, "1.2.840.10045.4.1", "ECDSA-SHA1", 96, 0, 0},
    {Tasha224ECDSA::Class, "1.2.840.10045.4.3.1", "ECDSA-SHA-224", 96, 0, 0},
    {Tasha256ECDSA::Class, "1.2.840.10045.4.3.2", "ECDSA-SHA-256", 96, 0, 0},
    {Tasha384ECDSA::Class, "1.2.840.10045.4.3.3", "ECDSA-SHA-384", 96, 0, 0},
    {Tasha512ECDSA::Class, "1.2.840.10045.4.3.4", "ECDSA-SHA-512", 96, 0, 0},
    {TaDSAwithSHA::Class, "1.3.14.3.2.13", "DSA-SHA (deprecated)", 96, 0, 0},
    {TaDSAwithSHA1::Class, "1.2.840.10040.4.3", "DSA-SHA1", 96, 0, 0},
    {TaDSAwithSHA224::Class, "2.16.840.1.101.3.4.3.1", "DSA-SHA224", 96, 0, 0},
    {TaDSAwithSHA256::Class, "2.16.840.1.101.3.4.3.2", "DSA-SHA256", 96, 0, 0},
    {TaGostR341194_GostR34102001::Class, "1.2.643.2.2.3", "GOST R 34.11-94 with GOST R 34.10-2001", 96, 0, 0},
    {TaGOST34311_DSTU4145_Little_Endian::Class, "1.2.804.2.1.1.1.1.3.1.1", "DSTU4145-GOST34311", 370, 0, 0},
    {TaGOST34311_DSTU4145_Big_Endian::Class, "1.2.804.2.1.1.1.1.3.1.1.1.1", "DSTU4145-GOST34311", 370, 0, 0},
    {TDhSinglePassStdDHSha1Kdf::Class, "1.3.133.16.840.63.0.2", "UNDEF", 6, 0, 0},
    {TDhSinglePassStdDHSha224Kdf::Class, "1.3.132.1.11.0", "UNDEF", 6, 0, 0},
    {TDhSinglePassStdDHSha256Kdf::Class, "1.3.132.1.11.1", "UNDEF", 6, 0, 0},
    {TDhSinglePassStdDHSha384Kdf::Class, "1.3.132.1.11.2", "UNDEF", 6, 0, 0},
    {TDhSinglePassStdDHSha512Kdf::Class, "1.3.132.1.11.3", "UNDEF", 6, 0, 0},
    {TDhIitKdf_B::Class, Maker(".3.20"), "UNDEF", 6, 0, 0},
    {TDhIitKdf_D::Class, Maker(".3.22"), "UNDEF", 6, 0, 0},
    {TaCMS3DESwrap::Class, "1.2.840.113549.1.9.16.3.6", "CMS3DESwrap", 6, 24, 0},
    {TaCMSRC2wrap::Class, "1.2.840.113549.1.9.16.3.7", "CMSRC2wrap", 6, 5, 0},
    {TaAes128Wrap::Class, "2.16.840.1.101.3.4.1.5", "UNDEF", 6, 16, 0},
    {TaAes192Wrap::Class, "2.16.840.1.101.3.4.1.25", "UNDEF", 6, 24, 0},
    {TaAes256Wrap::Class, "2.16.840.1.101.3.4.1.45", "UNDEF", 6, 32, 0},
    {TIitKeyWrap_B::Class, Maker(".3.21"), "UNDEF", 6, 32, 0},
    {TIitKeyWrap_D::Class, Maker(".3.23"), "UNDEF", 6, 32, 0},
};

TEST(AlgorithmClassTable, EveryClassHoldsToItsRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.Class.Name));
    // Used only for the empty-OID rows: the class the registry maps the key's OID index to, which
    // for the DSTU keys is a signature class.
    const TClass& created = row.Oid.empty() ? ClassOfOidIndex(row.Class.OidIndex()) : row.Class;
    if (row.Oid.empty()) {
      // The DSTU 4145 keys share their OID with the signature, which the registry names.
      EXPECT_TRUE(created.InheritsFrom(TaGOST34311_DSTU4145_Abstract::Class));
    } else {
      EXPECT_EQ(TableOid(row.Class.OidIndex()), row.Oid);
      // Compared by address: the registry must hand back this very class object for the index, so
      // a second class claiming the same index fails here.
      EXPECT_EQ(&ClassOfOidIndex(row.Class.OidIndex()), &row.Class);
    }
    // Created from the class object rather than from an OID, so the empty-OID rows are
    // instantiated too; a null result stops the whole test, not just this row.
    std::unique_ptr<TsmAlgorithm> object = CreateObjectAs<TsmAlgorithm>(row.Class);
    ASSERT_NE(object, nullptr);
    // ClassType must name the exact class created, so a subclass reporting its parent's class
    // fails here.
    EXPECT_EQ(&object->ClassType(), &row.Class);
    EXPECT_EQ(object->GetName(), row.Name);
    EXPECT_EQ(object->SupportedModes(), row.Modes);
    // Which checks run depends on the interfaces the object implements; an object implementing
    // none is checked only for name and modes.
    if (auto* cipher = dynamic_cast<TsmBlockCipher*>(object.get())) {
      if (row.Size != 0) {
        EXPECT_EQ(cipher->KeySize(), row.Size);
      }
      // BlockSize is compared even when Block is 0 or -1, so those are the values the cipher rows
      // expect, -1 for the AES rows.
      EXPECT_EQ(cipher->BlockSize(), row.Block);
    }
    if (auto* hash = dynamic_cast<THashPrimitive*>(object.get())) {
      // Hash rows always compare BlockSize but DigestSize only when Size is nonzero, which leaves
      // the SHA-2 rows with their block size alone.
      EXPECT_EQ(hash->BlockSize(), row.Block);
      if (row.Size != 0) {
        EXPECT_EQ(hash->DigestSize(), row.Size);
      }
    }
    if (auto* wrap = dynamic_cast<TKeyWrapAlgorithm*>(object.get())) {
      // KekLength is compared with Size with no zero test, so the CMSRC2wrap row expects 5.
      EXPECT_EQ(wrap->KekLength(), row.Size);
    }
  }
  // The signature rows: their digest and key classes.
  const struct {
    const TClass& Signature;
    const TClass& Digest;
    const TClass& Key;
  } signatures[] = {
      {Tamd2RSA::Class, TaMD2::Class, TaRSA::Class},
      {TaOIW_sha1RSA::Class, TaSHA1::Class, TaRSA::Class},
      {Tasha384RSA::Class, TaSHA384::Class, TaRSA::Class},
      {Tasha224ECDSA::Class, TaSHA224::Class, TCerticomEllipticCurve::Class},
      {TaDSAwithSHA::Class, TaSHA1::Class, TaDSA::Class},
      {TaDSAwithSHA256::Class, TaSHA256::Class, TaDSA::Class},
      {TaGostR341194_GostR34102001::Class, TaGostR341194::Class, TaGostR34102001::Class},
      {TaGOST34311_DSTU4145_Little_Endian::Class, TaGOST34311::Class, TaDSTU4145_Little_Endian::Class},
      {TaGOST34311_DSTU4145_Big_Endian::Class, TaGOST34311::Class, TaDSTU4145_Big_Endian::Class},
  };
  // Each listed signature class must return, by address, its digest and key classes; the DSTU
  // signatures pair with the key classes that have no OID of their own.
  for (const auto& s : signatures) {
    EXPECT_EQ(&s.Signature.HashClass(), &s.Digest) << s.Signature.Name;
    EXPECT_EQ(&s.Signature.KeyAlgorithm(), &s.Key) << s.Signature.Name;
  }
  // Key agreement classes expose HashClass as well; this one must name SHA-256.
  EXPECT_EQ(&TDhSinglePassStdDHSha256Kdf::Class.HashClass(), &TaSHA256::Class);
}

// Reads Hex as one AlgorithmIdentifier; the object, or null.
std::unique_ptr<TsmAlgorithm> Read(const std::string& hex, int32_t* end = nullptr) {
  const std::vector<uint8_t> der = dertest::Bytes(hex);
  int32_t pos = 0;
  // pos starts at 0 and is advanced past whatever was read.
  auto algorithm = ReadAlgorithmIdentifier(der.data(), static_cast<int32_t>(der.size()), pos);
  // end receives pos even when the result is then dropped, so a caller can see where reading
  // stopped.
  if (end != nullptr) *end = pos;
  // A read that succeeds but leaves bytes over counts as a refusal, so every accepted case covers
  // its whole input and the write-back comparison sees all of it.
  if (algorithm != nullptr && pos != static_cast<int32_t>(der.size())) return nullptr;
  return algorithm;
}

// Each constant is a whole OID element in hex text, tag 06 and length first, meant to open the
// body of Seq; parameters follow it as more hex text.
const std::string kGostUaCfb = "06 0A 2A 86 24 02 01 01 01 01 01 03";
const std::string kGost2001 = "06 06 2A 85 03 02 02 13";
const std::string kGost94With2001 = "06 06 2A 85 03 02 02 03";
const std::string kDstuLe = "06 0B 2A 86 24 02 01 01 01 01 03 01 01";
const std::string kKdp = "06 0C 2B 06 01 04 01 81 97 46 01 01 01 02";
const std::string kSha1Kdf = "06 09 2B 81 05 10 86 48 3F 00 02";
const std::string k3desWrap = "06 0B 2A 86 48 86 F7 0D 01 09 10 03 06";
const std::string kAes128Wrap = "06 09 60 86 48 01 65 03 04 01 05";
const std::string kSha256Ecdsa = "06 08 2A 86 48 CE 3D 04 03 02";
const std::string kDsaSha1 = "06 07 2A 86 48 CE 38 04 03";
const std::string kCbc3Des = "06 08 2A 86 48 86 F7 0D 03 07";

// Takes and gives hex text: the cases concatenate its result with other hex text and parse it with
// Bytes, so identifiers nest by calling Seq inside Seq.
std::string Seq(const std::string& inner) { return pkcs12test::Tlv(0x30, inner); }

TEST(AlgorithmClassTable, HandBuiltIdentifiersReadAndWriteBack) {
  // Each row: an AlgorithmIdentifier that reads into the class named and writes back
  // byte for byte (RFC 4357/4490/4491 parameter sets, RFC 3278 key agreement, the
  // GOST 28147 parameter forms), or that must be refused.
  const struct {
    // Hex text of the whole AlgorithmIdentifier, also shown as the trace on failure.
    std::string Der;
    // Expected class, by address.
    const TClass* Class;  // null: refused
  } cases[] = {
      {Seq(kGostUaCfb), &Tgost28147cfb_UA::Class},
      // GOST 28147 with an IV and a parameter set (RFC 4357 Gost28147-89-Parameters):
      // kept as read.
      {Seq(kGostUaCfb + "30 0F 04 08 01 02 03 04 05 06 07 08 06 03 2A 85 03"), &Tgost28147cfb_UA::Class},
      {Seq(kKdp + "30 0E 04 08 0102030405060708 04 02 AABB"), &TUAGOST28147KDP::Class},
      {Seq(kKdp + "30 12 04 08 0102030405060708 04 02 AABB 04 02 CCDD"), nullptr},
      // id-GostR3410-2001 with { CryptoPro-A, GostR3411-94-CryptoProParamSet } and
      // with the encryption parameter set (RFC 4491).
      {Seq(kGost2001 + "30 12 06 07 2A 85 03 02 02 23 01 06 07 2A 85 03 02 02 1E 01"), &TaGostR34102001::Class},
      {Seq(kGost2001 + "30 1B 06 07 2A 85 03 02 02 23 01 06 07 2A 85 03 02 02 1E 01 06 07 2A 85 03 02 02 1F 01"),
       &TaGostR34102001::Class},
      {Seq(kGost2001 + "30 12 02 01 01 02 01 02 02 01 03 02 01 04 02 01 05 02 01 06"), &TaGostR34102001::Class},
      {Seq(kGost2001 + "05 00"), &TaGostR34102001::Class},
      {Seq(kGost2001 + "30 03 04 01 00"), nullptr},
      {Seq(kGost94With2001 + "05 00"), &TaGostR341194_GostR34102001::Class},
      {Seq(kGost94With2001), &TaGostR341194_GostR34102001::Class},
      {Seq(kDstuLe), &TaGOST34311_DSTU4145_Little_Endian::Class},
      {Seq(kDstuLe + "05 00"), nullptr},
      {Seq(kSha1Kdf + Seq(k3desWrap + "05 00")), &TDhSinglePassStdDHSha1Kdf::Class},
      {Seq(kSha1Kdf + Seq(kAes128Wrap)), &TDhSinglePassStdDHSha1Kdf::Class},
      // A block cipher where the key wrap belongs, and key agreement inside key
      // agreement: refused before anything inside is read.
      {Seq(kSha1Kdf + Seq(kCbc3Des + "04 08 0102030405060708")), nullptr},
      {Seq(kSha1Kdf + Seq(kSha1Kdf + Seq(k3desWrap + "05 00"))), nullptr},
      {Seq("06 0B 2A 86 48 86 F7 0D 01 09 10 03 07 02 01 3A"), &TaCMSRC2wrap::Class},
      {Seq(kSha256Ecdsa), &Tasha256ECDSA::Class},
      {Seq(kSha256Ecdsa + "06 08 2A 86 48 CE 3D 03 01 07"), &Tasha256ECDSA::Class},
      {Seq(kSha256Ecdsa + "05 00"), &Tasha256ECDSA::Class},
      {Seq(kDsaSha1), &TaDSAwithSHA1::Class},
      {Seq(kDsaSha1 + "30 09 02 01 01 02 01 02 02 01 03"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Der);
    std::unique_ptr<TsmAlgorithm> algorithm = Read(c.Der);
    if (c.Class == nullptr) {
      // Refused cases are checked only for null; there is nothing to write back.
      EXPECT_EQ(algorithm, nullptr);
      continue;
    }
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(&algorithm->ClassType(), c.Class);
    // Byte-for-byte write-back means each parameter form is kept as read: the GOST 34.11-94 with
    // 34.10-2001 identifier round-trips both with a NULL parameter and with none, so the object
    // must remember which it saw.
    EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(dertest::Bytes(c.Der)));
  }
}

TEST(AlgorithmClassTable, DeeplyNestedKeyAgreementIsRefusedWithoutRecursion) {
  const std::string der = Seq(k3desWrap + "05 00");
  // 5000 levels of key agreement around a key wrap: refused at the first level.
  std::vector<uint8_t> inner = dertest::Bytes(der);
  // 11 bytes: the KDF OID element that opens every level.
  const std::vector<uint8_t> oid = dertest::Bytes(kSha1Kdf);
  for (int i = 0; i < 5000; ++i) {
    std::vector<uint8_t> body = oid;
    body.insert(body.end(), inner.begin(), inner.end());
    // A long-form length with three bytes (0x83) holds body sizes below 2^24; each level adds 5
    // header bytes and 11 OID bytes, so 5000 levels come to 80000 bytes over the innermost wrap,
    // well inside it.
    std::vector<uint8_t> outer = {0x30, 0x83, static_cast<uint8_t>(body.size() >> 16),
                                  static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    outer.insert(outer.end(), body.begin(), body.end());
    // Built inside out: after the loop, inner holds the outermost level.
    inner = std::move(outer);
  }
  int32_t pos = 0;
  // Only null is asked for; returning at all, at this depth, is what the test name refers to.
  EXPECT_EQ(ReadAlgorithmIdentifier(inner.data(), static_cast<int32_t>(inner.size()), pos), nullptr);
}

TEST(AlgorithmClassTable, ClassesWithoutTransformRefuseAndReportNoSuccess) {
  const std::vector<uint8_t> data(32, 0x5A);
  foundation::TSecureBytes out;
  for (const TClass* cls :
       {&Tgost28147ecb_UA::Class, &Tgost28147ofb_Orvisto::Class, &Tgost28147mac_UA::Class, &TUAGOST28147KDP::Class,
        &TaCMS3DESwrap::Class, &TIitKeyWrap_B::Class, &TIitKeyWrap_D::Class, &TaAes128Wrap::Class,
        &TaCMSRC2wrap::Class, &TaDSA::Class, &TaRSA::Class}) {
    SCOPED_TRACE(std::string(cls->Name));
    std::unique_ptr<TsmAlgorithm> object = CreateObjectAs<TsmAlgorithm>(*cls);
    ASSERT_NE(object, nullptr);
    // Modes 1 to 8 are tried on each class: those SelectMode refuses are skipped, and every one it
    // accepts must still make Process fail.
    for (uint8_t mode = 1; mode <= 8; ++mode) {
      // Reset first, so that a mode selected in the previous pass cannot decide whether this one
      // is accepted.
      object->Mode = 0;
      if (!object->SelectMode(mode)) continue;
      EXPECT_FALSE(object->Process(data.data(), static_cast<int32_t>(data.size()), out)) << int(mode);
      // out is shared across classes and modes, so this also shows that no earlier call left bytes
      // in it.
      EXPECT_TRUE(out.empty());
    }
  }
  // GOST R 34.11-94 with GOST R 34.10-2001 signs nothing.
  // (Its key class takes no mode, so the mode is refused too.)
  TaGostR341194_GostR34102001 gost;
  EXPECT_FALSE(gost.SelectMode(amSign));
  EXPECT_FALSE(gost.Process(data.data(), 32, out));
  EXPECT_TRUE(out.empty());
  // A DSA signature: the key checks its mode and produces nothing, which is a failure.
  TaDSAwithSHA1 dsa;
  ASSERT_TRUE(dsa.SelectMode(amSign));
  EXPECT_FALSE(dsa.SelectMode(amVerify));
  // A refused switch leaves the mode chosen before in place.
  EXPECT_EQ(dsa.Mode, amSign);
  EXPECT_FALSE(dsa.Process(data.data(), 32, out));
  EXPECT_TRUE(out.empty());
  // DSTU: the same mode again is accepted, another one is not.
  TaGOST34311_DSTU4145_Big_Endian dstu;
  EXPECT_TRUE(dstu.SelectMode(amSign));
  EXPECT_TRUE(dstu.SelectMode(amSign));
  EXPECT_FALSE(dstu.SelectMode(amVerify));
  EXPECT_FALSE(dstu.SameAs(dstu));
  EXPECT_FALSE(dstu.Verify(data.data(), 32, data.data(), 32));
  // Key agreement cannot complete.
  auto agreement = DynamicUniqueCast<TDhSinglePassStdDHSha1Kdf>(Read(Seq(kSha1Kdf + Seq(k3desWrap + "05 00"))));
  ASSERT_NE(agreement, nullptr);
  ASSERT_TRUE(agreement->SelectMode(amEncrypt));
  TCerticomEllipticCurve key;
  // The key is a fresh curve object with no key set, and every other input is null or zero; the
  // call must report failure.
  EXPECT_FALSE(agreement->AgreeAndWrap(data.data(), 16, key, nullptr, 0, {}, {}, 0, nullptr, 0, out));
}

TEST(AlgorithmClassTable, DigestsOfTheSignatures) {
  const std::string abc = "abc";
  const auto* data = reinterpret_cast<const uint8_t*>(abc.data());
  foundation::TSecureBytes blob;
  Tasha1RSA rsa;
  // RSA form: the SHA-1 of "abc" inside a DigestInfo; 0x21 = 33 bytes, 11 for the algorithm
  // SEQUENCE with its NULL and 22 for the OCTET STRING of 20 digest bytes.
  rsa.ComputeDigest(data, 3, blob);
  EXPECT_EQ(Hex(blob), Hex(dertest::Bytes("30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14 "
                                          "A9993E364706816ABA3E25717850C26C9CD0D89D")));
  Tasha1ECDSA ecdsa;
  // ECDSA form: the same 20 digest bytes, bare.
  ecdsa.ComputeDigest(data, 3, blob);
  EXPECT_EQ(Hex(blob), Hex(dertest::Bytes("A9993E364706816ABA3E25717850C26C9CD0D89D")));
  Tasha256RSA sha256;  // an identifier-only digest: no digest, no error
  // blob still held the ECDSA digest, so the empty result also shows that the call clears its
  // output.
  sha256.ComputeDigest(data, 3, blob);
  EXPECT_TRUE(blob.empty());
}

TEST(AlgorithmClassTable, EcPrivateKeyAndFingerprints) {
  TCerticomEllipticCurve ec;
  // A SEQUENCE of INTEGER 1 and a two-byte OCTET STRING; GetKey must return it unchanged.
  const auto key = dertest::Bytes("30 07 02 01 01 04 02 AB CD");
  EXPECT_TRUE(ec.SetKey(key.data(), static_cast<int32_t>(key.size())));
  EXPECT_EQ(Hex(ec.GetKey()), Hex(key));
  // The same SEQUENCE with a NULL inside it (length 9 = 3 + 4 + 2) is refused.
  const auto more = dertest::Bytes("30 09 02 01 01 04 02 AB CD 05 00");
  EXPECT_FALSE(ec.SetKey(more.data(), static_cast<int32_t>(more.size())));
  // The refused SetKey also drops the key accepted before it.
  EXPECT_EQ(ec.GetKey().Len(), 0);
  TaRSA rsa;
  const auto notSeq = dertest::Bytes("02 01 05");
  // Input that is not a SEQUENCE yields an empty fingerprint.
  EXPECT_EQ(rsa.GetKeyFingerprint(notSeq.data(), 3), "");
  // MD5 of the modulus content octets as encoded, leading zero included.
  const auto rsaKey = dertest::Bytes("30 08 02 03 00 C3 55 02 01 03");
  EXPECT_EQ(rsa.GetKeyFingerprint(rsaKey.data(), static_cast<int32_t>(rsaKey.size())),
            foundation::Md5Hex(dertest::Bytes("00C355").data(), 3));
  TaDSA dsa;
  // For DSA the input is the bare INTEGER y, and its leading zero is left out: the MD5 covers C355
  // only, unlike the RSA modulus above.
  const auto y = dertest::Bytes("02 03 00 C3 55");
  EXPECT_EQ(dsa.GetKeyFingerprint(y.data(), static_cast<int32_t>(y.size())),
            foundation::Md5Hex(dertest::Bytes("C355").data(), 2));
}

TEST(AlgorithmClassTable, X963DerivationAndSharedInfo) {
  const auto z = dertest::Bytes("0102030405");
  const auto info = dertest::Bytes("AABB");
  foundation::TSecureBytes out;
  // 24 bytes from a 20-byte digest take two rounds; SharedInfo AABB follows the counter in each.
  ASSERT_TRUE(X963DeriveKey(TaSHA1::Class, z.data(), 5, 24, out, info.data(), 2));
  // SHA-1 (Z || 00000001 || SharedInfo) then the first 4 bytes of the second round.
  std::vector<uint8_t> r1 = z, r2 = z;
  // The counter is four big-endian bytes starting at 1.
  for (uint8_t b : {0, 0, 0, 1}) r1.push_back(b);
  for (uint8_t b : {0, 0, 0, 2}) r2.push_back(b);
  r1.insert(r1.end(), info.begin(), info.end());
  r2.insert(r2.end(), info.begin(), info.end());
  foundation::TSecureBytes d1, d2;
  TaSHA1 sha;
  // The same hash object serves both rounds, so each Process call here must start from a fresh
  // state.
  ASSERT_TRUE(sha.SelectMode(amHash));
  ASSERT_TRUE(sha.Process(r1.data(), static_cast<int32_t>(r1.size()), d1));
  ASSERT_TRUE(sha.Process(r2.data(), static_cast<int32_t>(r2.size()), d2));
  // 4 bytes are 8 hex characters, hence substr(0, 8).
  EXPECT_EQ(Hex(out), Hex(d1) + Hex(d2).substr(0, 8));
  // Lengths the 32-bit counter cannot give, and none at all, are refused.
  EXPECT_FALSE(X963DeriveKey(TaSHA1::Class, z.data(), 5, 0, out, nullptr, 0));
  EXPECT_FALSE(X963DeriveKey(TaSHA1::Class, z.data(), 5, uint64_t{1} << 32, out, nullptr, 0));
  EXPECT_FALSE(X963DeriveKey(TaSHA1::Class, z.data(), 5, (uint64_t{1} << 32) + 24, out, nullptr, 0));
  // out held 24 bytes before these calls, so the refusals leave it empty, not untouched.
  EXPECT_TRUE(out.empty());

  TaCMS3DESwrap wrap;
  // Without ukm: the wrap identifier with its NULL, then tag A2 around the key length in bits as
  // four bytes: 0xC0 = 192 = 24 × 8, the CMS3DESwrap KekLength.
  EXPECT_EQ(Hex(EncodeEccCmsSharedInfo(wrap, nullptr, 0)),
            Hex(dertest::Bytes("30 19 30 0F" + k3desWrap + "05 00 A2 06 04 04 00 00 00 C0")));
  const std::vector<uint8_t> ukm(64, 0x11);
  const TDerBlob withUkm = EncodeEccCmsSharedInfo(wrap, ukm.data(), 64);
  // With 64 bytes of ukm it appears under tag A0: 0x42 = 66 covers the OCTET STRING header 04 40
  // and its 64 bytes of 0x11, which are 128 hex '1' characters.
  EXPECT_NE(Hex(withUkm).find("A0420440" + std::string(128, '1')), std::string::npos) << Hex(withUkm);
  TaAes128Wrap aes;
  // AES-128 wrap: no NULL parameter is written, and 0x80 = 128 = 16 × 8.
  EXPECT_EQ(Hex(EncodeEccCmsSharedInfo(aes, nullptr, 0)),
            Hex(dertest::Bytes("30 15 30 0B" + kAes128Wrap + "A2 06 04 04 00 00 00 80")));
}

}  // namespace
