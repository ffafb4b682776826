// SafeBags, SafeContents and PrivateKeyInfo: the encryption ID as Kelvane writes it,
// byte for byte; the bag reader's rules (the [0], the attribute SET, repeated
// attribute types); the PrivateKeyInfo's key and extra elements; attributes written
// back exactly as read; the bags that are never read or written.
#include "pki/SafeBags.h"

#include "pki/BlockCipher.h"
#include "pki/CmsReaders.h"
#include "pki/DerWriter.h"
#include "pki/FriendlyName.h"
#include "pki/GenericEncoders.h"
#include "pki/LocalKeyId.h"
#include "pki/NameAttributes.h"
#include "pki/OidTable.h"
#include "pki/PbeCipher.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pki;
using dertest::Hex;
using namespace pkcs12test;

// Tests reading and writing of SafeBags, SafeContents and PrivateKeyInfo against hex built with
// Tlv and the helpers below. An encryption ID made by MakeIdBag must encode to kIdBag exactly,
// read back with its key and names, and survive Clone. The ReadSafeBag cases fix which bag shapes
// are accepted and how each is written back. Further tests cover the shrouded key bag, the
// PrivateKeyInfo key length and extra elements, objects that cannot be written, attributes carried
// as read, whole SafeContents, lookups by OID index, and bag classes that refuse both Decode and
// Encode.
const std::string kKeyBagOid = "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 01";
const std::string kShroudedBagOid = "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 02";
const std::string kCertBagOid = "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 03";
// The rc2CBC AlgorithmIdentifier with NULL parameters, the same bytes kIdBag carries inside its
// PrivateKeyInfo.
const std::string kRc2Cbc = "30 0C 06 08 2A 86 48 86 F7 0D 03 02 05 00";

// An encryption ID as Kelvane writes it: PrivateKeyInfo { 0, rc2CBC with NULL
// parameters, the 8 key bytes }, then friendlyName (UTF8String "Disk key") and
// commonName (PrintableString "alice") in that order, not sorted as DER would.
const char* const kIdBag =
    "30 57"
    "  06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 01"
    "  A0 1D 30 1B 02 01 00"
    "    30 0C 06 08 2A 86 48 86 F7 0D 03 02 05 00"
    "    04 08 01 23 45 67 89 AB CD EF"
    "  31 29"
    "    30 17 06 09 2A 86 48 86 F7 0D 01 09 14 31 0A 0C 08 44 69 73 6B 20 6B 65 79"
    "    30 0E 06 03 55 04 03 31 07 13 05 61 6C 69 63 65";
// The 8 bytes of kIdBag's key OCTET STRING.
const Bytes kIdKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Builds version 0, kRc2Cbc and the key as an OCTET STRING; more goes after the key inside the
// same SEQUENCE, where attributes or extra elements are placed.
std::string PrivateKeyInfo(const std::string& key, const std::string& more = "") {
  return Tlv(0x30, "02 01 00" + kRc2Cbc + Tlv(0x04, key) + more);
}
// The value is put into the SET unchanged, so it may hold one encoded element, several, or one of
// the wrong type.
std::string Attribute(const std::string& oid, const std::string& value) { return Tlv(0x30, oid + Tlv(0x31, value)); }
// The value goes inside [0]; after goes outside the [0] but inside the bag SEQUENCE, which is
// where the attribute SET belongs.
std::string KeyBag(const std::string& value, const std::string& after = "") {
  return Tlv(0x30, kKeyBagOid + Tlv(0xA0, value) + after);
}

const std::string kKey8 = "01 02 03 04 05 06 07 08";
// Single-value attributes whose string tags, 0C and 13, match those used in kIdBag.
const std::string kFriendlyName = Attribute(kFriendlyNameOid, "0C 01 41");
const std::string kCommonName = Attribute("06 03 55 04 03", "13 01 42");
const std::string kLocalKeyId = Attribute("06 09 2A 86 48 86 F7 0D 01 09 15", "04 04 DE AD BE EF");
// Two attribute types that differ only in their last OID byte and have no class of their own.
const std::string kUnknown1 = Attribute("06 09 2A 86 48 86 F7 0D 01 09 63", "02 01 05");
const std::string kUnknown2 = Attribute("06 09 2A 86 48 86 F7 0D 01 09 64", "02 01 06");

