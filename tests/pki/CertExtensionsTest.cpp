// Certificate and CRL extension values read from hand-built DER (the forms OpenSSL
// cannot be asked to write, the maker's and national extensions, the refusals) and
// written back; the key usage mask; the extension kinds; the nesting bound of subject
// directory attributes.
#include "pki/CertExtensions.h"

#include "pki/DerWriter.h"
#include "pki/OidTable.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ExtensionTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Bytes;
using dertest::Hex;
using exttest::CheckCases;
using exttest::DecodeWhole;
using exttest::Oid;
using exttest::ReadValue;
using exttest::Tlv;

// Converts ASCII to the hex text the fixtures are built from, so readable strings can be
// concatenated with Tlv output and literal hex such as "AABB" before Bytes parses the whole into
// octets.
std::string Text(const std::string& ascii) { return testsupport::ToHex(ascii); }

// Twenty octets counting up from 00 to 13, used as both a subject key identifier and an authority
// key identifier so the read-back value can be compared to this text.
const std::string kKey20 = "000102030405060708090A0B0C0D0E0F10111213";
const std::string kDirName = Tlv(0xA4, Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x0C, Text("CA"))))));
// A primitive [6] (0x86) holding the URI text directly, with no inner string tag; shared by the
// alt name, name constraint and access location rows.
const std::string kUri = Tlv(0x86, Text("http://example.com/ca.crl"));
// One attribute: the type OID, then a SET with one UTF8String value. It is the innermost level of
// every structure NestedDirectoryAttributes builds.
const std::string kCommonNameAttribute = Tlv(0x30, Oid("2.5.4.3") + Tlv(0x31, Tlv(0x0C, Text("A"))));


