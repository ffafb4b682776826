// Attribute values read from hand-built DER and written back: the maker's, national
// and Microsoft attributes, the CMS, ESS and ETSI structures in the forms OpenSSL does
// not write, the refusals, and whole Attributes through the attribute reader.
#include "pki/Attributes.h"

#include "pki/CertExtensions.h"

#include "pki/CmsReaders.h"
#include "pki/GenericEncoders.h"
#include "pki/SafeBags.h"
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

// Hex of the ASCII bytes, for use as the content of a Tlv.
std::string Text(const std::string& ascii) { return testsupport::ToHex(ascii); }

// Content-type OID used wherever a value must name a listed content type; where an algorithm is
// expected instead, as in the public-key case, it is refused.
const std::string kData = Oid("1.2.840.113549.1.7.1");
// A Name of one RDN holding a commonName of CA as a UTF8String (tag 0x0C), wrapped as SEQUENCE,
// SET, SEQUENCE.
const std::string kName = Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x0C, Text("CA")))));
const std::string kHash20 = "000102030405060708090A0B0C0D0E0F10111213";
// 40 plus 24 hex digits make 32 bytes; kHash32.substr(2) drops the first byte, giving the 31-octet
// case below.
const std::string kHash32 = kHash20 + "1415161718191A1B1C1D1E1F";
// GeneralNames holding one rfc822Name under context tag 0x81, used by the receipt-request cases.
const std::string kEmailA = Tlv(0x30, Tlv(0x81, Text("a@example.com")));
const std::string kEmailB = Tlv(0x30, Tlv(0x81, Text("b@example.com")));

