// The attribute and identifier readers, and the friendly name attribute that an ID's
// description is.
#include "pki/CmsReaders.h"

#include "pki/FriendlyName.h"
#include "pki/GenericEncoders.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/NameTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Bytes;
using dertest::Hex;
using objtest::ParseFailedCounter;
using objtest::TaTestRSA;
using objtest::TaTestSHA1;

// A signature algorithm with NULL parameters, registered by the tests under
// sha256WithRSAEncryption.
class TaTestSignatureRSA : public TSignatureAlgorithmPrimitive {
 public:
  // The class descriptor of this test signature algorithm. It is defined after the class, together
  // with the OID index it is registered under.
  static const TClass Class;
  // The readers identify the class through ClassType, so this is what SignatureAlgorithm later
  // finds in the object read.
  const TClass& ClassType() const override { return Class; }
  // Parameters must be exactly a NULL element; any other element fails the decode.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override { return DerReadNull(Data, Len, Pos); }
  // Writes the NULL parameters back, so a signature algorithm that was read re-encodes the same
  // way.
  TDerBlob Encode() const override { return DerEncodeNull(); }
};
// OidIndex 111 is the index that the SignatureAlgorithm test points at this class through
// TOidClassOverride.
inline constexpr TClass TaTestSignatureRSA::Class =
    DescribeClass<TaTestSignatureRSA, TSignatureAlgorithmPrimitive>("TaTestSignatureRSA", {.OidIndex = 111});

// These are registry indices handed to TOidClassOverride. Each override is a local object scoped
// to its test, which maps the OID to a test class.
constexpr uint16_t kRsaEncryption = 104;
constexpr uint16_t kSha1 = 343;

// Hex of the raw bytes of an AnsiString, so texts that hold zero bytes or UTF-8 compare as plain
// strings.
std::string Text(const AnsiString& text) { return Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

// ---- Ta_friendlyName ----------------------------------------------------------------------

// A description of every accepted string type reads from its attribute and is written
// back byte for byte: as the attribute, and as the bare string that tokens store.
TEST(FriendlyName, EveryAcceptedStringTag) {
  // Every universal string tag that the friendly name accepts, each given the same two content
  // bytes 00 41.
  for (uint8_t tag : {12, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30}) {
    // The attribute header: a SEQUENCE of 0x11 bytes, the friendlyName OID, and a SET of 4 bytes.
    // These lengths are fixed because the value appended below is always 4 bytes long.
    std::vector<uint8_t> attribute = Bytes("30 11 06 09 2A 86 48 86 F7 0D 01 09 14 31 04");
    const std::vector<uint8_t> value = {tag, 0x02, 0x00, 0x41};
    attribute.insert(attribute.end(), value.begin(), value.end());
    int32_t pos = 0;
    std::unique_ptr<TsmIdentifiedAttribute> read;
    // ReadAttribute chooses the class from the OID, so the result must be a Ta_friendlyName
    // whichever string tag is used.
    ASSERT_TRUE(ReadAttribute(attribute.data(), static_cast<int32_t>(attribute.size()), pos, read)) << int(tag);
    const auto* name = dynamic_cast<const Ta_friendlyName*>(read.get());
    ASSERT_NE(name, nullptr) << int(tag);
    EXPECT_EQ(name->Tag, tag);
    // Text holds the content bytes as they were read, 00 41, without converting them to any
    // character set, even for one-byte string types.
    EXPECT_EQ(Text(name->Text), "0041");
    EXPECT_EQ(Hex(name->Encode()), Hex(value)) << int(tag);
    // EncodeAttribute must rebuild the whole attribute byte for byte, with the original string
    // tag.
    EXPECT_EQ(Hex(EncodeAttribute(*name)), Hex(attribute)) << int(tag);
  }
}

TEST(FriendlyName, Decode) {
  // Each case gives the input, the result expected, the position after the call, and the Tag and
  // Text expected even when Decode fails.
  const struct {
    const char* hex;
    bool ok;
    int32_t pos;
    int32_t tag;
    const char* text;
  } cases[] = {
      {"0C 02 C3 A9 05 00", true, 4, 12, "C3A9"},
      {"1E 04 00 41 00 42", true, 6, 30, "00410042"},
      {"13 00", true, 2, 19, ""},
      {"93 01 41", true, 3, 19, "41"},          // class ignored
      {"0C 05 41 42", true, 4, 12, "4142"},     // cut to the bytes there
      {"02 01 05 05 00", false, 3, 2, ""},      // INTEGER: past it, Tag 2
      {"04 02 41 42 05 00", false, 4, 4, ""},   // OCTET STRING: past it, Tag 4
      {"0C 80 41 00 00", false, 2, 12, ""},     // indefinite length
  };
  // Together, the cases show several rules. Trailing elements are left unread, so pos stops after
  // the string. The class bits of the tag are ignored (93 is read as tag 19). A length running
  // past the data is cut to the bytes present. A non-string type is refused, but pos still moves
  // past it and Tag records it. Indefinite length fails after its two header bytes.
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    Ta_friendlyName name;
    int32_t pos = 0;
    EXPECT_EQ(name.Decode(data.data(), static_cast<int32_t>(data.size()), pos), c.ok) << c.hex;
    EXPECT_EQ(pos, c.pos) << c.hex;
    EXPECT_EQ(name.Tag, c.tag) << c.hex;
    EXPECT_EQ(Text(name.Text), c.text) << c.hex;
  }
}