TEST(CertExtensions, ValuesReadAndWriteBack) {
  // GeneralizedTime texts shared by the usage-period rows; 2024 must go under [0] and 2025 under
  // [1], which the wrong-order row swaps to be refused.
  const std::string gt2024 = Text("20240101000000Z");
  const std::string gt2025 = Text("20250101000000Z");
  // Each row gives a name, the extension OID, its DER value in hex, and whether the value must be
  // accepted. Worked examples: "03 02 05 A0" is a 2-octet BIT STRING with 5 unused bits over A0;
  // "03 02 08 80" claims 8 unused bits and is refused; "03 01 03" claims 3 unused bits with no bit
  // octet; "03 03 80" declares 3 octets but carries one. "7F" plus 38 'E' characters is a 20-octet
  // positive INTEGER. "1E 08" is a BMPString of four two-octet characters. Financial criteria
  // needs two BOOLEANs.
  CheckCases({
      {"subject key identifier", "2.5.29.14", Tlv(0x04, kKey20), true},
      {"subject key identifier not an OCTET STRING", "2.5.29.14", "02 01 00", false},
      {"S-box identifier", "1.3.6.1.4.1.18032.5.1", "04 04 01 02 03 04", true},
      {"key usage", "2.5.29.15", "03 02 05 A0", true},
      {"key usage without bits", "2.5.29.15", "03 01 00", true},
      {"key usage with decipherOnly", "2.5.29.15", "03 03 07 80 80", true},
      {"key usage of five octets", "2.5.29.15", "03 06 00 80 00 00 00 01", true},
      {"key usage not a BIT STRING", "2.5.29.15", "04 02 05 A0", false},
      {"key usage with 8 unused bits", "2.5.29.15", "03 02 08 80", false},
      {"key usage, unused bits without a bit octet", "2.5.29.15", "03 01 03", false},
      {"key usage cut short after its unused bits", "2.5.29.15", "03 03 80", false},
      // Private key usage period: [0] and [1] IMPLICIT GeneralizedTime (RFC 5280), and
      // the EXPLICIT form older programs wrote, each written back as read.
      {"usage period, both times", "2.5.29.16", Tlv(0x30, Tlv(0x80, gt2024) + Tlv(0x81, gt2025)), true},
      {"usage period, notAfter only", "2.5.29.16", Tlv(0x30, Tlv(0x81, gt2025)), true},
      {"usage period, EXPLICIT times", "2.5.29.16",
       Tlv(0x30, Tlv(0xA0, Tlv(0x18, gt2024)) + Tlv(0xA1, Tlv(0x17, Text("250101000000Z")))), true},
      {"usage period, empty", "2.5.29.16", "30 00", true},
      {"usage period, impossible date", "2.5.29.16", Tlv(0x30, Tlv(0x80, Text("20241301000000Z"))), false},
      {"usage period, times in the wrong order", "2.5.29.16", Tlv(0x30, Tlv(0x81, gt2025) + Tlv(0x80, gt2024)), false},
      {"usage period, element after notAfter", "2.5.29.16", Tlv(0x30, Tlv(0x81, gt2025) + "05 00"), false},
      {"basic constraints, empty", "2.5.29.19", "30 00", true},
      {"basic constraints, CA", "2.5.29.19", "30 03 01 01 FF", true},
      {"basic constraints, CA and path length 0", "2.5.29.19", "30 06 01 01 FF 02 01 00", true},
      {"basic constraints, cA FALSE written out", "2.5.29.19", "30 03 01 01 00", true},
      {"basic constraints, path length alone", "2.5.29.19", "30 03 02 01 05", true},
      {"basic constraints, INTEGER before BOOLEAN", "2.5.29.19", "30 06 02 01 00 01 01 FF", false},
      {"CRL number", "2.5.29.20", "02 01 05", true},
      {"CRL number of 20 octets", "2.5.29.20", Tlv(0x02, "7F" + std::string(38, 'E')), true},
      {"CRL number, context tag", "2.5.29.20", "80 01 05", false},
      {"CRL number, empty INTEGER", "2.5.29.20", "02 00", false},
      {"delta CRL indicator", "2.5.29.27", "02 02 01 00", true},
      {"invalidity date, GeneralizedTime", "2.5.29.24", Tlv(0x18, Text("20240315120000Z")), true},
      {"invalidity date, UTCTime", "2.5.29.24", Tlv(0x17, Text("240315120000Z")), true},
      {"invalidity date, not a time", "2.5.29.24", "04 01 00", false},
      {"subject alt name", "2.5.29.17", Tlv(0x30, Tlv(0x82, Text("example.com")) + kUri), true},
      {"subject alt name, empty", "2.5.29.17", "30 00", false},
      {"issuer alt name", "2.5.29.18", Tlv(0x30, Tlv(0x81, Text("ca@example.com"))), true},
      {"certificate issuer", "2.5.29.29", Tlv(0x30, kDirName), true},
      {"name constraints", "2.5.29.30",
       Tlv(0x30,
           Tlv(0xA0, Tlv(0x30, Tlv(0x82, Text(".example.com")))) + Tlv(0xA1, Tlv(0x30, Tlv(0x81, Text("x.org"))))),
       true},
      {"name constraints, excluded only", "2.5.29.30", Tlv(0x30, Tlv(0xA1, Tlv(0x30, kDirName))), true},
      {"name constraints, subtree with a minimum", "2.5.29.30",
       Tlv(0x30, Tlv(0xA0, Tlv(0x30, Tlv(0x82, Text("a.com")) + "80 01 00"))), false},
      {"name constraints, empty permitted", "2.5.29.30", Tlv(0x30, "A0 00"), false},
      {"name constraints, excluded before permitted", "2.5.29.30",
       Tlv(0x30, Tlv(0xA1, Tlv(0x30, kUri)) + Tlv(0xA0, Tlv(0x30, kUri))), false},
      // Authority key identifier: the IMPLICIT key id; the EXPLICIT one (kept so);
      // a primitive [0] whose bytes look like an OCTET STRING is not unwrapped.
      {"authority key id", "2.5.29.35", Tlv(0x30, Tlv(0x80, kKey20)), true},
      {"authority key id, EXPLICIT", "2.5.29.35", Tlv(0x30, Tlv(0xA0, Tlv(0x04, kKey20))), true},
      {"authority key id, issuer and serial", "2.5.29.35",
       Tlv(0x30, Tlv(0x80, "AABB") + Tlv(0xA1, kDirName) + "82 02 00 FF"), true},
      {"authority key id, serial in a constructed [2]", "2.5.29.35", Tlv(0x30, "A2 03 02 01 07"), true},
      {"authority key id, issuer in a SEQUENCE", "2.5.29.35", Tlv(0x30, Tlv(0xA1, Tlv(0x30, kDirName))), true},
      {"authority key id, empty", "2.5.29.35", "30 00", true},
      {"authority key id, serial before key id", "2.5.29.35", Tlv(0x30, "82 01 07" + Tlv(0x80, "AABB")), false},
      {"authority key id, empty issuer", "2.5.29.35", Tlv(0x30, "A1 00"), false},
      {"authority key id, obsolete OID", "2.5.29.1", Tlv(0x30, Tlv(0x80, kKey20)), true},
      {"authority info access, listed and unlisted methods", "1.3.6.1.5.5.7.1.1",
       Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.48.1") + kUri) + Tlv(0x30, Oid("1.2.3.4.5") + kUri)), true},
      {"authority info access, no location", "1.3.6.1.5.5.7.1.1", Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.48.1"))),
       false},
      {"extended key usage, listed and unlisted", "2.5.29.37",
       Tlv(0x30, Oid("1.3.6.1.5.5.7.3.1") + Oid("1.2.3.4.5") + Oid("1.3.6.1.5.5.7.3.2")), true},
      {"extended key usage, empty", "2.5.29.37", "30 00", true},
      {"extended key usage, not an OID", "2.5.29.37", "30 03 02 01 00", false},
      {"subject directory attributes", "2.5.29.9",
       Tlv(0x30, kCommonNameAttribute + Tlv(0x30, Oid("1.2.3.4.99") + Tlv(0x31, "02 01 05"))), true},
      {"subject directory attributes, empty", "2.5.29.9", "30 00", false},
      {"subject directory attributes holding an extension", "2.5.29.9",
       Tlv(0x30, Tlv(0x30, Oid("2.5.29.19") + Tlv(0x31, "30 00"))), false},
      {"Netscape certificate type", "2.16.840.1.113730.1.1", "03 02 07 80", true},
      {"Netscape comment", "2.16.840.1.113730.1.13", Tlv(0x16, Text("a comment")), true},
      {"Netscape comment as UTF8String", "2.16.840.1.113730.1.13", Tlv(0x0C, Text("note")), true},
      {"Netscape base URL", "2.16.840.1.113730.1.2", Tlv(0x16, Text("http://x/")), true},
      {"Netscape revocation URL", "2.16.840.1.113730.1.3", Tlv(0x16, Text("rev")), true},
      {"Netscape CA revocation URL", "2.16.840.1.113730.1.4", Tlv(0x16, Text("carev")), true},
      {"Netscape renewal URL", "2.16.840.1.113730.1.7", Tlv(0x16, Text("renew")), true},
      {"Netscape CA policy URL", "2.16.840.1.113730.1.8", Tlv(0x16, Text("policy")), true},
      {"Netscape SSL server name", "2.16.840.1.113730.1.12", Tlv(0x16, Text("*.example.com")), true},
      {"Netscape comment, not a string", "2.16.840.1.113730.1.13", "02 01 00", false},
      {"financial criteria", "1.3.6.1.4.1.311.2.1.27", "30 06 01 01 FF 01 01 00", true},
      {"financial criteria, one BOOLEAN", "1.3.6.1.4.1.311.2.1.27", "30 03 01 01 FF", false},
      {"enrolment certificate type", "1.3.6.1.4.1.311.20.2", "1E 08 00 55 00 73 00 65 00 72", true},
      {"CA version", "1.3.6.1.4.1.311.21.1", "02 03 01 00 01", true},
      {"CA version of five octets", "1.3.6.1.4.1.311.21.1", "02 05 01 00 00 00 01", false},
      {"DRFO code", "1.2.804.2.1.1.1.11.1.4.1.1", Tlv(0x13, Text("1234567890")), true},
      {"DRFO code in a SET", "1.2.804.2.1.1.1.11.1.4.1.1", Tlv(0x31, Tlv(0x13, Text("1234567890"))), true},
      {"DRFO code, two strings in the SET", "1.2.804.2.1.1.1.11.1.4.1.1",
       Tlv(0x31, Tlv(0x13, Text("1")) + Tlv(0x13, Text("2"))), false},
  });
}

// The identifier-only extensions refuse every value and write nothing.
TEST(CertExtensions, IdentifierOnlyClassesAnswerFalse) {
  // Each OID is created through the registry, then fed an ENUMERATED, an empty SEQUENCE and a
  // SEQUENCE with a [0] element. Every value must be refused with a reported parse failure.
  for (const char* oid : {"2.5.29.21", "2.5.29.23", "2.5.29.28", "2.5.29.33", "2.5.29.36", "1.3.6.1.5.5.7.1.12"}) {
    const auto extension = exttest::CreateRegistered<TX509CertificateExtension>(oid);
    ASSERT_NE(extension, nullptr) << oid;
    for (const char* hex : {"0A 01 01", "30 00", "30 03 80 01 FF"}) {
      // A new counter for each value, so every refusal has to report its own failure rather than
      // lean on an earlier one.
      const objtest::ParseFailedCounter failures;
      EXPECT_FALSE(DecodeWhole(*extension, Bytes(hex))) << oid << " " << hex;
      EXPECT_GT(failures.Count(), 0) << oid;
    }
    // Even after the refused decodes, encoding gives an empty blob, so nothing is written for
    // these extensions.
    EXPECT_TRUE(extension->Encode().Empty()) << oid;
  }
}

TEST(CertExtensions, KeyUsageMask) {
  // Read: the first octet is the mask's least significant byte.
  const struct {
    const char* hex;
    uint32_t mask;
  } read[] = {{"03 02 05 A0", 0xA0}, {"03 01 00", 0}, {"03 03 07 80 80", 0x8080}, {"03 06 00 80 00 00 00 01", 0}};
  for (const auto& c : read) {
    const auto usage = ReadValue<TceKeyUsage>("2.5.29.15", c.hex);
    ASSERT_NE(usage, nullptr) << c.hex;
    EXPECT_EQ(usage->Mask, c.mask) << c.hex;
  }
  // Built from a mask: the shortest BIT STRING; mask 0 is the empty one.
  const struct {
    uint32_t mask;
    const char* hex;
  } built[] = {{0xA0, "03 02 05 A0"},      {0x06, "03 02 01 06"}, {0x8000, "03 03 07 00 80"},
               {0x8080, "03 03 07 80 80"}, {0x80, "03 02 07 80"}, {0, "03 01 00"}};
  for (const auto& c : built) {
    TceKeyUsage usage;
    usage.Mask = c.mask;
    // Encoding is compared as hex text, so a failure shows both octet strings side by side.
    EXPECT_EQ(Hex(usage.Encode()), Hex(Bytes(c.hex))) << c.mask;
    TceKeyUsage again;
    // Each built form must also decode back to the same mask, so read and write agree in both
    // directions.
    ASSERT_TRUE(DecodeWhole(again, Bytes(c.hex))) << c.hex;
    EXPECT_EQ(again.Mask, c.mask);
  }
}

TEST(CertExtensions, FieldsRead) {
  const auto akid = ReadValue<TceAuthorityKeyIdentifierNew>(
      "2.5.29.35", Tlv(0x30, Tlv(0x80, "AABB") + Tlv(0xA1, kDirName) + "82 02 00 FF"));
  ASSERT_NE(akid, nullptr);
  EXPECT_EQ(Hex(akid->KeyId), "AABB");
  ASSERT_NE(akid->Issuer, nullptr);
  ASSERT_EQ(akid->Issuer->Names.size(), 1u);
  // The tag comes from kDirName's 0xA4, read back as choice 4 of the GeneralName.
  EXPECT_EQ(akid->Issuer->Names[0]->ChoiceTag(), 4u);
  // The serial's leading 00 octet from "82 02 00 FF" is kept as read, not trimmed.
  EXPECT_EQ(Hex(akid->SerialNumber), "00FF");

  // A constructed [0] holding an OCTET STRING is unwrapped; a primitive [0] is the
  // identifier itself, whatever its bytes look like.
  const auto wrapped = ReadValue<TceAuthorityKeyIdentifierNew>("2.5.29.35", Tlv(0x30, Tlv(0xA0, Tlv(0x04, kKey20))));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(Hex(wrapped->KeyId), kKey20);
  // A primitive [0] whose content is the octets 04 02 AA BB. It is taken as the identifier itself,
  // so all four octets come back.
  const auto lookalike = ReadValue<TceAuthorityKeyIdentifierNew>("2.5.29.35", Tlv(0x30, Tlv(0x80, "04 02 AA BB")));
  ASSERT_NE(lookalike, nullptr);
  EXPECT_EQ(Hex(lookalike->KeyId), "0402AABB");

  const auto eku = ReadValue<TceExtKeyUsage>("2.5.29.37", Tlv(0x30, Oid("1.3.6.1.5.5.7.3.1") + Oid("1.2.3.4.5")));
  ASSERT_NE(eku, nullptr);
  ASSERT_EQ(eku->PurposeIndexes().size(), 2u);
  // The known purpose maps to an OID table index. The unknown one gets OidUnknown, and its dotted
  // text is kept separately in UnlistedPurposes, in input order.
  EXPECT_NE(eku->PurposeIndexes()[0], OidUnknown);
  EXPECT_EQ(eku->PurposeIndexes()[1], OidUnknown);
  EXPECT_EQ(eku->UnlistedPurposes(), std::vector<AnsiString>{"1.2.3.4.5"});

  const auto period = ReadValue<TcePrivateKeyUsagePeriod>(
      "2.5.29.16", Tlv(0x30, Tlv(0x80, Text("20240101000000Z")) + Tlv(0x81, Text("20250101000000Z"))));
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->NotBefore.Text, "20240101000000Z");
  EXPECT_EQ(period->NotAfter.Text, "20250101000000Z");
  // Besides keeping each time's text, both times are converted to FileTime values that order the
  // same way as the dates.
  EXPECT_LT(period->NotBefore.FileTime, period->NotAfter.FileTime);

  const auto number = ReadValue<TceCRLNumber>("2.5.29.20", "02 02 01 00");
  ASSERT_NE(number, nullptr);
  // "02 02 01 00" is the INTEGER 0x0100, which is 256 as a BIGNUM word.
  EXPECT_EQ(BN_get_word(number->Value().get()), 256u);

  const auto basic = ReadValue<TceBasicConstraints>("2.5.29.19", "30 06 01 01 FF 02 01 03");
  ASSERT_NE(basic, nullptr);
  EXPECT_TRUE(basic->CA);
  EXPECT_TRUE(basic->PathLenPresent);
  // The path length comes from the trailing "02 01 03", and its presence is flagged separately
  // from its value.
  EXPECT_EQ(basic->PathLenConstraint, 3);
}