// Each row holds a name, the attribute's dotted OID, a hand-built value and whether the value must
// be accepted.
TEST(Attributes, ValuesReadAndWriteBack) {
  const std::string sha1 = Tlv(0x30, Oid("1.3.14.3.2.26"));
  // The rows pin each value's shape. A token reference has exactly three strings, so two, four or
  // an INTEGER among them fail. A nine-octet binary signing time fails, and so does month 13 in a
  // signing time. The encryption key preference reads only its [0] issuer-and-serial choice. A
  // receipt request needs receiptsTo, a signature policy is NULL or a SEQUENCE with one hash, and
  // the national key ids need 32 octets.
  CheckCases({
      {"token reference", "1.3.6.1.4.1.18032.2.2",
       Tlv(0x30, Tlv(0x13, Text("a")) + Tlv(0x0C, Text("b")) + Tlv(0x16, Text("c"))), true},
      {"token reference of two strings", "1.3.6.1.4.1.18032.2.2",
       Tlv(0x30, Tlv(0x13, Text("a")) + Tlv(0x13, Text("b"))), false},
      {"token reference of four strings", "1.3.6.1.4.1.18032.2.2",
       Tlv(0x30, Tlv(0x13, Text("a")) + Tlv(0x13, Text("b")) + Tlv(0x13, Text("c")) + Tlv(0x13, Text("d"))), false},
      {"token reference with a number", "1.3.6.1.4.1.18032.2.2",
       Tlv(0x30, Tlv(0x13, Text("a")) + "02 01 00" + Tlv(0x13, Text("c"))), false},
      {"sender e-mail", "1.3.6.1.4.1.18032.2.3", Tlv(0x16, Text("a@example.com")), true},
      {"recipient e-mail", "1.3.6.1.4.1.18032.2.4", Tlv(0x0C, Text("b@example.com")), true},
      {"local machine key set", "1.3.6.1.4.1.311.17.1", "1E 04 00 4D 00 53", true},
      {"content type", "1.2.840.113549.1.9.3", kData, true},
      {"content type not in the table", "1.2.840.113549.1.9.3", Oid("1.2.3.4"), false},
      {"content type that is an algorithm", "1.2.840.113549.1.9.3", Oid("1.2.840.113549.3.7"), false},
      {"message digest", "1.2.840.113549.1.9.4", Tlv(0x04, kHash20), true},
      {"signing time, UTCTime", "1.2.840.113549.1.9.5", Tlv(0x17, Text("240101120000Z")), true},
      {"signing time, GeneralizedTime", "1.2.840.113549.1.9.5", Tlv(0x18, Text("20510101120000Z")), true},
      {"signing time, impossible date", "1.2.840.113549.1.9.5", Tlv(0x17, Text("241301120000Z")), false},
      {"binary signing time", "1.2.840.113549.1.9.16.2.46", "02 04 65 00 00 00", true},
      {"binary signing time of nine octets", "1.2.840.113549.1.9.16.2.46", "02 09 01 00 00 00 00 00 00 00 00", false},
      {"issuer and serial number", "1.2.840.113549.1.9.10", Tlv(0x30, kName + "02 01 07"), true},
      {"Microsoft encryption certificate", "1.3.6.1.4.1.311.16.4", Tlv(0x30, kName + "02 02 00 FF"), true},
      {"encryption key preference", "1.2.840.113549.1.9.16.2.11", Tlv(0xA0, kName + "02 01 07"), true},
      {"encryption key preference by key id", "1.2.840.113549.1.9.16.2.11", Tlv(0xA1, Tlv(0x04, kHash20)), false},
      {"public key of a content type", "1.2.840.113549.1.9.12", Tlv(0x30, Tlv(0x30, kData) + "03 02 00 01"), false},
      {"S/MIME capabilities", "1.2.840.113549.1.9.15",
       Tlv(0x30, Tlv(0x30, Oid("1.2.840.113549.3.7")) + Tlv(0x30, Oid("1.2.840.113549.3.2") + "02 02 00 80") +
                     Tlv(0x30, Oid("1.2.3.4") + "05 00")),
       true},
      {"S/MIME capabilities, empty", "1.2.840.113549.1.9.15", "30 00", true},
      {"receipt request from all", "1.2.840.113549.1.9.16.2.1",
       Tlv(0x30, Tlv(0x04, "0102") + "80 01 00" + Tlv(0x30, kEmailA + kEmailB)), true},
      {"receipt request from a list", "1.2.840.113549.1.9.16.2.1",
       Tlv(0x30, Tlv(0x04, "0102") + Tlv(0xA1, kEmailA + kEmailB) + Tlv(0x30, kEmailA)), true},
      {"receipt request without receiptsFrom", "1.2.840.113549.1.9.16.2.1",
       Tlv(0x30, Tlv(0x04, "0102") + Tlv(0x30, kEmailA)), true},
      {"receipt request without receiptsTo", "1.2.840.113549.1.9.16.2.1", Tlv(0x30, Tlv(0x04, "0102") + "80 01 00"),
       false},
      {"content hint", "1.2.840.113549.1.9.16.2.4", Tlv(0x30, Tlv(0x0C, Text("a letter")) + kData), true},
      {"content hint without a description", "1.2.840.113549.1.9.16.2.4", Tlv(0x30, kData), true},
      {"content hint of an unlisted type", "1.2.840.113549.1.9.16.2.4",
       Tlv(0x30, Tlv(0x0C, Text("x")) + Oid("1.2.3.4")), true},
      {"content hint with an element left over", "1.2.840.113549.1.9.16.2.4",
       Tlv(0x30, Tlv(0x0C, Text("x")) + kData + "05 00"), false},
      {"signing certificate", "1.2.840.113549.1.9.16.2.12",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x04, kHash20) + Tlv(0x30, Tlv(0x30, Tlv(0xA4, kName)) + "02 01 07")))), true},
      {"signing certificate with policies", "1.2.840.113549.1.9.16.2.12",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x04, kHash20))) + Tlv(0x30, Tlv(0x30, Oid("1.2.3.4")))), true},
      {"signing certificate, issuer without serial", "1.2.840.113549.1.9.16.2.12",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x04, kHash20) + Tlv(0x30, Tlv(0x30, Tlv(0xA4, kName)))))), false},
      {"time-stamp token of Data", "1.2.840.113549.1.9.16.2.14", Tlv(0x30, kData + Tlv(0xA0, "04 03 01 02 03")), true},
      {"signature policy implied", "1.2.840.113549.1.9.16.2.15", "05 00", true},
      {"signature policy", "1.2.840.113549.1.9.16.2.15",
       Tlv(0x30, Oid("1.2.3.4") + Tlv(0x30, sha1 + Tlv(0x04, kHash20)) +
                     Tlv(0x30, Tlv(0x30, Oid("1.2.840.113549.1.9.16.5.1") + Tlv(0x16, Text("http://p/"))))),
       true},
      {"signature policy, neither NULL nor SEQUENCE", "1.2.840.113549.1.9.16.2.15", "02 01 00", false},
      {"signature policy, two hashes", "1.2.840.113549.1.9.16.2.15",
       Tlv(0x30, Oid("1.2.3.4") + Tlv(0x30, sha1 + Tlv(0x04, "01") + Tlv(0x04, "02"))), false},
      {"statement type", "1.3.6.1.4.1.311.2.1.11", Tlv(0x30, Oid("1.3.6.1.4.1.311.2.1.21")), true},
      {"statement type not in the table", "1.3.6.1.4.1.311.2.1.11", Tlv(0x30, Oid("1.2.3.4")), false},
      {"SP OPUS info", "1.3.6.1.4.1.311.2.1.12", Tlv(0x30, Tlv(0xA0, Tlv(0x80, "0041"))), true},
      {"SP OPUS info not a SEQUENCE", "1.3.6.1.4.1.311.2.1.12", "04 01 00", false},
      {"subject signature type", "1.2.616.1.101.3.1.1.2", "0A 01 01", true},
      {"subject signature type as INTEGER", "1.2.616.1.101.3.1.1.2", "02 01 01", false},
      {"national signing key id", "1.3.6.1.4.1.19398.1.1.2.1", Tlv(0x04, kHash32), true},
      {"national signing key id of 31 octets", "1.3.6.1.4.1.19398.1.1.2.1", Tlv(0x04, kHash32.substr(2)), false},
      {"national key agreement key id", "1.3.6.1.4.1.19398.1.1.2.5", Tlv(0x04, kHash32), true},
      {"national key agreement key data", "1.3.6.1.4.1.19398.1.1.2.4", "03 05 00 01 02 03 04", true},
      {"national signature information, no signature class", "1.3.6.1.4.1.19398.1.1.2.14",
       Tlv(0x30, Tlv(0x30, Tlv(0x17, Text("240101120000Z"))) + Tlv(0x30, Oid("1.2.3.4")) + "03 02 00 01"), false},
  });
}