// Gives null when ReadSafeBag fails or stops before the end of data.
std::unique_ptr<T12pBag> ReadBag(const Bytes& data) { return ReadAll(&ReadSafeBag, data); }

TEST(SafeBags, EncryptionIdAsKelvaneWritesIt) {
  const auto bag = MakeIdBag(kIdKey, "Disk key", 12, "alice");
  const TDerBlob written = EncodeSafeBag(*bag);
  ASSERT_EQ(Hex(written), Hex(B(kIdBag)));
  // The SafeContents SEQUENCE has length 0x59, which is the bag's 0x57 content bytes plus its own
  // 2-byte header.
  EXPECT_EQ(Hex(EncodeSafeContents(std::vector<const T12pBag*>{bag.get()})), "3059" + Hex(B(kIdBag)));

  const std::unique_ptr<T12pBag> read = ReadBag(B(kIdBag));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Kind(), bkKeyBag);
  const auto& keyBag = dynamic_cast<const T12PkeyBag&>(*read);
  ASSERT_NE(keyBag.KeyInfo, nullptr);
  EXPECT_EQ(keyBag.KeyInfo->Version, 0);
  EXPECT_EQ(keyBag.KeyInfo->Algorithm->ClassType().Name, "TaRC2cbc");
  EXPECT_EQ(Hex(keyBag.KeyInfo->PrivateKey), Hex(kIdKey));
  AnsiString text;
  int32_t tag = 0;
  ASSERT_TRUE(GetBagFriendlyName(*read, text, tag));
  EXPECT_EQ(text, "Disk key");
  // The friendlyName keeps the tag it was read with, 12; the commonName has tag 19.
  EXPECT_EQ(tag, 12);
  ASSERT_TRUE(GetBagCommonName(*read, text, tag));
  EXPECT_EQ(text, "alice");
  EXPECT_EQ(tag, 19);
  // Writing the read bag must reproduce kIdBag, so the reader keeps the attribute order it found.
  EXPECT_EQ(Hex(EncodeSafeBag(*read)), Hex(B(kIdBag)));
  // The key info alone is what a token stores.
  EXPECT_EQ(Hex(keyBag.KeyInfo->Encode()),
            "301B020100300C06082A864886F70D03020500040801234567"
            "89ABCDEF");

  // Clone returns the base type; cast back to a bag, the copy must write the same bytes, so it
  // carries the key and both attributes.
  const std::unique_ptr<TsmIdentifiedObject> copy = read->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Hex(EncodeSafeBag(dynamic_cast<const T12pBag&>(*copy))), Hex(B(kIdBag)));
}

