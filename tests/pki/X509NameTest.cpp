// X.509 names: Names, RDNs and the name attribute classes read from and written to DER,
// an ID's name as a commonName, and the bounds the reader keeps.
#include "pki/CmsReaders.h"
#include "pki/GenericEncoders.h"
#include "pki/NameAttributes.h"
#include "pki/OidTable.h"
#include "pki/X509Name.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/NameTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Blob;
using dertest::Bytes;
using dertest::Hex;
using nametest::Describe;
using objtest::ParseFailedCounter;

// One row of the Vectors table: the DER of a Name, whether ReadRDNSequence must accept it, and the
// Describe text expected when it does; refused rows leave content empty and it is never compared.
struct NameCase {
  const char* what;
  const char* hex;
  bool ok;
  const char* content;  // Describe of the Name read
};

// A Name that reads is written back byte for byte.
const NameCase kNameCases[] = {
    {"empty Name", "30 00", true, "<empty>"},
    {"RDN of commonName then countryName, not sorted",
     "30 1A 31 18 30 0B 06 03 55 04 03 13 04 41 42 43 44 30 09 06 03 55 04 06 13 02 44 45", true,
     "Tna_commonName 19:41424344 + Tna_countryName 19:4445"},
    {"empty RDN", "30 0E 31 00 31 0A 30 08 06 03 55 04 03 13 01 41", true, "{} / Tna_commonName 19:41"},
    {"emailAddress as IA5String", "30 16 31 14 30 12 06 09 2A 86 48 86 F7 0D 01 09 01 16 05 61 40 62 2E 63", true,
     "Tna_emailAddress 22:6140622E63"},
    {"dateOfBirth as GeneralizedTime",
     "30 1F 31 1D 30 1B 06 08 2B 06 01 05 05 07 09 01 18 0F 31 39 37 30 30 31 30 31 30 30 30 30 30 30 5A", true,
     "Tna_dateOfBirth 24:31393730303130313030303030305A"},
    {"EDRPOU", "30 1C 31 1A 30 18 06 0C 2A 86 24 02 01 01 01 0B 01 04 02 01 13 08 31 32 33 34 35 36 37 38", true,
     "Tna_UaEDRPOU 19:3132333435363738"},
    {"unlisted type with an INTEGER", "30 0C 31 0A 30 08 06 03 55 04 2D 02 01 05", true,
     "Tna_Unknown(2.5.4.45) 2:020105"},
    {"unlisted type with a SEQUENCE", "30 11 31 0F 30 0D 06 03 55 04 2D 30 06 02 01 05 13 01 41", true,
     "Tna_Unknown(2.5.4.45) 16:3006020105130141"},
    {"postalAddress", "30 1C 31 1A 30 18 06 03 55 04 10 30 11 13 09 4D 61 69 6E 20 53 74 20 31 0C 04 54 6F 77 6E",
     true, "Tna_postalAddress 19:4D61696E2053742031 12:546F776E"},
    {"registeredAddress without lines", "30 0B 31 09 30 07 06 03 55 04 1A 30 00", true, "Tna_registeredAddress"},
    {"facsimileTelephoneNumber", "30 10 31 0E 30 0C 06 03 55 04 17 13 05 2B 34 39 20 31", true,
     "Tna_facsimileTelephoneNumber 19:2B34392031"},
    {"role named by a URI", "30 14 31 12 30 10 06 03 55 04 48 30 09 A1 07 86 05 75 72 6E 3A 72", true,
     "Tna_role {name [6] urn:r}"},
    {"role of an empty RoleSyntax", "30 0B 31 09 30 07 06 03 55 04 48 30 00", true, "Tna_role {}"},
    // Refused.
    {"INTEGER under commonName", "30 0C 31 0A 30 08 06 03 55 04 03 02 01 05", false, ""},
    {"third element in an AttributeTypeAndValue", "30 0E 31 0C 30 0A 06 03 55 04 03 13 01 41 05 00", false, ""},
    {"listed type without a class (telexNumber)", "30 0C 31 0A 30 08 06 03 55 04 15 13 01 41", false, ""},
    {"algorithm OID as a type", "30 12 31 10 30 0E 06 09 2A 86 48 86 F7 0D 01 01 01 13 01 41", false, ""},
    {"AttributeTypeAndValue of the type alone", "30 09 31 07 30 05 06 03 55 04 03", false, ""},
    {"empty AttributeTypeAndValue", "30 04 31 02 30 00", false, ""},
    {"unlisted type with an indefinite-length value", "30 10 31 0E 30 0C 06 03 55 04 2D 30 80 02 01 05 00 00",
     false, ""},
    {"unlisted type whose value runs past the data", "30 0C 31 0A 30 08 06 03 55 04 2D 04 05 41", false, ""},
    {"postalAddress with a line that is not a string",
     "30 11 31 0F 30 0D 06 03 55 04 10 30 06 13 01 41 02 01 01", false, ""},
    {"role of an INTEGER", "30 0E 31 0C 30 0A 06 03 55 04 48 30 03 02 01 05", false, ""},
    {"role with an element after its name", "30 16 31 14 30 12 06 03 55 04 48 30 0B A1 07 86 05 75 72 6E 3A 72 05 00",
     false, ""},
    {"role whose [1] is empty", "30 0D 31 0B 30 09 06 03 55 04 48 30 02 A1 00", false, ""},
    {"RDN that is not a SET", "30 0C 30 0A 30 08 06 03 55 04 03 13 01 41", false, ""},
};

