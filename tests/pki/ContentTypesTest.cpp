// Content types: ContentInfo, Data and EncryptedData read and written, EncryptedData
// decrypted through Open with its padding rule, and the EncryptedContentInfo and
// EncapsulatedContentInfo readers.
#include "pki/ContentTypes.h"

#include "pki/DerWriter.h"
#include "pki/FriendlyName.h"
#include "pki/GenericEncoders.h"
#include "pki/PbeCipher.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pki;
using dertest::Hex;
using namespace pkcs12test;

const std::string kSignedDataOid = "06 09 2A 86 48 86 F7 0D 01 07 02";
const std::string kSalt = "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14";
// The AlgorithmIdentifier used by every EncryptedData case: kRc2PbeOid followed by a parameter
// SEQUENCE of the 20-byte salt and the INTEGER 02 02 07 D0, which is the iteration count 2000 that
// EncryptedDataWritesAndReadsBack sets.
const std::string kRc2Pbe = Tlv(0x30, kRc2PbeOid + Tlv(0x30, Tlv(0x04, kSalt) + "02 02 07 D0"));
// The password holds a non-ASCII character, so these tests use more than plain ASCII as the
// password.
const std::u16string kPassword = u"Master \u00e9";

// Reads one ContentInfo through ReadAll. A refused input yields nullptr, which the tests check
// before they cast the result to a concrete content class.
std::unique_ptr<TctPrimitive> ReadContent(const Bytes& data) { return ReadAll(&ReadContentInfo, data); }

// ---- ContentInfo and Data -----------------------------------------------------------------

TEST(ContentTypes, ReadDataContentInfo) {
  const struct {
    const char* what;
    std::string hex;
    bool ok;
    const char* data;
  } cases[] = {
      {"one OCTET STRING", Tlv(0x30, kDataOid + Tlv(0xA0, "04 02 01 02")), true, "0102"},
      {"two OCTET STRINGs joined", Tlv(0x30, kDataOid + Tlv(0xA0, "04 01 01 04 02 02 03")), true, "010203"},
      {"indefinite [0] and OCTET STRING", Tlv(0x30, kDataOid + "A0 80 24 80 04 01 01 04 01 02 00 00 00 00"), true,
       "0102"},
      {"constructed OCTET STRING of definite length", Tlv(0x30, kDataOid + Tlv(0xA0, "24 06 04 01 01 04 01 02")), true,
       "0102"},
      {"empty [0]", Tlv(0x30, kDataOid + "A0 00"), true, ""},
      // Refused.
      {"without [0]", Tlv(0x30, kDataOid), false, ""},
      {"[1] in place of [0]", Tlv(0x30, kDataOid + Tlv(0xA1, "04 01 01")), false, ""},
      {"primitive [0]", Tlv(0x30, kDataOid + "80 01 01"), false, ""},
      {"[0] holding an INTEGER after the content", Tlv(0x30, kDataOid + Tlv(0xA0, "04 01 01 02 01 05")), false, ""},
      {"OCTET STRING with the context class", Tlv(0x30, kDataOid + Tlv(0xA0, "84 01 01")), false, ""},
      {"element after [0]", Tlv(0x30, kDataOid + Tlv(0xA0, "04 01 01") + "05 00"), false, ""},
      {"content type that is not read", Tlv(0x30, kSignedDataOid + Tlv(0xA0, "30 00")), false, ""},
      {"OID that is not a content type", Tlv(0x30, kFriendlyNameOid + Tlv(0xA0, "04 01 01")), false, ""},
  };
  // A refused case must give nullptr. An accepted one must be a TctData whose Data joins the
  // octets of every OCTET STRING segment inside the [0].
  for (const auto& c : cases) {
    const std::unique_ptr<TctPrimitive> content = ReadContent(B(c.hex));
    ASSERT_EQ(content != nullptr, c.ok) << c.what;
    if (!c.ok) continue;
    const auto& data = dynamic_cast<const TctData&>(*content);
    EXPECT_EQ(Hex(data.Data), c.data) << c.what;
    EXPECT_EQ(data.Kind(), ckData);
  }
}