// The identifier-only and unread attributes refuse every value.
TEST(Attributes, IdentifierOnlyClassesAnswerFalse) {
  for (const char* oid : {"1.2.840.113549.1.9.16.2.2", "1.2.840.113549.1.9.16.2.3", "1.2.840.113549.1.9.16.2.5",
                          "1.2.840.113549.1.9.16.2.7", "1.2.840.113549.1.9.16.2.9", "1.2.840.113549.1.9.16.2.10",
                          "1.2.840.113549.1.9.14", "1.2.840.113549.1.9.6", "1.3.6.1.4.1.311.3.2.1"}) {
    // The object is the class registered for the OID, so the checks below test the class the
    // reader would pick.
    const auto attribute = exttest::CreateRegistered<TsmIdentifiedAttribute>(oid);
    ASSERT_NE(attribute, nullptr) << oid;
    for (const char* hex : {"04 01 00", "30 00"}) {
      // Each refusal must also be counted as a parse failure, not only return false.
      const objtest::ParseFailedCounter failures;
      EXPECT_FALSE(DecodeWhole(*attribute, Bytes(hex))) << oid;
      EXPECT_GT(failures.Count(), 0) << oid;
    }
    // With nothing read, Encode yields no bytes.
    EXPECT_TRUE(attribute->Encode().Empty()) << oid;
  }
}