TEST(SafeBags, ReadSafeBag) {
  const std::string keyInfo = PrivateKeyInfo(kKey8);
  // The value of a pkcs8ShroudedKeyBag: an algorithm with an 8-byte salt and INTEGER 2048
  // iterations, then the encrypted key as one 8-byte OCTET STRING.
  const std::string shrouded =
      Tlv(0x30, Tlv(0x30, "06 0A 2A 86 48 86 F7 0D 01 0C 01 03" + Tlv(0x30, "04 08 0102030405060708 02 02 08 00")) +
                    Tlv(0x04, "A1A2A3A4A5A6A7A8"));
  const struct {
    const char* what;
    std::string hex;
    bool ok;
    size_t attributes;
    std::string written;  // empty: as read
  } cases[] = {
      {"no attributes", KeyBag(keyInfo), true, 0, ""},
      {"empty attribute SET", KeyBag(keyInfo, "31 00"), true, 0, Hex(B(KeyBag(keyInfo)))},
      {"friendlyName and commonName", KeyBag(keyInfo, Tlv(0x31, kFriendlyName + kCommonName)), true, 2, ""},
      {"localKeyID", KeyBag(keyInfo, Tlv(0x31, kLocalKeyId + kFriendlyName)), true, 2, ""},
      {"one unlisted attribute", KeyBag(keyInfo, Tlv(0x31, kUnknown1)), true, 1, ""},
      // Two unlisted types both answer OidUnknown; their OIDs tell them apart.
      {"two different unlisted attributes", KeyBag(keyInfo, Tlv(0x31, kUnknown1 + kUnknown2)), true, 2, ""},
      {"pkcs8ShroudedKeyBag", Tlv(0x30, kShroudedBagOid + Tlv(0xA0, shrouded) + Tlv(0x31, kLocalKeyId)), true, 1, ""},
      // Refused.
      {"two friendlyNames", KeyBag(keyInfo, Tlv(0x31, kFriendlyName + kFriendlyName)), false, 0, ""},
      {"same unlisted attribute twice", KeyBag(keyInfo, Tlv(0x31, kUnknown1 + kUnknown1)), false, 0, ""},
      {"attributes in a SEQUENCE", KeyBag(keyInfo, Tlv(0x30, kFriendlyName)), false, 0, ""},
      {"element after the attributes", KeyBag(keyInfo, Tlv(0x31, kFriendlyName) + "05 00"), false, 0, ""},
      {"attribute that does not read", KeyBag(keyInfo, Tlv(0x31, Attribute(kFriendlyNameOid, "02 01 05"))), false, 0,
       ""},
      {"no [0]", Tlv(0x30, kKeyBagOid), false, 0, ""},
      {"[1] in place of [0]", Tlv(0x30, kKeyBagOid + Tlv(0xA1, keyInfo)), false, 0, ""},
      {"empty [0]", Tlv(0x30, kKeyBagOid + "A0 00" + Tlv(0x31, kFriendlyName)), false, 0, ""},
      {"trailing data in the [0]", Tlv(0x30, kKeyBagOid + Tlv(0xA0, keyInfo + "05 00")), false, 0, ""},
      {"extra element in the PrivateKeyInfo", KeyBag(PrivateKeyInfo(kKey8, "81 01 00")), false, 0, ""},
      {"unlisted bagId", Tlv(0x30, "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 09" + Tlv(0xA0, keyInfo)), false, 0, ""},
      {"bagId of a content type", Tlv(0x30, "06 09 2A 86 48 86 F7 0D 01 07 01" + Tlv(0xA0, "04 01 01")), false, 0, ""},
      {"certBag",
       Tlv(0x30,
           kCertBagOid + Tlv(0xA0, Tlv(0x30, "06 0A 2A 86 48 86 F7 0D 01 09 16 01" + Tlv(0xA0, "04 03 30 01 00")))),
       false, 0, ""},
      {"crlBag", Tlv(0x30, "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 04" + Tlv(0xA0, "30 00")), false, 0, ""},
      {"secretBag", Tlv(0x30, "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 05" + Tlv(0xA0, "30 00")), false, 0, ""},
      {"safeContentsBag", Tlv(0x30, "06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 06" + Tlv(0xA0, "30 00")), false, 0, ""},
  };
  for (const auto& c : cases) {
    const Bytes data = B(c.hex);
    const std::unique_ptr<T12pBag> bag = ReadBag(data);
    // ReadBag returns a bag only when the read succeeds and reaches the end of data.
    ASSERT_EQ(bag != nullptr, c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(bag->Attributes.size(), c.attributes) << c.what;
    // The empty attribute SET is the one accepted case not written back as read: it is dropped,
    // which gives the same bytes as a bag without attributes.
    EXPECT_EQ(Hex(EncodeSafeBag(*bag)), c.written.empty() ? Hex(data) : c.written) << c.what;
  }
}

TEST(SafeBags, ShroudedKeyBag) {
  // The same algorithm as the shrouded case in ReadSafeBag.
  const std::string algorithm =
      Tlv(0x30, "06 0A 2A 86 48 86 F7 0D 01 0C 01 03" + Tlv(0x30, "04 08 0102030405060708 02 02 08 00"));
  // The encrypted key is split over two 2-byte OCTET STRINGs.
  const Bytes joined = B(Tlv(0x30, kShroudedBagOid + Tlv(0xA0, Tlv(0x30, algorithm + "04 02 A1 A2 04 02 A3 A4"))));
  const std::unique_ptr<T12pBag> bag = ReadBag(joined);
  ASSERT_NE(bag, nullptr);
  EXPECT_EQ(bag->Kind(), bkPkcs8ShroudedKeyBag);
  auto& shrouded = dynamic_cast<T12Ppkcs8ShroudedKeyBag&>(*bag);
  EXPECT_EQ(shrouded.Algorithm->ClassType().Name, "Ta12p3DES");
  // The reader joins the two pieces into one 4-byte key.
  EXPECT_EQ(Hex(shrouded.EncryptedKey), "A1A2A3A4");
  // The joined key is written back as a single OCTET STRING of 4 bytes, so the output differs from
  // the input.
  EXPECT_EQ(Hex(EncodeSafeBag(shrouded)),
            Hex(B(Tlv(0x30, kShroudedBagOid + Tlv(0xA0, Tlv(0x30, algorithm + "04 04 A1 A2 A3 A4"))))));
  shrouded.Algorithm.reset();
  EXPECT_TRUE(shrouded.Encode().Empty());
  // An EncryptedPrivateKeyInfo that holds only key bytes and no algorithm is refused.
  EXPECT_EQ(ReadBag(B(Tlv(0x30, kShroudedBagOid + Tlv(0xA0, Tlv(0x30, "04 02 A1 A2"))))), nullptr);
}

TEST(SafeBags, PrivateKeyInfo) {
  const std::string attributes = Tlv(0xA0, kFriendlyName);
  const struct {
    const char* what;
    std::string hex;
    bool ok;
    int32_t end;  // where Decode leaves Pos; -1: the end
  } cases[] = {
      {"4-byte key", PrivateKeyInfo("01 02 03 04"), false, -1},
      {"5-byte key", PrivateKeyInfo("01 02 03 04 05"), true, -1},
      {"8-byte RC2 key", PrivateKeyInfo(kKey8), true, -1},
      {"attributes", PrivateKeyInfo(kKey8, attributes), true, -1},
      {"extra element", PrivateKeyInfo(kKey8, "81 01 00"), true, 29},
      {"extra element after the attributes", PrivateKeyInfo(kKey8, attributes + "05 00"), false, -1},
      {"key not an OCTET STRING", Tlv(0x30, "02 01 00" + kRc2Cbc + "03 03 00 01 02"), false, -1},
      {"algorithm without a class", Tlv(0x30, "02 01 00 30 0B 06 09 2A 86 48 86 F7 0D 01 01 07" + Tlv(0x04, kKey8)),
       false, -1},
      {"no version", Tlv(0x30, kRc2Cbc + Tlv(0x04, kKey8)), false, -1},
  };
  for (const auto& c : cases) {
    const Bytes data = B(c.hex);
    TPrivateKeyInfo info;
    int32_t pos = 0;
    ASSERT_EQ(info.Decode(data.data(), static_cast<int32_t>(data.size()), pos), c.ok) << c.what;
    if (!c.ok) continue;
    // In the extra-element case, Decode returns true at 29: the 2-byte header plus version (3),
    // algorithm (14) and key (10), just before the 3-byte [1]. ReadSafeBag refuses the same
    // PrivateKeyInfo because the [0] is not filled.
    EXPECT_EQ(pos, c.end < 0 ? static_cast<int32_t>(data.size()) : c.end) << c.what;
    // The case that stopped early is not re-encoded, because its trailing element was never read.
    if (c.end < 0) {
      EXPECT_EQ(Hex(info.Encode()), Hex(data)) << c.what;  // attributes as A0
    }
  }
}

// A cipher that holds a key it can give back.
class TaKeyHolder : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // Reads and writes NULL parameters, the same as kRc2Cbc.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override { return DerReadNull(Data, Len, Pos); }
  TDerBlob Encode() const override { return DerEncodeNull(); }
  // TPrivateKeyInfo::Encode writes this key when the info holds no key bytes of its own.
  TDerBlob GetKey() const override { return DerBlobFromBytes(Key.data(), static_cast<int32_t>(Key.size())); }
  Bytes Key;
};
// The OidIndex decides which OID is written before the NULL parameters; the test expects the bytes
// of kRc2Cbc there.
inline constexpr TClass TaKeyHolder::Class = DescribeClass<TaKeyHolder, TsmAlgorithm>("TaKeyHolder", {.OidIndex = 244});