// Decode on a bare TctData, with no ContentInfo around it, takes the bytes from pos to the end as
// its Data. It does not parse them as an OCTET STRING.
TEST(ContentTypes, DataWithoutContextTakesTheWholeInput) {
  const Bytes plain = B("30 03 02 01 05");
  TctData data;
  int32_t pos = 0;
  ASSERT_TRUE(data.Decode(plain.data(), static_cast<int32_t>(plain.size()), pos));
  // pos is left after all 5 input bytes.
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(Hex(data.Data), "3003020105");
  pos = 1;
  // Starting inside the same buffer, at pos 1, is refused.
  EXPECT_FALSE(data.Decode(plain.data(), static_cast<int32_t>(plain.size()), pos));
}

TEST(ContentTypes, DataWrites) {
  TctData data;
  data.Data = foundation::TSecureBytes(B("01 02").data(), 2);
  // Worked length: the OID TLV is 11 bytes, "A0 04" is 2 and the OCTET STRING is 4, so the outer
  // SEQUENCE length is 0x11 = 17.
  const std::string expected =
      "3011"
      "06092A864886F70D010701"
      "A004"
      "04020102";
  EXPECT_EQ(Hex(EncodeContentInfo(data)), expected);
  // Writing from an explicit pointer and length must give the same bytes as encoding from the
  // object's own Data.
  EXPECT_EQ(Hex(data.EncodeContentInfoAround(data.Data.data(), 2)), expected);
  // A Data has nothing to decrypt, so Open succeeds and leaves Inner null. It also carries no
  // algorithm and no certificates.
  EXPECT_TRUE(data.Open());
  EXPECT_EQ(data.Inner, nullptr);
  EXPECT_EQ(data.Algorithm(), nullptr);
  EXPECT_EQ(data.Certificates(), nullptr);
  const std::unique_ptr<TsmIdentifiedObject> copy = data.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*copy).Data), "0102");
}

// DerReadContentType maps an OID to its class index. An OID that is no content type returns false
// and sets the index to OidUnknown.
TEST(ContentTypes, ContentTypeOids) {
  const struct {
    std::string oid;
    bool ok;
    uint16_t index;
  } cases[] = {
      {kDataOid, true, 125},
      {kEncryptedDataOid, true, 129},
      {kSignedDataOid, true, 126},           // recognised, though it cannot be read
      {kFriendlyNameOid, false, OidUnknown},  // an attribute, not a content type
  };
  for (const auto& c : cases) {
    const Bytes oid = B(c.oid);
    int32_t pos = 0;
    // index starts at 0, so a result of OidUnknown shows the reader wrote it on failure.
    uint16_t index = 0;
    EXPECT_EQ(DerReadContentType(oid.data(), static_cast<int32_t>(oid.size()), pos, index), c.ok) << c.oid;
    EXPECT_EQ(index, c.index) << c.oid;
  }
}