// Each row is read from position 0 over its whole buffer; an accepted row must use up every byte,
// describe as expected and encode to the exact input, so element order inside an RDN's SET is kept
// as read (commonName before countryName above) and never re-sorted.
TEST(X509Name, Vectors) {
  for (const NameCase& c : kNameCases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    const auto len = static_cast<int32_t>(data.size());
    int32_t pos = 0;
    const std::unique_ptr<TX509RDNSequence> name = ReadRDNSequence(data.data(), len, pos);
    // ASSERT ends the whole test at the first row whose outcome differs, so rows after it are not
    // run until it passes.
    ASSERT_EQ(name != nullptr, c.ok) << c.what;
    if (!name) continue;
    // pos equal to len shows the reader stopped exactly at the end of the outer SEQUENCE.
    EXPECT_EQ(pos, len) << c.what;
    EXPECT_EQ(Describe(*name), c.content) << c.what;
    EXPECT_EQ(Hex(name->Encode()), Hex(data)) << c.what;
  }
}

// Every accepted string tag (class and constructed bit ignored) is kept with its bytes
// and written back under the same tag.
TEST(X509Name, StringValuesOfEveryAcceptedTag) {
  // The universal tags kept as strings: 12 UTF8String, 18 NumericString, 19 PrintableString, 20
  // TeletexString, 21 VideotexString, 22 IA5String, 23 UTCTime, 24 GeneralizedTime, 25
  // GraphicString, 26 VisibleString, 27 GeneralString, 28 UniversalString and 30 BMPString; the
  // two time types are accepted like text.
  for (uint8_t tag : {12, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30}) {
    // Each value is four bytes, the tag, length 2 and the bytes 41 42, which is what the fixed
    // prefix's lengths count on.
    const std::vector<uint8_t> value = {tag, 0x02, 0x41, 0x42};
    // Prefix lengths: the ATV's 09 is the 5-byte OID plus the 4-byte value, the SET's 0B is 2 + 9
    // and the SEQUENCE's 0D is 2 + 11, so only the tag byte differs between iterations.
    std::vector<uint8_t> name = Bytes("30 0D 31 0B 30 09 06 03 55 04 03");
    name.insert(name.end(), value.begin(), value.end());
    int32_t pos = 0;
    const std::unique_ptr<TX509RDNSequence> read = ReadRDNSequence(name.data(), static_cast<int32_t>(name.size()), pos);
    ASSERT_NE(read, nullptr) << int(tag);
    // A reference dynamic_cast throws std::bad_cast when the attribute read is not a commonName,
    // which fails the test instead of reading a wrong object.
    const auto& cn = dynamic_cast<const Tna_commonName&>(*read->RDNs[0]->Attributes[0]);
    EXPECT_EQ(cn.Tag, tag);
    EXPECT_EQ(cn.Text, "AB");
    EXPECT_EQ(Hex(read->Encode()), Hex(name)) << int(tag);
  }
  // Same prefix and lengths as above, but with tags outside the accepted set (INTEGER, OCTET
  // STRING, NULL, OBJECT IDENTIFIER, SEQUENCE and 29), each of which must make the whole Name
  // fail.
  for (uint8_t tag : {2, 4, 5, 6, 16, 29}) {
    std::vector<uint8_t> name = Bytes("30 0D 31 0B 30 09 06 03 55 04 03");
    name.insert(name.end(), {tag, 0x02, 0x41, 0x42});
    int32_t pos = 0;
    EXPECT_EQ(ReadRDNSequence(name.data(), static_cast<int32_t>(name.size()), pos), nullptr) << int(tag);
  }
}

