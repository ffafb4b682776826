// The content types besides Data and EncryptedData, from hand-built vectors (RFC 3274
// CompressedData, RFC 5652 AuthenticatedData and DigestedData, the e-mail/certificate
// association list, the Authenticode indirect data): each is recognised by its OID;
// those that are read write back what they read.
#include "pki/GenericEncoders.h"
#include "pki/OtherContentTypes.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pki;
using dertest::Hex;
using pkcs12test::B;
using pkcs12test::Tlv;

// kZlib and kSha1 are whole AlgorithmIdentifier SEQUENCEs. kData is a bare OID element, the
// eContentType that a TctDigestedData with ContentType TctData writes, as shown below.
const std::string kZlib = Tlv(0x30, "06 0B 2A 86 48 86 F7 0D 01 09 10 03 08 05 00");
const std::string kSha1 = Tlv(0x30, "06 05 2B 0E 03 02 1A 05 00");
const std::string kData = "06 09 2A 86 48 86 F7 0D 01 07 01";

// A ContentInfo is a SEQUENCE of the type OID and a [0] constructed wrapper (tag 0xA0) around the
// content.
std::string ContentInfo(const std::string& oid, const std::string& content) {
  return Tlv(0x30, oid + Tlv(0xA0, content));
}

// With whole set, bytes left after the ContentInfo make the read fail. This is how the tests check
// that trailing data is refused.
std::unique_ptr<TctPrimitive> Read(const std::string& hex, bool whole = true) {
  const auto der = B(hex);
  int32_t pos = 0;
  auto content = ReadContentInfo(der.data(), static_cast<int32_t>(der.size()), pos);
  if (whole && pos != static_cast<int32_t>(der.size())) return nullptr;
  return content;
}

TEST(OtherContentTypes, IdentifierOnlyTypesAreRecognisedAndRefuseToBeRead) {
  const struct {
    std::string Oid;
    TContentKind Kind;
  } cases[] = {
      {"06 09 2A 86 48 86 F7 0D 01 07 02", ckSignedData},
      {"06 09 2A 86 48 86 F7 0D 01 07 03", ckEnvelopedData},
      {"06 0B 2A 86 48 86 F7 0D 01 09 10 01 02", ckAuthenticatedData},
      {"06 0B 2A 86 48 86 F7 0D 01 09 10 01 03", ckPublishCert},
      {"06 09 60 86 48 01 86 F8 42 02 05", ckNetscapeCertSequence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Oid);
    const auto oid = B(c.Oid);
    int32_t pos = 0;
    // Left unset; the assert stops the case before its use if the read fails.
    uint16_t index;
    ASSERT_TRUE(DerReadContentType(oid.data(), static_cast<int32_t>(oid.size()), pos, index));
    auto object = CreateObjectAs<TctPrimitive>(ClassOfOidIndex(index));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Kind(), c.Kind);
    // These types carry no algorithm object and, as the next check shows, a full ContentInfo of
    // any of them still reads as null.
    EXPECT_EQ(object->Algorithm(), nullptr);
    // An AuthenticatedData (RFC 5652) as a whole: version, originatorInfo absent,
    // recipientInfos, macAlgorithm... none of it is read.
    EXPECT_EQ(Read(ContentInfo(c.Oid, Tlv(0x30, "02 01 00" + Tlv(0x31, "") + kSha1))), nullptr);
  }
}

