// The generic encoders: byte vectors of every shape, lists in list order.
#include "pki/GenericEncoders.h"

#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace objtest;
using dertest::Bytes;
using dertest::Hex;

using TRsa = TtRaw<104>;           // 1.2.840.113549.1.1.1
using TData = TtRaw<125>;          // 1.2.840.113549.1.7.1
using TFriendlyName = TtRaw<203>;  // 1.2.840.113549.1.9.20
using TLocalKeyId = TtRaw<204>;    // 1.2.840.113549.1.9.21
using TCommonName = TtRaw<400>;    // 2.5.4.3

// Two attributes in the list order B, A, where A's encoding sorts first: a writer
// that sorted its SET OF would swap them.
std::vector<std::unique_ptr<TsmIdentifiedObject>> AttributesBA() {
  // The list is built in the order B, then A. The tests check that encoders keep this order.
  std::vector<std::unique_ptr<TsmIdentifiedObject>> list;
  list.push_back(std::make_unique<TLocalKeyId>(Bytes("04 01 42")));
  list.push_back(std::make_unique<TFriendlyName>(Bytes("1E 02 00 41")));
  return list;
}

// Their encodings as attributes, B then A.
constexpr const char* kAttributeB = "3010" "06092A864886F70D010915" "3103040142";
// B is 2+16 = 18 bytes and A is 2+17 = 19 bytes, so a SET or SEQUENCE holding both has the length
// 0x25 = 37.
constexpr const char* kAttributeA = "3011" "06092A864886F70D010914" "31041E020041";

// Each row builds its objects inside a lambda and encodes them there. An object without an OID
// writes only its value inside the SEQUENCE (3002 0500).
TEST(GenericEncoders, Vectors) {
  const struct {
    const char* name;
    std::function<TDerBlob()> encode;
    std::string hex;
  } cases[] = {
      {"AlgorithmIdentifier without parameters", [] { return EncodeAlgorithmIdentifier(TRsa()); },
       "300B06092A864886F70D010101"},
      {"AlgorithmIdentifier with NULL parameters", [] { return EncodeAlgorithmIdentifier(TRsa(Bytes("05 00"))); },
       "300D06092A864886F70D0101010500"},
      {"OidAndValue", [] { return EncodeOidAndValue(TCommonName(Bytes("13 01 41"))); }, "30080603550403130141"},
      {"identified object without an OID", [] { return EncodeAlgorithmIdentifier(TtRaw<OidUnknown>(Bytes("05 00"))); },
       "30020500"},
      {"ContentInfo", [] { return EncodeContentInfo(TData(Bytes("04 02 01 02"))); },
       "301106092A864886F70D010701A00404020102"},
      {"ContentInfo of an empty value", [] { return EncodeContentInfo(TData()); },
       "300D06092A864886F70D010701A000"},
      {"Attribute", [] { return EncodeAttribute(TFriendlyName(Bytes("1E 02 00 41"))); },
       "301106092A864886F70D01091431041E020041"},
      {"Attribute of an empty value", [] { return EncodeAttribute(TFriendlyName()); },
       "300D06092A864886F70D0109143100"},
      {"empty attribute set", [] { return EncodeAttributeSet({}); },
       "3100"},
      {"empty attribute sequence", [] { return EncodeAttributeSequence({}); },
       "3000"},
      {"attribute set in list order", [] { return EncodeAttributeSet(ObjectRefs(AttributesBA())); },
       std::string("3125") + kAttributeB + kAttributeA},
      {"attribute sequence in list order", [] { return EncodeAttributeSequence(ObjectRefs(AttributesBA())); },
       std::string("3025") + kAttributeB + kAttributeA},
      {"RDN in list order",
       [] {
         const TCommonName b(Bytes("13 01 42"));
         const TCommonName a(Bytes("13 01 41"));
         // The null entry is skipped, so the SET holds two values of 10 bytes each, giving the
         // length 0x14 = 20. B stays ahead of A.
         const TsmIdentifiedObject* list[] = {&b, nullptr, &a};
         return EncodeSetOfOidAndValue(list);
       },
       "311430080603550403130142" "30080603550403130141"},
      {"sequence of OID and value",
       [] {
         std::vector<std::unique_ptr<TCommonName>> list;
         list.push_back(std::make_unique<TCommonName>(Bytes("13 01 42")));
         list.push_back(std::make_unique<TCommonName>(Bytes("13 01 41")));
         // ObjectRefs turns the owning list into references, leaving the list in order B, then A.
         return EncodeSequenceOfOidAndValue(ObjectRefs(list));
       },
       "301430080603550403130142" "30080603550403130141"},
      {"empty RDN", [] { return EncodeSetOfOidAndValue({}); }, "3100"},
      {"OID index list",
       [] {
         // The OidUnknown entry writes nothing. Two 11-byte OIDs give the length 0x16 = 22.
         const uint16_t list[] = {125, OidUnknown, 203};
         return EncodeOidIndexList(list);
       },
       "3016" "06092A864886F70D010701" "06092A864886F70D010914"},
      {"empty OID index list", [] { return EncodeOidIndexList({}); }, "3000"},
  };
  // A mismatch is reported by the row's name, and the remaining rows still run.
  for (const auto& c : cases) EXPECT_EQ(Hex(c.encode()), c.hex) << c.name;
}

// Encoding must leave the list and its objects unchanged. The list keeps its size and first value,
// and a second encoding equals the first.
TEST(GenericEncoders, ObjectsAndListsAreOnlyRead) {
  const std::vector<std::unique_ptr<TsmIdentifiedObject>> list = AttributesBA();
  const TDerBlob first = EncodeAttributeSet(ObjectRefs(list));
  ASSERT_EQ(list.size(), 2u);
  // list[0] is the TLocalKeyId that AttributesBA put first, so the cast matches its type.
  EXPECT_EQ(Hex(static_cast<const TLocalKeyId&>(*list[0]).Value), "040142");
  EXPECT_EQ(Hex(EncodeAttributeSet(ObjectRefs(list))), Hex(first));
}

}  // namespace