// The one table of string attribute types agrees with the OID table and the registry:
// every kind creates its own class from its OID.
TEST(X509Name, StringAttributeTable) {
  // Kinds run from 0 up to the Unknown sentinel, and kStringNameAttributes is indexed by kind, so
  // every row of the table is checked once.
  for (TNameAttributeKind kind = 0; kind < kNameAttributeKindUnknown; ++kind) {
    const TStringNameAttributeRow& row = kStringNameAttributes[kind];
    const uint16_t index = row.Class->OidIndex();
    // arcs[0] holds the arc count and the arcs follow from arcs[1], the layout OidArcsToText is
    // given here, built from the OID table entry of the class's index.
    TOidArcs arcs{};
    const std::span<const uint32_t> entry = OidTableEntry(index);
    arcs[0] = static_cast<uint32_t>(entry.size());
    std::copy(entry.begin(), entry.end(), arcs.begin() + 1);
    EXPECT_EQ(OidArcsToText(arcs), row.Oid) << row.Class->Name;
    // Compares addresses: looking up the index must give back the very class object in the row,
    // not merely an equal one.
    EXPECT_EQ(&ClassOfOidIndex(index), row.Class) << row.Class->Name;
    // Creating from the class must give a string attribute whose AttributeKind is the row's own
    // kind, tying table position, class and kind together.
    const auto attribute = CreateObjectAs<TX509NameAttributeString>(*row.Class);
    ASSERT_NE(attribute, nullptr) << row.Class->Name;
    EXPECT_EQ(attribute->AttributeKind(), kind) << row.Class->Name;
  }
  EXPECT_EQ(Tna_Unknown().AttributeKind(), kNameAttributeKindUnknown);
  EXPECT_EQ(Tna_Unknown().OidIndex(), OidUnknown);
  // The fixed numbers 35 and 34 pin these two kinds, so reordering the table breaks these checks.
  EXPECT_EQ(Tna_dateOfBirth().AttributeKind(), 35);
  EXPECT_EQ(Tna_destinationIndicator().AttributeKind(), 34);
}

// An ID's name: a commonName of tag 19 whatever its characters, written in the bag as
// an Attribute, and read back from there with its tag and bytes.
TEST(X509Name, IdNameIsACommonNameOfTag19) {
  // Per case: the text, the commonName's own DER, and the DER of the whole Attribute, a SEQUENCE
  // of the OID and a SET holding the value.
  const struct {
    AnsiString text;
    const char* value;
    const char* attribute;
  } cases[] = {
      {"Test", "13 04 54 65 73 74", "30 0D 06 03 55 04 03 31 06 13 04 54 65 73 74"},
      {"J\xF6rg & co", "13 09 4A F6 72 67 20 26 20 63 6F", "30 12 06 03 55 04 03 31 0B 13 09 4A F6 72 67 20 26 20 63 6F"},
      {"", "13 00", "30 09 06 03 55 04 03 31 02 13 00"},
  };
  // The second text holds byte F6 and '&', neither of which PrintableString allows, yet tag 19 is
  // kept and the bytes are written unchanged; the empty text gives the value 13 00.
  for (const auto& c : cases) {
    const std::unique_ptr<TASN1Primitive> created = Tna_commonName::Class.Create();
    auto& cn = dynamic_cast<Tna_commonName&>(*created);
    cn.Tag = 19;
    cn.Text = c.text;
    EXPECT_EQ(Hex(cn.Encode()), Hex(Bytes(c.value))) << c.text;
    // For "Test" the Attribute is 30 0D: the 5-byte OID plus the 8-byte SET (31 06 around the
    // 6-byte value) make 13.
    const TDerBlob attribute = EncodeAttribute(cn);
    EXPECT_EQ(Hex(attribute), Hex(Bytes(c.attribute))) << c.text;

    int32_t pos = 0;
    std::unique_ptr<TsmIdentifiedAttribute> read;
    // ReadAttribute picks the class from the OID and returns false on refusal, leaving read
    // unusable, hence the ASSERT before the cast.
    ASSERT_TRUE(ReadAttribute(attribute.Data(), attribute.Len(), pos, read)) << c.text;
    const auto* back = dynamic_cast<const Tna_commonName*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Tag, 19);
    EXPECT_EQ(back->Text, c.text);
    // The object read reports OID index 400, the index its class carries for commonName's OID.
    EXPECT_EQ(back->OidIndex(), 400);
  }
}