// A new ID's description: the tag and bytes the application chose, as the bare string
// element and inside the bag as an Attribute.
TEST(FriendlyName, DescriptionOfANewId) {
  // Each case gives the tag and bytes an application sets, the bare string expected, and the
  // complete attribute expected.
  const struct {
    int32_t tag;
    AnsiString text;
    const char* value;
    const char* attribute;
  } cases[] = {
      {19, "", "13 00", "30 0F 06 09 2A 86 48 86 F7 0D 01 09 14 31 02 13 00"},
      {22, "key", "16 03 6B 65 79", "30 12 06 09 2A 86 48 86 F7 0D 01 09 14 31 05 16 03 6B 65 79"},
      {12, "\xC3\xA9", "0C 02 C3 A9", "30 11 06 09 2A 86 48 86 F7 0D 01 09 14 31 04 0C 02 C3 A9"},
      {30, std::string("\0A", 2), "1E 02 00 41", "30 11 06 09 2A 86 48 86 F7 0D 01 09 14 31 04 1E 02 00 41"},
  };
  for (const auto& c : cases) {
    // The object is made through the class's Create, in the same way the registry makes it, and
    // not by constructing Ta_friendlyName directly.
    const std::unique_ptr<TASN1Primitive> created = Ta_friendlyName::Class.Create();
    auto& name = dynamic_cast<Ta_friendlyName&>(*created);
    name.Tag = c.tag;
    name.Text = c.text;
    // The index comes from the class, not from the tag, so it is 203 in every case.
    EXPECT_EQ(name.OidIndex(), 203);
    EXPECT_EQ(Hex(name.Encode()), Hex(Bytes(c.value))) << c.tag;
    EXPECT_EQ(Hex(EncodeAttribute(name)), Hex(Bytes(c.attribute))) << c.tag;
  }
}

// ---- ReadAttribute / ReadAttributes --------------------------------------------------------