// Every extension class answers its own kind number.
TEST(CertExtensions, ExtensionKinds) {
  // Pairs each registered extension OID with the kind number its class must answer, listed in kind
  // order.
  const struct {
    const char* oid;
    int kind;
  } kinds[] = {{"2.5.29.9", 0},
               {"2.5.29.14", 1},
               {"2.5.29.15", 2},
               {"2.5.29.16", 3},
               {"2.5.29.17", 4},
               {"2.5.29.18", 5},
               {"2.5.29.19", 6},
               {"2.5.29.20", 7},
               {"2.5.29.21", 8},
               {"2.5.29.23", 9},
               {"2.5.29.24", 10},
               {"2.5.29.27", 11},
               {"2.5.29.28", 12},
               {"2.5.29.29", 13},
               {"2.5.29.30", 14},
               {"2.5.29.31", 15},
               {"2.5.29.32", 16},
               {"2.5.29.33", 17},
               {"2.5.29.36", 18},
               {"2.5.29.35", 19},
               {"2.5.29.37", 20},
               {"1.3.6.1.4.1.18032.5.1", 21},
               {"1.3.6.1.5.5.7.1.3", 22},
               {"2.5.29.46", 23},
               {"1.2.804.2.1.1.1.11.1.4.1.1", 24},
               {"1.3.6.1.5.5.7.1.1", 25},
               {"2.16.840.1.113730.1.1", 26},
               {"1.3.6.1.4.1.311.2.1.27", 27},
               {"2.16.840.1.113730.1.13", 28},
               {"1.3.6.1.4.1.311.20.2", 30},
               {"1.3.6.1.4.1.311.21.1", 31},
               {"1.3.6.1.5.5.7.1.12", 32},
               {"2.16.840.1.113730.1.8", 33},
               {"2.5.29.1", 34},
               {"2.16.840.1.113730.1.2", 35},
               {"2.16.840.1.113730.1.3", 36},
               {"2.16.840.1.113730.1.4", 37},
               {"2.16.840.1.113730.1.7", 38},
               {"2.16.840.1.113730.1.12", 39}};
  for (const auto& k : kinds) {
    // Every OID must be registered; a null result stops the test for that entry before
    // ExtensionKind is called.
    const auto extension = exttest::CreateRegistered<TX509CertificateExtension>(k.oid);
    ASSERT_NE(extension, nullptr) << k.oid;
    EXPECT_EQ(extension->ExtensionKind(), k.kind) << k.oid;
  }
}