TEST(SafeBags, WhatCannotBeWrittenGivesNothing) {
  TPrivateKeyInfo info;
  auto holder = std::make_unique<TaKeyHolder>();
  holder->Key = B(kKey8);
  info.Algorithm = std::move(holder);
  // No key bytes of its own: the algorithm's key is written.
  EXPECT_EQ(Hex(info.Encode()), Hex(B(PrivateKeyInfo(kKey8))));
  dynamic_cast<TaKeyHolder&>(*info.Algorithm).Key = B("01 02 03 04");
  // A 4-byte key makes Encode give nothing, matching the reader, which refuses a 4-byte key.
  EXPECT_TRUE(info.Encode().Empty());
  info.Algorithm.reset();
  info.PrivateKey = foundation::TSecureBytes(B(kKey8).data(), 8);
  // Key bytes with no algorithm cannot be written either.
  EXPECT_TRUE(info.Encode().Empty());

  const auto good = MakeIdBag(kIdKey, "Disk key", 12, "alice");
  T12PkeyBag empty;
  EXPECT_TRUE(empty.Encode().Empty());
  EXPECT_TRUE(EncodeSafeBag(empty).Empty());
  // A bag that cannot be written is never left out of a SafeContents silently.
  EXPECT_TRUE(EncodeSafeContents(std::vector<const T12pBag*>{good.get(), &empty}).Empty());
  // An empty list is still written, as an empty SEQUENCE.
  EXPECT_EQ(Hex(EncodeSafeContents(std::vector<const T12pBag*>{})), "3000");
  T12PcertBag cert;
  EXPECT_TRUE(EncodeSafeBag(cert).Empty());
  // The certBag neither encodes nor clones.
  EXPECT_EQ(cert.Clone(), nullptr);
}