TEST(CmsReaders, ReadAttribute) {
  // Accepted forms include a value without its SET, and an unlisted OID kept as
  // TsmUnknownAttribute even with an empty SET. Refused are: two values for a single-valued type,
  // a SET that leaves no value inside the SEQUENCE, a wrong value type, a listed OID with no
  // class, trailing elements, and an indefinite-length SEQUENCE.
  const struct {
    const char* what;
    const char* hex;
    bool ok;
    const char* cls;
  } cases[] = {
      {"friendlyName", "30 11 06 09 2A 86 48 86 F7 0D 01 09 14 31 04 1E 02 00 41", true, "Ta_friendlyName"},
      {"value without its SET", "30 0E 06 09 2A 86 48 86 F7 0D 01 09 14 13 01 41", true, "Ta_friendlyName"},
      {"a name attribute as an attribute", "30 0A 06 03 55 04 03 31 03 0C 01 78", true, "Tna_commonName"},
      {"unlisted OID", "30 14 06 09 2A 86 48 86 F7 0D 01 09 63 31 07 02 01 05 04 02 41 42", true,
       "TsmUnknownAttribute"},
      {"unlisted OID with an empty SET", "30 0D 06 09 2A 86 48 86 F7 0D 01 09 63 31 00", true, "TsmUnknownAttribute"},
      {"unlisted OID with a value without its SET", "30 0E 06 09 2A 86 48 86 F7 0D 01 09 63 02 01 05", true,
       "TsmUnknownAttribute"},
      // Refused.
      {"SET of two values", "30 13 06 09 2A 86 48 86 F7 0D 01 09 14 31 06 13 01 41 13 01 42", false, ""},
      {"empty SET of a single-valued type", "30 0D 06 09 2A 86 48 86 F7 0D 01 09 14 31 00 13 01 41", false, ""},
      {"no values", "30 0B 06 09 2A 86 48 86 F7 0D 01 09 14 31 02 13 01 41", false, ""},
      {"value of a wrong type", "30 10 06 09 2A 86 48 86 F7 0D 01 09 14 31 03 02 01 05", false, ""},
      {"listed OID without a class of its own", "30 0F 06 09 2A 86 48 86 F7 0D 01 09 00 31 02 05 00", false, ""},
      {"element after the SET", "30 13 06 09 2A 86 48 86 F7 0D 01 09 14 31 04 1E 02 00 41 05 00", false, ""},
      {"empty SEQUENCE", "30 00 06 03 55 04 03", false, ""},
      {"unlisted OID in an indefinite-length SEQUENCE", "30 80 06 09 2A 86 48 86 F7 0D 01 09 63 31 00 00 00", false,
       ""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    int32_t pos = 0;
    std::unique_ptr<TsmIdentifiedAttribute> attr;
    // ASSERT_EQ stops the whole test at the first case whose result differs, naming that case.
    ASSERT_EQ(ReadAttribute(data.data(), static_cast<int32_t>(data.size()), pos, attr), c.ok) << c.what;
    if (!c.ok) {
      // A refused attribute leaves the output null, so callers never keep a partly read object.
      EXPECT_EQ(attr, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(attr, nullptr) << c.what;
    // On success the whole element is consumed, SEQUENCE included.
    EXPECT_EQ(pos, static_cast<int32_t>(data.size())) << c.what;
    EXPECT_EQ(attr->ClassType().Name, c.cls) << c.what;
    // An attribute read is written back exactly as read.
    EXPECT_EQ(Hex(attr->ReadEncoding), Hex(data)) << c.what;
    EXPECT_EQ(Hex(EncodeAttribute(*attr)), Hex(data)) << c.what;
  }
}

// An unlisted OID keeps its OID and, exactly, its SET element; the next attribute is
// read from the right place.
TEST(CmsReaders, UnknownAttributeInAList) {
  // A [0] list of 0x25 bytes holding an unlisted attribute whose SET holds INTEGER 5, then a
  // friendlyName. This checks that pos after the unknown attribute lands on the friendlyName.
  const std::vector<uint8_t> data = Bytes(
      "A0 25 30 10 06 09 2A 86 48 86 F7 0D 01 09 63 31 03 02 01 05"
      " 30 11 06 09 2A 86 48 86 F7 0D 01 09 14 31 04 1E 02 00 41");
  int32_t pos = 0;
  TAttributeList list;
  // The counter counts the parse notices raised while it is alive. The unlisted OID raises one
  // notice, yet the read still succeeds.
  ParseFailedCounter notices;
  ASSERT_TRUE(ReadAttributes(data.data(), static_cast<int32_t>(data.size()), pos, list));
  EXPECT_EQ(notices.Count(), 1);  // the unlisted type
  ASSERT_EQ(list.size(), 2u);
  const auto& unknown = dynamic_cast<const TsmUnknownAttribute&>(*list[0]);
  EXPECT_EQ(OidArcsToText(unknown.Oid), "1.2.840.113549.1.9.99");
  // Value is the whole SET element, tag and length included, not only the INTEGER inside it.
  EXPECT_EQ(Hex(unknown.Value), "3103020105");
  EXPECT_EQ(unknown.OidIndex(), OidUnknown);
  EXPECT_EQ(dynamic_cast<const Ta_friendlyName&>(*list[1]).Tag, 30);
  // The list is written back as read (here as a SET, which the caller re-tags).
  TDerBlob set = EncodeAttributeSet(ObjectRefs(list));
  EXPECT_EQ(Hex(DerEncodeImplicit(0, std::move(set))), Hex(data));

  TsmUnknownAttribute fresh;
  pos = 0;
  // A fresh unknown attribute given the whole [0] list from offset 0 refuses it.
  EXPECT_FALSE(fresh.Decode(data.data(), static_cast<int32_t>(data.size()), pos));
}

TEST(CmsReaders, AttributeOfAClassThatIsNotAnAttribute) {
  // rsaEncryption is mapped to an algorithm class. An attribute under that OID must then fail,
  // since the class found is not an attribute, and the reader reports at least one parse failure.
  const TOidClassOverride rsa(kRsaEncryption, TaTestRSA::Class);
  const std::vector<uint8_t> data = Bytes("30 0F 06 09 2A 86 48 86 F7 0D 01 01 01 31 02 05 00");
  int32_t pos = 0;
  std::unique_ptr<TsmIdentifiedAttribute> attr;
  ParseFailedCounter failures;
  EXPECT_FALSE(ReadAttribute(data.data(), static_cast<int32_t>(data.size()), pos, attr));
  EXPECT_EQ(attr, nullptr);
  EXPECT_GT(failures.Count(), 0);
}

TEST(CmsReaders, ReadAttributes) {
  // Both [0] and [1] constructed tags are accepted as the list wrapper, and yield the same single
  // commonName.
  for (const char* hex : {"A0 0C 30 0A 06 03 55 04 03 31 03 0C 01 78", "A1 0C 30 0A 06 03 55 04 03 31 03 0C 01 78"}) {
    const std::vector<uint8_t> data = Bytes(hex);
    int32_t pos = 0;
    TAttributeList list;
    ASSERT_TRUE(ReadAttributes(data.data(), static_cast<int32_t>(data.size()), pos, list)) << hex;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(dynamic_cast<const Tna_commonName&>(*list[0]).Text, "x");
  }
  // An empty [1] list reads as no attributes and stops at pos 2. The attribute after it is not
  // pulled into the list.
  const std::vector<uint8_t> empty = Bytes("A1 00 30 0A 06 03 55 04 03 31 03 0C 01 78");
  int32_t pos = 0;
  TAttributeList list;
  ASSERT_TRUE(ReadAttributes(empty.data(), static_cast<int32_t>(empty.size()), pos, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(pos, 2);
  // The first attribute that fails fails the read.
  const std::vector<uint8_t> bad = Bytes("A0 10 30 0A 06 03 55 04 03 31 03 0C 01 78 30 02 06 00");
  pos = 0;
  EXPECT_FALSE(ReadAttributes(bad.data(), static_cast<int32_t>(bad.size()), pos, list));
  // A primitive or universal element is no attribute list.
  for (const char* hex : {"80 00", "31 00"}) {
    const std::vector<uint8_t> data = Bytes(hex);
    pos = 0;
    EXPECT_FALSE(ReadAttributes(data.data(), 2, pos, list)) << hex;
  }
}

// ---- IssuerAndSerialNumber -----------------------------------------------------------------

TEST(CmsReaders, IssuerAndSerialNumber) {
  // plain is a Name with one commonName "A", then serial 5. third adds an IA5String "a@b" after
  // them, as the e-mail address.
  const std::vector<uint8_t> plain = Bytes("30 11 30 0C 31 0A 30 08 06 03 55 04 03 13 01 41 02 01 05");
  const std::vector<uint8_t> third = Bytes("30 16 30 0C 31 0A 30 08 06 03 55 04 03 13 01 41 02 01 05 16 03 61 40 62");
  std::unique_ptr<TX509RDNSequence> issuer;
  TBigNum serial;

  int32_t pos = 0;
  ASSERT_TRUE(ReadIssuerAndSerialNumber(plain.data(), static_cast<int32_t>(plain.size()), pos, serial, issuer));
  EXPECT_EQ(nametest::Describe(*issuer), "Tna_commonName 19:41");
  EXPECT_EQ(BN_get_word(serial.get()), 5u);
  EXPECT_EQ(pos, static_cast<int32_t>(plain.size()));

  // A third element fails IssuerAndSerialNumber and leaves nothing behind ...
  pos = 0;
  // On failure, both outputs are reset to null, even though the issuer and serial had been read
  // before the extra element.
  EXPECT_FALSE(ReadIssuerAndSerialNumber(third.data(), static_cast<int32_t>(third.size()), pos, serial, issuer));
  EXPECT_EQ(issuer, nullptr);
  EXPECT_EQ(serial, nullptr);
  // ... is left to the caller with AllowMore ...
  pos = 0;
  // The arguments after serial are: the e-mail output, a caller's open sequence, and AllowMore.
  // With AllowMore set, pos stops at 19: 2 header bytes, 14 for the Name and 3 for the INTEGER,
  // leaving the IA5String for the caller.
  ASSERT_TRUE(ReadIssuerAndSerial(third.data(), static_cast<int32_t>(third.size()), pos, issuer, serial, nullptr,
                                  nullptr, true));
  EXPECT_EQ(pos, 19);
  // ... and is the e-mail address when one is asked for, which is then required.
  AnsiString email;
  pos = 0;
  ASSERT_TRUE(ReadIssuerAndSerial(third.data(), static_cast<int32_t>(third.size()), pos, issuer, serial, &email,
                                  nullptr, false));
  EXPECT_EQ(email, "a@b");
  pos = 0;
  // Once an e-mail output is given, the third element is required, so plain is refused.
  EXPECT_FALSE(ReadIssuerAndSerial(plain.data(), static_cast<int32_t>(plain.size()), pos, issuer, serial, &email,
                                   nullptr, false));

  // Inside an element the caller has opened.
  pos = 0;
  TDerSequenceContext ctx;
  // The caller opens the SEQUENCE itself and passes its context. The reader then reads only the
  // contents, starting from the pos after the header.
  ASSERT_TRUE(DerOpenSequence(plain.data(), static_cast<int32_t>(plain.size()), pos, ctx));
  EXPECT_TRUE(ReadIssuerAndSerial(plain.data(), static_cast<int32_t>(plain.size()), pos, issuer, serial, nullptr, &ctx,
                                  false));

  // An empty SEQUENCE does not read its neighbour as the issuer.
  const std::vector<uint8_t> empty = Bytes("30 00 30 0C 31 0A 30 08 06 03 55 04 03 13 01 41 02 01 05");
  pos = 0;
  EXPECT_FALSE(ReadIssuerAndSerial(empty.data(), static_cast<int32_t>(empty.size()), pos, issuer, serial, nullptr,
                                   nullptr, true));
}

// ---- Algorithm and bits --------------------------------------------------------------------

TEST(CmsReaders, SubjectPublicKeyInfo) {
  // Both overrides are needed: rsaEncryption must give a public key class, and SHA-1 a class that
  // is not one, for the second case to be refused.
  const TOidClassOverride rsa(kRsaEncryption, TaTestRSA::Class);
  const TOidClassOverride sha1(kSha1, TaTestSHA1::Class);
  // Refused: a digest used as the key algorithm, an outer length that stops before the BIT STRING,
  // a trailing element, and a SET instead of a SEQUENCE.
  const struct {
    const char* what;
    const char* hex;
    bool ok;
  } cases[] = {
      {"RSA key", "30 14 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 03 00 30 00", true},
      {"SHA-1 as the algorithm", "30 10 30 09 06 05 2B 0E 03 02 1A 05 00 03 03 00 30 00", false},
      {"no BIT STRING", "30 0F 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 03 00 30 00", false},
      {"element after the BIT STRING", "30 16 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 03 00 30 00 05 00", false},
      {"not a SEQUENCE", "31 14 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 03 00 30 00", false},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    int32_t pos = 0;
    TDerBitString bits;
    std::unique_ptr<TPublicKeyAlgorithm> key;
    ASSERT_EQ(ReadSubjectPublicKeyInfo(data.data(), static_cast<int32_t>(data.size()), pos, bits, key), c.ok)
        << c.what;
    if (!c.ok) {
      // On failure, nothing is handed out: the key stays null and the bit data stays empty.
      EXPECT_EQ(key, nullptr) << c.what;
      EXPECT_TRUE(bits.Data.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(key->ClassType().Name, "TaTestRSA");
    // The BIT STRING 03 03 00 30 00 yields 0 unused bits and the data 30 00.
    EXPECT_EQ(Hex(bits.Data), "3000");
    EXPECT_EQ(bits.UnusedBits, 0);
    EXPECT_EQ(pos, static_cast<int32_t>(data.size()));
  }
}

TEST(CmsReaders, SignatureAlgorithm) {
  const TOidClassOverride rsa(kRsaEncryption, TaTestRSA::Class);
  // The signature OID's index is mapped to TaTestSignatureRSA, so that good reads as a signature
  // algorithm with NULL parameters.
  const TOidClassOverride signature(111, TaTestSignatureRSA::Class);
  const std::vector<uint8_t> good = Bytes("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00 03 02 00 AB");
  int32_t pos = 0;
  TDerBitString bits;
  std::unique_ptr<TSignatureAlgorithmPrimitive> sig;
  ASSERT_TRUE(ReadSignatureAlgorithm(good.data(), static_cast<int32_t>(good.size()), pos, bits, sig));
  EXPECT_EQ(sig->ClassType().Name, "TaTestSignatureRSA");
  EXPECT_EQ(Hex(bits.Data), "AB");
  EXPECT_EQ(pos, static_cast<int32_t>(good.size()));

  // A public key is no signature algorithm; plain ReadAlgorithmAndBits takes it.
  const std::vector<uint8_t> key = Bytes("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 02 00 AB");
  pos = 0;
  // The rsaEncryption class is a public key algorithm and not a TSignatureAlgorithmPrimitive, so
  // the signature reader refuses it and clears both outputs.
  EXPECT_FALSE(ReadSignatureAlgorithm(key.data(), static_cast<int32_t>(key.size()), pos, bits, sig));
  EXPECT_EQ(sig, nullptr);
  EXPECT_TRUE(bits.Data.empty());
  pos = 0;
  std::unique_ptr<TsmAlgorithm> algorithm;
  // ReadAlgorithmAndBits accepts any algorithm class, so the same bytes read with TaTestRSA.
  ASSERT_TRUE(ReadAlgorithmAndBits(key.data(), static_cast<int32_t>(key.size()), pos, bits, algorithm));
  EXPECT_EQ(algorithm->ClassType().Name, "TaTestRSA");
  // A missing BIT STRING fails and frees the algorithm.
  const std::vector<uint8_t> nobits = Bytes("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 04 02 00 AB");
  pos = 0;
  EXPECT_FALSE(ReadAlgorithmAndBits(nobits.data(), static_cast<int32_t>(nobits.size()), pos, bits, algorithm));
  // The algorithm that was already read is released on failure, so the output ends up null.
  EXPECT_EQ(algorithm, nullptr);
}

}  // namespace