// An AuthenticatedSafe is a SEQUENCE of ContentInfos. The list is filled in input order, one entry
// for each ContentInfo.
TEST(ContentTypes, ReadAuthenticatedSafe) {
  const std::string data = Tlv(0x30, kDataOid + Tlv(0xA0, "04 01 01"));
  const std::string encrypted =
      Tlv(0x30, kEncryptedDataOid +
                    Tlv(0xA0, Tlv(0x30, "02 01 00" + Tlv(0x30, kDataOid + kRc2Pbe + "80 08 0102030405060708"))));
  TContentList list;
  const Bytes two = B(Tlv(0x30, data + encrypted));
  int32_t pos = 0;
  ASSERT_TRUE(ReadAuthenticatedSafe(two.data(), static_cast<int32_t>(two.size()), pos, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Kind(), ckData);
  EXPECT_EQ(list[1]->Kind(), ckEncryptedData);

  const Bytes empty = B("30 00");
  pos = 0;
  // The list still holds the two entries from the first read. An empty SEQUENCE must replace them
  // with none.
  ASSERT_TRUE(ReadAuthenticatedSafe(empty.data(), 2, pos, list));
  EXPECT_TRUE(list.empty());

  // The second ContentInfo lacks its [0], so the whole read fails even though the first
  // ContentInfo is valid.
  const Bytes bad = B(Tlv(0x30, data + Tlv(0x30, kDataOid)));
  pos = 0;
  // A stale entry is pushed first, so the test shows that a failed read also leaves the list
  // empty.
  list.push_back(std::make_unique<TctData>());
  EXPECT_FALSE(ReadAuthenticatedSafe(bad.data(), static_cast<int32_t>(bad.size()), pos, list));
  EXPECT_TRUE(list.empty());
}

// In an EncapsulatedContentInfo the [0] is optional and may be primitive or constructed. A bare
// OCTET STRING in its place is refused.
TEST(ContentTypes, ReadEncapsulatedContentInfo) {
  const struct {
    const char* what;
    std::string hex;
    bool ok;
    const char* content;
  } cases[] = {
      {"no content", Tlv(0x30, kDataOid), true, ""},
      {"primitive [0]", Tlv(0x30, kDataOid + "80 02 01 02"), true, "0102"},
      {"constructed [0]", Tlv(0x30, kDataOid + Tlv(0xA0, "04 01 01 04 01 02")), true, "0102"},
      {"OCTET STRING in place of [0]", Tlv(0x30, kDataOid + "04 02 01 02"), false, ""},
      {"element after [0]", Tlv(0x30, kDataOid + "80 01 01 05 00"), false, ""},
      {"not a content type", Tlv(0x30, kFriendlyNameOid + "80 01 01"), false, ""},
  };
  for (const auto& c : cases) {
    const Bytes data = B(c.hex);
    int32_t pos = 0;
    uint16_t type = 0;
    // content starts as "FF", and failing cases expect "". The reader therefore clears content on
    // failure as well as filling it on success.
    foundation::TSecureBytes content(B("FF").data(), 1);
    ASSERT_EQ(ReadEncapsulatedContentInfo(data.data(), static_cast<int32_t>(data.size()), pos, type, content), c.ok)
        << c.what;
    EXPECT_EQ(Hex(content), c.content) << c.what;
    // On success the type is 125, the index kDataOid maps to. On failure it is OidUnknown.
    EXPECT_EQ(type, c.ok ? 125 : OidUnknown) << c.what;
    if (c.ok) {
      EXPECT_EQ(pos, static_cast<int32_t>(data.size())) << c.what;
    }
  }
}

// ---- EncryptedData --------------------------------------------------------------------------

TEST(ContentTypes, EncryptedDataWritesAndReadsBack) {
  auto encrypted = std::make_unique<TctEncryptedData>();
  auto pbe = std::make_unique<Ta12p128RC2>();
  pbe->Salt = foundation::TSecureBytes(B(kSalt).data(), 20);
  pbe->Iterations = 2000;
  // 125 is the index DerReadContentType gives for kDataOid.
  encrypted->ContentType = 125;
  encrypted->ContentEncryptionAlgorithm = std::move(pbe);
  encrypted->EncryptedContent = foundation::TSecureBytes(B("A1A2A3A4A5A6A7A8").data(), 8);
  // Two elements in the EncryptedData SEQUENCE, the ciphertext tagged 0x80.
  const std::string expected =
      Tlv(0x30, kEncryptedDataOid +
                    Tlv(0xA0, Tlv(0x30, "02 01 00" + Tlv(0x30, kDataOid + kRc2Pbe + "80 08 A1A2A3A4A5A6A7A8"))));
  const TDerBlob written = EncodeContentInfo(*encrypted);
  ASSERT_EQ(Hex(written), Hex(B(expected)));

  // Reading back must restore each field that was written, with Version defaulting to 0.
  const std::unique_ptr<TctPrimitive> read = ReadContent(ToBytes(written));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Kind(), ckEncryptedData);
  const auto& again = dynamic_cast<const TctEncryptedData&>(*read);
  EXPECT_EQ(again.Version, 0);
  EXPECT_EQ(again.ContentType, 125);
  EXPECT_EQ(Hex(again.EncryptedContent), "A1A2A3A4A5A6A7A8");
  const auto* algorithm = dynamic_cast<const Ta12p128RC2*>(read->Algorithm());
  ASSERT_NE(algorithm, nullptr);
  EXPECT_EQ(algorithm->Iterations, 2000);
  EXPECT_EQ(Hex(algorithm->Salt), Hex(B(kSalt)));
  EXPECT_TRUE(again.Attributes.empty());
  // Re-encoding the read object, and a Clone of it, must reproduce the written bytes exactly.
  EXPECT_EQ(Hex(EncodeContentInfo(again)), Hex(written));
  const std::unique_ptr<TsmIdentifiedObject> copy = again.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Hex(EncodeContentInfo(*copy)), Hex(written));

  // Without an algorithm nothing can be written.
  encrypted->ContentEncryptionAlgorithm.reset();
  // With no ContentEncryptionAlgorithm, Encode returns an empty blob rather than a partial
  // structure.
  EXPECT_TRUE(encrypted->Encode().Empty());
}