// Reads one whole Attribute, a SEQUENCE of an OID and a SET of values. Returns null unless the
// read succeeds and consumes every byte, so trailing bytes count as a failure.
std::unique_ptr<TsmIdentifiedAttribute> ReadWholeAttribute(const std::string& Hex) {
  const std::vector<uint8_t> der = Bytes(Hex);
  int32_t pos = 0;
  std::unique_ptr<TsmIdentifiedAttribute> attribute;
  if (!ReadAttribute(der.data(), static_cast<int32_t>(der.size()), pos, attribute) ||
      pos != static_cast<int32_t>(der.size()))
    return nullptr;
  return attribute;
}

TEST(Attributes, ThroughTheAttributeReader) {
  // Content hints take every value of the SET, with and without a description.
  const std::string hintA = Tlv(0x30, Tlv(0x0C, Text("a letter")) + kData);
  const std::string hintB = Tlv(0x30, kData);
  // The SET holds two hints; both are kept in order, the first with a description and the second
  // without.
  const auto hints = ReadWholeAttribute(Tlv(0x30, Oid("1.2.840.113549.1.9.16.2.4") + Tlv(0x31, hintA + hintB)));
  ASSERT_NE(hints, nullptr);
  const auto* contentHints = dynamic_cast<const Ta_contentHints*>(hints.get());
  ASSERT_NE(contentHints, nullptr);
  ASSERT_EQ(contentHints->Hints.size(), 2u);
  EXPECT_TRUE(contentHints->Hints[0]->HasDescription);
  EXPECT_EQ(contentHints->Hints[0]->Text, "a letter");
  EXPECT_FALSE(contentHints->Hints[1]->HasDescription);
  // Encode yields the values one after another without the SET header, so it equals hintA + hintB.
  EXPECT_EQ(Hex(hints->Encode()), Hex(Bytes(hintA + hintB)));

  // The receipt request keeps every GeneralNames of both lists.
  const auto request = ReadWholeAttribute(Tlv(
      0x30, Oid("1.2.840.113549.1.9.16.2.1") +
                Tlv(0x31, Tlv(0x30, Tlv(0x04, "0102") + Tlv(0xA1, kEmailA + kEmailB) + Tlv(0x30, kEmailB + kEmailA)))));
  ASSERT_NE(request, nullptr);
  const auto* receipt = dynamic_cast<const Ta_receiptRequest*>(request.get());
  ASSERT_NE(receipt, nullptr);
  // The [1] choice sets rfReceiptList; its two names and the two of receiptsTo are all kept.
  EXPECT_EQ(receipt->ReceiptsFrom, Ta_receiptRequest::rfReceiptList);
  EXPECT_EQ(receipt->ReceiptList.size(), 2u);
  EXPECT_EQ(receipt->ReceiptsTo.size(), 2u);

  // A subject directory attributes extension carried as an attribute.
  const std::string directory =
      Tlv(0x30, Oid("2.5.29.9") + Tlv(0x31, Tlv(0x30, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x31, Tlv(0x0C, Text("A")))))));
  const auto extension = ReadWholeAttribute(directory);
  ASSERT_NE(extension, nullptr);
  EXPECT_NE(dynamic_cast<const TX509CertificateExtension*>(extension.get()), nullptr);
  EXPECT_EQ(Hex(EncodeAttribute(*extension)), Hex(Bytes(directory)));

  // Fields of the simple values.
  const auto capabilities = ReadValue<Ta_smimeCapabilities>(
      "1.2.840.113549.1.9.15",
      Tlv(0x30, Tlv(0x30, Oid("1.2.840.113549.3.7")) + Tlv(0x30, Oid("1.2.840.113549.3.2") + "02 02 00 80") +
                    Tlv(0x30, Oid("1.2.3.4") + "05 00")));
  ASSERT_NE(capabilities, nullptr);
  EXPECT_EQ(capabilities->Capabilities.size(), 2u);
  const auto token = ReadValue<Ta_tokenRef>(
      "1.3.6.1.4.1.18032.2.2", Tlv(0x30, Tlv(0x13, Text("a")) + Tlv(0x0C, Text("b")) + Tlv(0x16, Text("c"))));
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->Strings[1].Text, "b");
  // Each string keeps its own tag: the second is a UTF8String with text b, the third an IA5String,
  // 0x16 = 22.
  EXPECT_EQ(token->Strings[2].Tag, 22);
}