// An attribute that reads a value and cannot write it.
class TtReadOnlyAttribute : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // Reads and discards any one element, so the bag read succeeds while the attribute itself holds
  // nothing to write.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    std::vector<uint8_t> value;
    return objtest::ReadRawElement(Data, Len, Pos, value);
  }
  TDerBlob Encode() const override { return {}; }
};
inline constexpr TClass TtReadOnlyAttribute::Class =
    DescribeClass<TtReadOnlyAttribute, TsmIdentifiedAttribute>("TtReadOnlyAttribute", {.OidIndex = 136});

// Attributes of unlisted types and of classes that only read are written back exactly
// as read, so the next reading of the file finds them again.
TEST(SafeBags, AttributesAreWrittenBackAsRead) {
  // Makes the attribute type at index 136 read as TtReadOnlyAttribute, which the class-name check
  // below confirms.
  const TOidClassOverride signingTime(136, TtReadOnlyAttribute::Class);
  const std::string readOnly = Attribute("06 09 2A 86 48 86 F7 0D 01 09 05", "17 0D 323430313032303330343035 5A");
  const Bytes data = B(KeyBag(PrivateKeyInfo(kKey8), Tlv(0x31, kUnknown1 + readOnly + kFriendlyName)));
  const std::unique_ptr<T12pBag> bag = ReadBag(data);
  ASSERT_NE(bag, nullptr);
  ASSERT_EQ(bag->Attributes.size(), 3u);
  EXPECT_EQ(bag->Attributes[1]->ClassType().Name, "TtReadOnlyAttribute");
  const TDerBlob written = EncodeSafeBag(*bag);
  // TtReadOnlyAttribute::Encode gives nothing, yet the bag comes out byte for byte, so the bytes
  // kept from reading are what gets written.
  EXPECT_EQ(Hex(written), Hex(data));
  EXPECT_NE(ReadBag(ToBytes(written)), nullptr);
  // Made by the program rather than read, such an attribute has no value to write.
  bag->Attributes[1]->ReadEncoding.clear();
  // With ReadEncoding cleared, EncodeAttribute writes the type OID and an empty SET, 31 00.
  EXPECT_EQ(Hex(EncodeAttribute(*bag->Attributes[1])), "300D06092A864886F70D0109053100");
}