TEST(ContentTypes, ReadEncryptedData) {
  const std::string ct = "80 08 A1A2A3A4A5A6A7A8";
  // info wraps an EncryptedContentInfo body. content wraps the EncryptedData body in a ContentInfo
  // with the EncryptedData OID and a [0].
  const auto info = [](const std::string& inner) { return Tlv(0x30, inner); };
  const auto content = [](const std::string& body) {
    return Tlv(0x30, kEncryptedDataOid + Tlv(0xA0, Tlv(0x30, body)));
  };
  // A friendlyName attribute with one UTF8String value. It is used as an unprotected attribute
  // under [1].
  const std::string friendlyName = Tlv(0x30, kFriendlyNameOid + Tlv(0x31, "0C 01 41"));
  const struct {
    const char* what;
    std::string hex;
    bool ok;
    const char* ciphertext;
  } cases[] = {
      {"any version", content("02 01 05" + info(kDataOid + kRc2Pbe + ct)), true, "A1A2A3A4A5A6A7A8"},
      {"ciphertext as a constructed [0]",
       content("02 01 00" + info(kDataOid + kRc2Pbe + "A0 08 04 02 A1 A2 04 02 A3 A4")), true, "A1A2A3A4"},
      {"no ciphertext", content("02 01 00" + info(kDataOid + kRc2Pbe)), true, ""},
      {"unprotected attributes", content("02 01 00" + info(kDataOid + kRc2Pbe + ct) + Tlv(0xA1, friendlyName)), true,
       "A1A2A3A4A5A6A7A8"},
      // Refused.
      {"SHA-1 as the cipher", content("02 01 00" + info(kDataOid + "30 09 06 05 2B 0E 03 02 1A 05 00" + ct)), false,
       ""},
      {"PBES2, which has no class",
       content("02 01 00" + info(kDataOid + "30 0D 06 09 2A 86 48 86 F7 0D 01 05 0D 30 00" + ct)), false, ""},
      {"OCTET STRING in place of [0]", content("02 01 00" + info(kDataOid + kRc2Pbe + "04 08 A1A2A3A4A5A6A7A8")), false,
       ""},
      {"element after the ciphertext", content("02 01 00" + info(kDataOid + kRc2Pbe + ct + "05 00")), false, ""},
      {"inner type that is not a content type", content("02 01 00" + info(kFriendlyNameOid + kRc2Pbe + ct)), false, ""},
      {"attributes in a SET", content("02 01 00" + info(kDataOid + kRc2Pbe + ct) + Tlv(0x31, friendlyName)), false, ""},
      {"element after the attributes",
       content("02 01 00" + info(kDataOid + kRc2Pbe + ct) + Tlv(0xA1, friendlyName) + "05 00"), false, ""},
      {"version missing", content(info(kDataOid + kRc2Pbe + ct)), false, ""},
      {"trailing data in the [0]",
       Tlv(0x30, kEncryptedDataOid + Tlv(0xA0, Tlv(0x30, "02 01 00" + info(kDataOid + kRc2Pbe + ct)) + "05 00")), false,
       ""},
  };
  // Accepted cases must expose the ciphertext joined from all its segments. A constructed [0] of
  // two 2-byte segments gives A1A2A3A4.
  for (const auto& c : cases) {
    const Bytes data = B(c.hex);
    const std::unique_ptr<TctPrimitive> read = ReadContent(data);
    ASSERT_EQ(read != nullptr, c.ok) << c.what;
    if (!c.ok) continue;
    const auto& encrypted = dynamic_cast<const TctEncryptedData&>(*read);
    EXPECT_EQ(Hex(encrypted.EncryptedContent), c.ciphertext) << c.what;
    // Only the unprotected-attributes case has attributes. Its attribute must read as the
    // friendlyName class and be written back under [1], giving the input bytes unchanged.
    if (!encrypted.Attributes.empty()) {
      EXPECT_EQ(encrypted.Attributes[0]->ClassType().Name, "Ta_friendlyName");
      EXPECT_EQ(Hex(EncodeContentInfo(encrypted)), Hex(data)) << c.what;  // the [1] written back
    }
  }
}