// A key bag whose attributes are of these classes (an extension among them) and of
// two different unlisted types reads and writes back byte for byte.
TEST(Attributes, InAKeyBag) {
  // Wraps a value in an Attribute: a SEQUENCE of the OID and a one-element SET.
  const auto attribute = [](const std::string& Dotted, const std::string& Value) {
    return Tlv(0x30, Oid(Dotted) + Tlv(0x31, Value));
  };
  // A SEQUENCE of version 0, an AlgorithmIdentifier and an 8-byte OCTET STRING: 3 + 14 + 10 = 27 =
  // 0x1B bytes.
  const std::string keyInfo = "30 1B 02 01 00 30 0C 06 08 2A 86 48 86 F7 0D 03 02 05 00 04 08 0123456789ABCDEF";
  // Seven attributes. The third is written by hand with an empty SET (31 00), and the last has an
  // OID outside the table.
  const std::string attributes =
      attribute("1.2.840.113549.1.9.20", Tlv(0x0C, Text("Disk key"))) +
      attribute("1.3.6.1.4.1.311.17.1", "1E 04 00 4D 00 53") + Tlv(0x30, Oid("1.3.6.1.4.1.311.17.2") + "31 00") +
      attribute("1.3.6.1.4.1.18032.2.2",
                Tlv(0x30, Tlv(0x13, Text("a")) + Tlv(0x0C, Text("b")) + Tlv(0x16, Text("c")))) +
      attribute("2.5.29.9", Tlv(0x30, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x31, Tlv(0x0C, Text("A")))))) +
      attribute("1.2.840.113549.1.9.16.2.4", Tlv(0x30, kData)) + attribute("1.2.840.113549.1.9.99", "02 01 05");
  // A SafeBag: the bag OID, the key inside [0], then the SET of attributes.
  const std::vector<uint8_t> bag =
      Bytes(Tlv(0x30, Oid("1.2.840.113549.1.12.10.1.1") + Tlv(0xA0, keyInfo) + Tlv(0x31, attributes)));
  int32_t pos = 0;
  const auto read = ReadSafeBag(bag.data(), static_cast<int32_t>(bag.size()), pos);
  ASSERT_NE(read, nullptr);
  // All seven are kept, the empty and unlisted ones too, in their order, as the classes found at
  // indices 3 and 4 show.
  EXPECT_EQ(read->Attributes.size(), 7u);
  EXPECT_NE(dynamic_cast<const Ta_tokenRef*>(read->Attributes[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<const TceSubjectDirectoryAttributes*>(read->Attributes[4].get()), nullptr);
  EXPECT_EQ(Hex(EncodeSafeBag(*read)), Hex(bag));
}

// A signing time made by the program from a FILETIME: UTCTime up to 2049.
TEST(Attributes, SigningTimeFromFileTime) {
  // In UTCTime (tag 23 = 0x17), 49 stands for 2049; the 2050 time needs GeneralizedTime (tag 24 =
  // 0x18).
  for (const auto& [text, tag] : {std::pair<const char*, int>{"490101000000Z", 23}, {"20500101000000Z", 24}}) {
    Ta_signingTime read;
    ASSERT_TRUE(DecodeWhole(read, Bytes(Tlv(tag, Text(text)))));
    Ta_signingTime made;
    // Only FileTime is copied, so the encoder picks the tag from the time alone and must arrive at
    // the one the value was read with.
    made.FileTime = read.FileTime;
    EXPECT_EQ(Hex(made.Encode()), Hex(Bytes(Tlv(tag, Text(text)))));
  }
}

}  // namespace