// An attribute whose value is itself subject directory attributes: the way an
// attribute class could hold an extension that holds attributes in turn.
class TtNestingAttribute final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override { return Inner.Decode(Data, Len, Pos); }
  TDerBlob Encode() const override { return Inner.Encode(); }
  TceSubjectDirectoryAttributes Inner;
};
// Described as a TsmIdentifiedAttribute subclass under OID index 268. NestingIsBounded points that
// index at this class through TOidClassOverride.
inline constexpr TClass TtNestingAttribute::Class =
    DescribeClass<TtNestingAttribute, TsmIdentifiedAttribute>("TtNestingAttribute", {.OidIndex = 268});

// Subject directory attributes nested Depth times through that attribute.
std::string NestedDirectoryAttributes(int Depth) {
  // Depth 0 gives SEQUENCE { common name attribute }. Each further level wraps the previous value
  // as SEQUENCE { SEQUENCE { OID, SET { previous } } }: one attribute whose single value is the
  // whole previous structure.
  std::string value = Tlv(0x30, kCommonNameAttribute);
  for (int i = 0; i < Depth; ++i) value = Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.4.1.311.17.1") + Tlv(0x31, value)));
  return value;
}

TEST(CertExtensions, NestingIsBounded) {
  // Held for the whole test, so attributes with index 268 decode through TtNestingAttribute and
  // each level recurses.
  const TOidClassOverride nesting(268, TtNestingAttribute::Class);
  // Up to the bound the structure reads and writes back.
  const std::string allowed = NestedDirectoryAttributes(kMaxObjectNesting - 1);
  TceSubjectDirectoryAttributes shallow;
  ASSERT_TRUE(DecodeWhole(shallow, Bytes(allowed)));
  EXPECT_EQ(Hex(shallow.Encode()), Hex(Bytes(allowed)));
  // One level more is refused, and so is a deep input, without exhausting the stack.
  TceSubjectDirectoryAttributes tooDeep;
  // One level past the bound is the first refused depth, which fixes the exact cut-off.
  EXPECT_FALSE(DecodeWhole(tooDeep, Bytes(NestedDirectoryAttributes(kMaxObjectNesting))));
  std::vector<uint8_t> deep;
  {
    // Built bottom-up with the writer: 1,000 levels.
    TDerBlob value = dertest::Blob(Tlv(0x30, kCommonNameAttribute));
    const std::vector<uint8_t> oid = Bytes(Oid("1.3.6.1.4.1.311.17.1"));
    // Each pass moves the previous blob into a SET, pairs it with the OID and wraps it in two
    // SEQUENCEs, producing the same shape as NestedDirectoryAttributes at 1,000 levels.
    for (int i = 0; i < 1000; ++i)
      value = DerEncodeSequence(DerEncodeSequence(DerBlobFromBytes(oid.data(), static_cast<int32_t>(oid.size())),
                                                  DerEncodeSet(std::move(value))));
    // The octets are copied out before the blob goes out of scope with the block.
    deep.assign(value.Data(), value.Data() + value.Len());
  }
  TceSubjectDirectoryAttributes deepest;
  // Far past the bound, decoding must stop with a refusal instead of recursing through all 1,000
  // levels.
  EXPECT_FALSE(DecodeWhole(deepest, deep));
}

}  // namespace