TEST(SafeBags, ReadSafeContents) {
  const auto one = MakeIdBag(kIdKey, "Disk key", 12, "alice");
  // An empty description with tag 19 checks that an empty friendlyName is written and read back
  // together with its tag.
  const auto two = MakeIdBag(B(kKey8), "", 19, "bob");
  const TDerBlob written = EncodeSafeContents(std::vector<const T12pBag*>{one.get(), two.get()});
  const Bytes data = ToBytes(written);
  TBagList bags;
  int32_t pos = 0;
  ASSERT_TRUE(ReadSafeContents(data.data(), static_cast<int32_t>(data.size()), pos, bags));
  ASSERT_EQ(bags.size(), 2u);
  AnsiString text;
  // The tag starts at -1, so reading 19 afterwards shows the lookup set it.
  int32_t tag = -1;
  ASSERT_TRUE(GetBagFriendlyName(*bags[1], text, tag));
  EXPECT_EQ(text, "");
  EXPECT_EQ(tag, 19);
  // Re-encoding the read list in order gives the written bytes again.
  EXPECT_EQ(Hex(EncodeSafeContents(bags)), Hex(data));

  const Bytes empty = B("30 00");
  pos = 0;
  // bags held two entries before this call and is empty after it, so ReadSafeContents does not
  // keep what the list held before.
  ASSERT_TRUE(ReadSafeContents(empty.data(), 2, pos, bags));
  EXPECT_TRUE(bags.empty());

  // One bag that cannot be read makes the whole list unreadable.
  const Bytes withCert = B(Tlv(0x30, kIdBag + Tlv(0x30, kCertBagOid + Tlv(0xA0, "30 00"))));
  pos = 0;
  // The unreadable certBag after a good bag fails the whole read and leaves the list empty rather
  // than holding the first bag.
  EXPECT_FALSE(ReadSafeContents(withCert.data(), static_cast<int32_t>(withCert.size()), pos, bags));
  EXPECT_TRUE(bags.empty());
}

TEST(SafeBags, Lookups) {
  const std::unique_ptr<T12pBag> bag =
      ReadBag(B(KeyBag(PrivateKeyInfo(kKey8), Tlv(0x31, kLocalKeyId + kFriendlyName))));
  ASSERT_NE(bag, nullptr);
  // text and tag start non-empty, so the failed lookup can be seen to reset them to an empty
  // string and 0.
  AnsiString text = "x";
  int32_t tag = 5;
  EXPECT_FALSE(GetBagCommonName(*bag, text, tag));
  EXPECT_EQ(text, "");
  EXPECT_EQ(tag, 0);
  // Index 204 finds the localKeyID attribute.
  const auto* keyId = dynamic_cast<const Ta_localKeyId*>(FindBagAttribute(*bag, 204));
  ASSERT_NE(keyId, nullptr);
  EXPECT_EQ(Hex(keyId->KeyId), "DEADBEEF");
  EXPECT_EQ(Hex(keyId->Encode()), "0404DEADBEEF");
  // An index that no attribute has gives null.
  EXPECT_EQ(FindBagAttribute(*bag, 400), nullptr);
  // Index 203 finds the friendlyName, the second attribute; the lookup returns the stored object
  // itself, not a copy.
  EXPECT_EQ(FindBagAttribute(*bag, 203), bag->Attributes[1].get());
}

TEST(SafeBags, BagAndCertificateTypesThatAreNeverRead) {
  const struct {
    const TClass& cls;
    TBagKind kind;
    // Whether the failed Decode and the empty Encode together add 2 to the parse-failure count;
    // the certBag adds none.
    bool notifies;
  } bags[] = {
      {T12PcertBag::Class, bkCertBag, false},
      {T12PcrlBag::Class, bkCrlBag, true},
      {T12PsecretBag::Class, bkSecretBag, true},
      {T12PsafeContentsBag::Class, bkSafeContentsBag, true},
  };
  const Bytes value = B("30 00");
  for (const auto& b : bags) {
    const auto bag = CreateObjectAs<T12pBag>(b.cls);
    ASSERT_NE(bag, nullptr) << b.cls.Name;
    EXPECT_EQ(bag->Kind(), b.kind);
    const objtest::ParseFailedCounter failures;
    int32_t pos = 0;
    // Each of these bag classes refuses even an empty SEQUENCE.
    EXPECT_FALSE(bag->Decode(value.data(), 2, pos)) << b.cls.Name;
    EXPECT_TRUE(bag->Encode().Empty()) << b.cls.Name;
    EXPECT_EQ(failures.Count(), b.notifies ? 2 : 0) << b.cls.Name;
  }
  // The two certificate kinds of a certBag likewise neither read nor write.
  for (const TClass* cls : {&TCertBag_x509Certificate::Class, &TCertBag_sdsiCertificate::Class}) {
    const auto certificate = CreateObjectAs<TCertBagPrimitive>(*cls);
    ASSERT_NE(certificate, nullptr);
    int32_t pos = 0;
    EXPECT_FALSE(certificate->Decode(value.data(), 2, pos));
    EXPECT_TRUE(certificate->Encode().Empty());
  }
}

}  // namespace