// Decodes a RoleSyntax straight through Tna_role; written is the expected encoding when it differs
// from the input, and text is GetText as UTF-8.
TEST(X509Name, RoleSyntax) {
  const struct {
    const char* what;
    const char* hex;
    bool ok;
    const char* content;
    const char* written;  // null: as read
    const char* text;
  } cases[] = {
      {"empty", "30 00", true, "Tna_role {}", nullptr, ""},
      {"name alone", "30 05 A1 03 86 01 41", true, "Tna_role {name [6] A}", nullptr, "A"},
      {"authority and name", "30 0A A0 03 82 01 42 A1 03 86 01 41", true,
       "Tna_role {authority [2] B; name [6] A}", nullptr, "A, B"},
      {"authority inside a SEQUENCE", "30 0C A0 05 30 03 82 01 42 A1 03 86 01 41", true,
       "Tna_role {authority [2] B; name [6] A}", "30 0A A0 03 82 01 42 A1 03 86 01 41", "A, B"},
      {"authority alone", "30 05 A0 03 82 01 42", true, "Tna_role {authority [2] B; }", nullptr, "B"},
      {"name that is not a general name", "30 05 A1 03 02 01 05", false, "", nullptr, ""},
      {"name followed by an authority", "30 0A A1 03 86 01 41 A0 03 82 01 42", false, "", nullptr, ""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    Tna_role role;
    int32_t pos = 0;
    // A failed Decode ends the case here; pos and content are checked only for accepted ones.
    ASSERT_EQ(role.Decode(data.data(), static_cast<int32_t>(data.size()), pos), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(pos, static_cast<int32_t>(data.size())) << c.what;
    EXPECT_EQ(Describe(role), c.content) << c.what;
    EXPECT_EQ(Hex(role.Encode()), Hex(Bytes(c.written ? c.written : c.hex))) << c.what;
    // GetText puts the name first and the authority after it, so "authority and name" gives "A, B"
    // although B is encoded first.
    EXPECT_EQ(nametest::Utf8(role.GetText()), c.text) << c.what;
  }
}

TEST(X509Name, GetText) {
  // Only a role has a text: its name, then its authority's names, joined by ", ",
  // also after a piece that is empty.
  Tna_role role;
  auto uri = std::make_unique<TgnUniformResourceIdentifier>();
  uri->Text = "urn:x";
  role.RoleName = std::move(uri);
  EXPECT_EQ(role.GetText(), u"urn:x");
  role.RoleAuthority = std::make_unique<TX509GeneralNames>();
  // A directory name contributes an empty piece, but the ", " before it is still written, giving
  // "urn:x, ".
  role.RoleAuthority->Names.push_back(std::make_unique<TgnDirectoryName>());
  EXPECT_EQ(role.GetText(), u"urn:x, ");
  auto dns = std::make_unique<TgnDNSName>();
  dns->Text = "b.example";
  role.RoleAuthority->Names.push_back(std::move(dns));
  // A second authority name adds another separator, so the empty piece stays visible between two
  // commas.
  EXPECT_EQ(role.GetText(), u"urn:x, , b.example");

  // A commonName and a postalAddress with text in them both give an empty GetText; only a role
  // yields text.
  Tna_commonName cn;
  cn.Tag = 12;
  cn.Text = "Name";
  EXPECT_EQ(cn.GetText(), u"");
  Tna_postalAddress address;
  address.Lines.push_back({"Main St", 19});
  EXPECT_EQ(address.GetText(), u"");
}

TEST(X509Name, UnknownTypeKeepsItsOid) {
  // Under the same OID as read; an OID that could not be written again is refused.
  const std::vector<uint8_t> data = Bytes("30 11 31 0F 30 0D 06 06 2B 06 01 04 01 01 A0 03 02 01 05");
  int32_t pos = 0;
  const auto name = ReadRDNSequence(data.data(), static_cast<int32_t>(data.size()), pos);
  ASSERT_NE(name, nullptr);
  const auto& unknown = dynamic_cast<const Tna_Unknown&>(*name->RDNs[0]->Attributes[0]);
  EXPECT_EQ(Hex(unknown.GetOidDer()), "06062B0601040101");
  EXPECT_EQ(unknown.Tag, 0);
  EXPECT_EQ(unknown.Text, "");
  EXPECT_EQ(Hex(name->Encode()), Hex(data));

  // OID length 0x56 = 86 is the first byte plus 17 five-byte base-128 arcs; the ATV's 0x5A = 90
  // adds the OID header (2) and NULL (2), and the RDN's 0x5C = 92 adds its own 2.
  std::vector<uint8_t> longOid = Bytes("06 56 2A");
  for (int i = 0; i < 17; ++i) longOid.insert(longOid.end(), {0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
  std::vector<uint8_t> atv = Bytes("30 5A");
  atv.insert(atv.end(), longOid.begin(), longOid.end());
  atv.insert(atv.end(), {0x05, 0x00});
  std::vector<uint8_t> rdn = Bytes("31 5C");
  rdn.insert(rdn.end(), atv.begin(), atv.end());
  pos = 0;
  // The counter is created before the read so it sees the failure reports made while reading this
  // RDN.
  ParseFailedCounter failures;
  EXPECT_EQ(ReadRDName(rdn.data(), static_cast<int32_t>(rdn.size()), pos), nullptr);
  EXPECT_GT(failures.Count(), 0);
}

TEST(X509Name, RefusalsCallParseFailed) {
  // Three refusals: telexNumber, listed but with no class; an INTEGER under commonName; and a bare
  // RDN SET where a Name SEQUENCE must stand; each must also report a parse failure.
  for (const char* hex : {"30 0C 31 0A 30 08 06 03 55 04 15 13 01 41", "30 0C 31 0A 30 08 06 03 55 04 03 02 01 05",
                          "31 0A 30 08 06 03 55 04 03 13 01 41"}) {
    const std::vector<uint8_t> data = Bytes(hex);
    ParseFailedCounter failures;
    int32_t pos = 0;
    EXPECT_EQ(ReadRDNSequence(data.data(), static_cast<int32_t>(data.size()), pos), nullptr) << hex;
    EXPECT_GT(failures.Count(), 0) << hex;
  }
}

TEST(X509Name, ReadRDNameStopsAtItsEnd) {
  // One RDN of 12 bytes (2 + 0x0A) followed by a NULL that does not belong to it.
  const std::vector<uint8_t> data = Bytes("31 0A 30 08 06 03 55 04 03 13 01 41 05 00");
  int32_t pos = 0;
  const auto rdn = ReadRDName(data.data(), static_cast<int32_t>(data.size()), pos);
  ASSERT_NE(rdn, nullptr);
  // pos stops at 12, after the RDN, leaving the trailing 05 00 unread for the caller.
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(Hex(rdn->Encode()), "310A30080603550403130141");
}

// A Name n levels deep: a role named by a directory name holding the next Name.
std::unique_ptr<TX509RDNSequence> NestedName(int levels) {
  // One level is an empty Name; each further level adds an RDN holding a role whose name is a
  // directory name holding the next Name, so nesting depth equals levels.
  auto name = std::make_unique<TX509RDNSequence>();
  if (levels > 1) {
    auto dir = std::make_unique<TgnDirectoryName>();
    dir->Name = NestedName(levels - 1);
    auto role = std::make_unique<Tna_role>();
    role->RoleName = std::move(dir);
    auto rdn = std::make_unique<TX509RDName>();
    rdn->Attributes.push_back(std::move(role));
    name->RDNs.push_back(std::move(rdn));
  }
  return name;
}

TEST(X509Name, NestingIsBounded) {
  // Tests both sides of the limit: exactly kMaxNameNesting levels read and write back, one more is
  // refused.
  for (int levels : {kMaxNameNesting, kMaxNameNesting + 1}) {
    const TDerBlob der = NestedName(levels)->Encode();
    int32_t pos = 0;
    const auto name = ReadRDNSequence(der.Data(), der.Len(), pos);
    EXPECT_EQ(name != nullptr, levels <= kMaxNameNesting) << levels;
    if (name) {
      EXPECT_EQ(Hex(name->Encode()), Hex(der));
    }
  }
  // The count is given back after every Name, read or refused.
  const TDerBlob der = NestedName(kMaxNameNesting)->Encode();
  int32_t pos = 0;
  // This read succeeds only if the refused read above gave back its nesting count; a count left
  // raised would refuse a Name at the limit.
  EXPECT_NE(ReadRDNSequence(der.Data(), der.Len(), pos), nullptr);
}

}  // namespace