TEST(OtherContentTypes, DigestedDataWritesBackWhatItRead) {
  const std::string digest = Tlv(0x04, "A9993E364706816ABA3E25717850C26C9CD0D89D");
  const struct {
    const char* What;
    std::string Der;
    int32_t Version;
    bool Present;
  } cases[] = {
      {"version 0 over Data, as OpenSSL writes", Tlv(0x30, "02 01 00" + kSha1 + Tlv(0x30, kData + Tlv(0xA0, Tlv(0x04, "616263"))) + digest), 0, true},
      {"version 2", Tlv(0x30, "02 01 02" + kSha1 + Tlv(0x30, kData + Tlv(0xA0, Tlv(0x04, "616263"))) + digest), 2, true},
      {"eContent absent (detached)", Tlv(0x30, "02 01 00" + kSha1 + Tlv(0x30, kData) + digest), 0, false},
      {"eContent empty", Tlv(0x30, "02 01 00" + kSha1 + Tlv(0x30, kData + Tlv(0xA0, Tlv(0x04, ""))) + digest), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // This type OID is the one under which Read yields a TctDigestedData. Each case must both read
    // and encode back to the same bytes.
    const std::string info = ContentInfo("06 09 2A 86 48 86 F7 0D 01 07 05", c.Der);
    auto content = Read(info);
    ASSERT_NE(content, nullptr);
    auto& digested = dynamic_cast<TctDigestedData&>(*content);
    EXPECT_EQ(digested.Version, c.Version);
    // Only the case without the [0] eContent is absent. An empty OCTET STRING inside [0] still
    // counts as present.
    EXPECT_EQ(digested.ContentPresent, c.Present);
    EXPECT_EQ(Hex(digested.Digest), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(Hex(EncodeContentInfo(digested)), Hex(B(info)));
  }
  // A new object: version 0 over Data, 2 over any other type (RFC 5652), and Open
  // yields the content as its type.
  TctDigestedData fresh;
  fresh.DigestAlgorithm = std::make_unique<TaSHA1>();
  fresh.ContentType = TctData::Class.OidIndex();
  fresh.Content = foundation::TSecureBytes("abc", 3);
  fresh.Digest = foundation::TSecureBytes(std::string_view("\x01\x02"));
  // Encode picks version 0 because the content type is Data, and it writes the digest as given,
  // here two bytes.
  EXPECT_EQ(Hex(fresh.Encode()), Hex(B(Tlv(0x30, "02 01 00" + kSha1 + Tlv(0x30, kData + Tlv(0xA0, Tlv(0x04, "616263"))) + "04 02 01 02"))));
  // Open parses Content as ContentType and sets Inner to the result.
  ASSERT_TRUE(fresh.Open());
  EXPECT_EQ(Hex(dynamic_cast<TctData&>(*fresh.Inner).Data), "616263");
  fresh.ContentType = TctTSTInfo::Class.OidIndex();
  // Byte 4 is the version value: 30 and a one-byte length, then 02 01 and the value. With a
  // non-Data type it becomes 2.
  EXPECT_EQ(fresh.Encode().Data()[4], 2);
}

TEST(OtherContentTypes, CompressedDataReadsWritesAndCannotOpen) {
  const std::string inner = Tlv(0x30, "02 01 00" + kZlib + Tlv(0x30, kData + Tlv(0xA0, Tlv(0x04, "789C4B4C4A0600024D0127"))));
  const std::string info = ContentInfo("06 0B 2A 86 48 86 F7 0D 01 09 10 01 09", inner);
  auto content = Read(info);
  ASSERT_NE(content, nullptr);
  auto& compressed = dynamic_cast<TctCompressedData&>(*content);
  EXPECT_EQ(compressed.Kind(), ckCompressedData);
  ASSERT_NE(compressed.CompressionAlgorithm, nullptr);
  EXPECT_EQ(&compressed.CompressionAlgorithm->ClassType(), &TzlibCompress::Class);
  // The mode mask read for the compression algorithm is pinned at 24.
  EXPECT_EQ(compressed.CompressionAlgorithm->SupportedModes(), 24);
  EXPECT_EQ(Hex(EncodeContentInfo(compressed)), Hex(B(info)));
  // Open refuses, so Inner stays null, although the content still re-encodes byte for byte.
  EXPECT_FALSE(compressed.Open());
  EXPECT_EQ(compressed.Inner, nullptr);
  // Anything after the EncapsulatedContentInfo is refused.
  EXPECT_EQ(Read(ContentInfo("06 0B 2A 86 48 86 F7 0D 01 09 10 01 09",
                             Tlv(0x30, "02 01 00" + kZlib + Tlv(0x30, kData) + "05 00"))),
            nullptr);
}

TEST(OtherContentTypes, EmailCertificateAssociation) {
  const std::string oid = "06 0B 2B 06 01 04 01 81 8C 70 05 05 01";
  const std::string name = Tlv(0x30, Tlv(0x31, Tlv(0x30, "06 03 55 04 03" + Tlv(0x0C, "70656572"))));
  const std::string bare = Tlv(0x16, "6140622E63");
  const std::string flagged = Tlv(0x30, name + "02 01 05" + Tlv(0x16, "7840792E7A") + "01 01 FF");
  const std::string unflagged = Tlv(0x30, name + "02 01 06" + Tlv(0x16, "7840792E7A"));
  // There are three entries: a bare IA5String (tag 0x16) holding only an address, a SEQUENCE with
  // name, INTEGER, address and BOOLEAN TRUE, and one with no flag at all.
  const std::string info = ContentInfo(oid, Tlv(0x30, bare + flagged + unflagged));
  auto content = Read(info);
  ASSERT_NE(content, nullptr);
  auto& list = dynamic_cast<TOrvistoEmailCertAssociation&>(*content);
  ASSERT_EQ(list.Entries.size(), 3u);
  EXPECT_EQ(list.Entries[0]->Email, "a@b.c");
  // A bare address gives no issuer.
  EXPECT_EQ(list.Entries[0]->Issuer, nullptr);
  EXPECT_TRUE(list.Entries[1]->Flag);
  // A missing flag reads as false and is not written back, which the round trip below confirms.
  EXPECT_FALSE(list.Entries[2]->Flag);
  EXPECT_EQ(list.Entries[2]->Email, "x@y.z");
  EXPECT_EQ(Hex(EncodeContentInfo(list)), Hex(B(info)));
  EXPECT_FALSE(list.Open());
  // A flag that is no BOOLEAN, or anything after it, fails the entry and the list.
  for (const std::string& bad : {name + "02 01 05" + Tlv(0x16, "78") + "02 01 01",
                                 name + "02 01 05" + Tlv(0x16, "78") + "01 01 FF 05 00"})
    EXPECT_EQ(Read(ContentInfo(oid, Tlv(0x30, Tlv(0x30, bad)))), nullptr);
}

TEST(OtherContentTypes, TstInfoAccuracyFollowsRfc3161) {
  const std::string name = Tlv(0x30, Tlv(0x31, Tlv(0x30, "06 03 55 04 03" + Tlv(0x0C, "747361"))));
  const std::string imprint = Tlv(0x30, Tlv(0x30, "06 09 60 86 48 01 65 03 04 02 01 05 00") + Tlv(0x04, "00112233"));
  // The fixed leading TSTInfo fields (version, policy, imprint, serial, GeneralizedTime) are
  // followed by each case's accuracy and optional fields.
  const std::string head = "02 01 01 06 03 2A 03 04" + imprint + "02 01 07" + Tlv(0x18, "32303236313231323137303030305A");
  const struct {
    const char* What;
    std::string Rest;
    bool Ok;
    int32_t Seconds, Millis, Micros;
  } cases[] = {
      {"all three", Tlv(0x30, "02 01 01 80 02 01 F4 81 01 64"), true, 1, 500, 100},
      {"millis alone", Tlv(0x30, "80 01 0A"), true, 0, 10, 0},
      {"micros alone, ordering, nonce, tsa", Tlv(0x30, "81 01 05") + "01 01 FF 02 02 12 34" +
           Tlv(0xA0, Tlv(0xA4, name)), true, 0, 0, 5},
      {"millis as a universal INTEGER", Tlv(0x30, "02 01 01 02 01 05"), false, 0, 0, 0},
      {"extensions then junk", Tlv(0xA1, "") + "05 00", false, 0, 0, 0},
  };
  // "all three" traces as 02 01 01 for 1 second, [0] 80 02 01 F4 for 500 ms and [1] 81 01 64 for
  // 100 µs; absent fields read as 0. Millis as a universal INTEGER, or bytes after the extensions,
  // fail DecodeWholeBlob.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto der = B(Tlv(0x30, head + c.Rest));
    TctTSTInfo info;
    ASSERT_EQ(DecodeWholeBlob(info, der.data(), static_cast<int32_t>(der.size())), c.Ok);
    if (!c.Ok) continue;
    EXPECT_EQ(info.AccuracySeconds, c.Seconds);
    EXPECT_EQ(info.AccuracyMillis, c.Millis);
    EXPECT_EQ(info.AccuracyMicros, c.Micros);
    EXPECT_EQ(Hex(info.Encode()), Hex(der));
  }
}

TEST(OtherContentTypes, MicrosoftIndirectData) {
  TctMicrosoftIndirectData indirect;
  const auto bytes = B("06 03 2A 03 04");
  int32_t pos = 0;
  // Decode takes the element at pos as the content, so from 0 it consumes all 5 bytes, and Encode
  // wraps them in a SEQUENCE (30 05).
  ASSERT_TRUE(indirect.Decode(bytes.data(), static_cast<int32_t>(bytes.size()), pos));
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(Hex(indirect.Encode()), "3005" + Hex(bytes));
  // Starting inside the OID element must fail rather than read a shorter element.
  pos = 1;
  EXPECT_FALSE(indirect.Decode(bytes.data(), static_cast<int32_t>(bytes.size()), pos));
  // Inside an EncapsulatedContentInfo: [0] EXPLICIT SEQUENCE, whose inner bytes are the
  // content.
  const TDerBlob around = indirect.EncodeContentInfoAround(bytes.data(), 5);
  // The outer length 0x15 (21) is 12 bytes of type OID element plus 9 for A0 07 around 30 05 and
  // the 5 content bytes.
  EXPECT_EQ(Hex(around), "3015060A2B060104018237020104A0073005" + Hex(bytes));
  uint16_t type;
  foundation::TSecureBytes content;
  pos = 0;
  ASSERT_TRUE(ReadEncapsulatedContentInfo(around.Data(), around.Len(), pos, type, content));
  EXPECT_EQ(type, TctMicrosoftIndirectData::Class.OidIndex());
  EXPECT_EQ(Hex(content), Hex(bytes));
}

}  // namespace