// The last plaintext byte n, 1 to 8, says how many bytes to strip; the others are not
// compared.
TEST(ContentTypes, OpenStripsThePadding) {
  // Worked cases: "...01 02 01" ends in 01, so one byte is dropped and 7 remain; the 16-byte block
  // ends in 08, so 8 are dropped; eight 08 bytes leave nothing; a final 00 or 09 lies outside 1 to
  // 8 and is refused.
  const struct {
    const char* blocks;
    bool ok;
    const char* data;
  } cases[] = {
      {"04 03 AA BB CC 01 02 01", true, "0403AABBCC0102"},
      {"11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 08", true, "1122334455667788"},
      {"08 08 08 08 08 08 08 08", true, ""},
      {"04 03 AA BB CC 01 02 00", false, ""},
      {"11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 09", false, ""},
  };
  for (const auto& c : cases) {
    // The ciphertext decrypts to exactly c.blocks. The stripped plaintext then becomes the inner
    // Data whole, as in DataWithoutContextTakesTheWholeInput.
    const auto encrypted = EncryptBlocks(B(c.blocks), kPassword, B(kSalt));
    // The password is set before every Open, because Open clears it.
    SetPassword(*encrypted->Algorithm(), kPassword);
    ASSERT_EQ(encrypted->Open(), c.ok) << c.blocks;
    if (!c.ok) {
      EXPECT_EQ(encrypted->Inner, nullptr) << c.blocks;
      continue;
    }
    ASSERT_NE(encrypted->Inner, nullptr) << c.blocks;
    EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*encrypted->Inner).Data), c.data) << c.blocks;
  }
}

// After a successful Open the password buffer is released and its character count is zeroed.
TEST(ContentTypes, OpenForgetsThePassword) {
  const auto encrypted = EncryptData(B("04 02 01 02"), kPassword, B(kSalt));
  auto& pbe = dynamic_cast<Ta12p&>(*encrypted->Algorithm());
  SetPassword(pbe, kPassword);
  ASSERT_TRUE(encrypted->Open());
  EXPECT_EQ(pbe.Password, nullptr);
  EXPECT_EQ(pbe.PasswordChars, 0);
  // A second Open frees what the first produced and needs the password again.
  EXPECT_FALSE(encrypted->Open());
  EXPECT_EQ(encrypted->Inner, nullptr);
  SetPassword(pbe, kPassword);
  ASSERT_TRUE(encrypted->Open());
  EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*encrypted->Inner).Data), "04020102");

  // A wrong password fails and is forgotten just as a correct one is.
  SetPassword(pbe, u"wrong");
  EXPECT_FALSE(encrypted->Open());
  EXPECT_EQ(pbe.Password, nullptr);

  // Nothing to decrypt: still the password is forgotten.
  SetPassword(pbe, kPassword);
  encrypted->EncryptedContent.clear();
  EXPECT_FALSE(encrypted->Open());
  EXPECT_EQ(pbe.Password, nullptr);
  // An EncryptedData that was never filled has neither algorithm nor ciphertext, so Open fails.
  TctEncryptedData bare;
  EXPECT_FALSE(bare.Open());
}

// An EncryptedData inside an EncryptedData: the inner one must fill the plaintext.
TEST(ContentTypes, OpenNestedEncryptedData) {
  const auto inner = EncryptData(B("04 01 07"), kPassword, B(kSalt));
  // Without trailing bytes the outer plaintext is exactly one EncryptedData. With "05 00"
  // appended, the outer Open must refuse it.
  for (const bool trailing : {false, true}) {
    Bytes plaintext = ToBytes(inner->Encode());
    if (trailing) plaintext.insert(plaintext.end(), {0x05, 0x00});
    auto outer = EncryptData(plaintext, kPassword, B(kSalt));
    // Setting the outer ContentType to the EncryptedData index makes Open parse the plaintext as
    // an EncryptedData instead of as Data.
    outer->ContentType = TctEncryptedData::Class.OidIndex();
    SetPassword(*outer->Algorithm(), kPassword);
    ASSERT_EQ(outer->Open(), !trailing);
    if (trailing) continue;
    ASSERT_EQ(outer->Inner->Kind(), ckEncryptedData);
    // The inner EncryptedData has its own algorithm object, so it needs its own password before
    // its Open.
    SetPassword(*outer->Inner->Algorithm(), kPassword);
    ASSERT_TRUE(outer->Inner->Open());
    EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*outer->Inner->Inner).Data), "040107");
  }
}

}  // namespace
