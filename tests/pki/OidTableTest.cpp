// The OID table against its invariants and against OpenSSL's OID encoder, its lookups,
// and the OID class registry as far as its classes are built.
#include "pki/OidTable.h"

#include "pki/DerWriter.h"
#include "pki/IdentifiedObject.h"
#include "pki/OidTableData.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Bytes;
using dertest::Hex;
using objtest::ParseFailedCounter;

// Dotted text to arcs (at most kOidArcsMax of them).
TOidArcs ArcsOf(const std::string& text) {
  // Slot 0 of a TOidArcs holds the arc count and slots 1 onward hold the arcs, so
  // zero-initialising starts the count at 0.
  TOidArcs arcs{};
  size_t at = 0;
  // The loop ends once `at` passes the end. For "1.2.840" it reads 1, then 2, then 840 (dot
  // clamped to 7), and `at` becomes 8, which is past the end, so arcs[0] ends at 3.
  while (at <= text.size()) {
    // find gives npos after the last dot, and min turns that into the end of the text, so the last
    // arc's substring runs to the end.
    const size_t dot = std::min(text.find('.', at), text.size());
    // The count is incremented first and the arc stored at that slot, so arc k lands in arcs[k].
    arcs[++arcs[0]] = static_cast<uint32_t>(std::stoul(text.substr(at, dot - at)));
    at = dot + 1;
  }
  return arcs;
}

// Drops the count slot so the arcs compare directly, through ranges algorithms, with the spans
// OidTableEntry returns.
std::vector<uint32_t> ArcsVector(const std::string& text) {
  const TOidArcs arcs = ArcsOf(text);
  return {arcs.begin() + 1, arcs.begin() + 1 + arcs[0]};
}

// Rebuilds the count-prefixed form from a table entry's span, because OidArcsToText takes a
// TOidArcs and not a span.
std::string TextOf(uint16_t index) {
  const std::span<const uint32_t> entry = OidTableEntry(index);
  TOidArcs arcs{};
  arcs[0] = static_cast<uint32_t>(entry.size());
  std::copy(entry.begin(), entry.end(), arcs.begin() + 1);
  return OidArcsToText(arcs);
}

TEST(OidTable, Invariants) {
  // Starts holds kOidTableSize+1 offsets into Arcs. Entry i spans offsets i to i+1, so the final
  // offset must equal the total arc count, which the next checks pin along with the largest arc
  // value.
  const std::span<const uint16_t> starts = oidtable::Starts();
  ASSERT_EQ(starts.size(), kOidTableSize + 1u);
  EXPECT_EQ(starts.front(), 0);
  EXPECT_EQ(starts.back(), 3703);
  EXPECT_EQ(oidtable::Arcs().size(), 3703u);
  EXPECT_EQ(*std::ranges::max_element(oidtable::Arcs()), 113730u);

  // kMakerPrivateArc must be exactly one arc under 1.3.6.1.4.1; the later block check relies on
  // its seven arcs.
  const std::vector<uint32_t> maker = ArcsVector(std::string(kMakerPrivateArc));
  ASSERT_EQ(maker.size(), 7u) << "one arc under 1.3.6.1.4.1";
  ASSERT_TRUE(std::ranges::equal(std::span(maker).first(6), ArcsVector("1.3.6.1.4.1")));
  int named = 0;
  for (uint16_t i = 0; i < kOidTableSize; ++i) {
    const std::span<const uint32_t> entry = OidTableEntry(i);
    EXPECT_GE(entry.size(), 3u) << i;
    EXPECT_LE(entry.size(), 13u) << i;
    if (i > 0) {
      const std::span<const uint32_t> previous = OidTableEntry(i - 1);
      // A strictly greater entry than its predecessor means the table is sorted and holds no
      // duplicate.
      EXPECT_TRUE(std::ranges::lexicographical_compare(previous, entry)) << "order at " << i;
    }
    // An entry counts only if it is longer than the maker arc and begins with it, so the arc on
    // its own would not match. Exactly rows 271 to 286 must match, one contiguous block as the
    // sorted order implies.
    const bool underMaker = entry.size() > maker.size() && std::ranges::equal(entry.first(maker.size()), maker);
    EXPECT_EQ(underMaker, i >= 271 && i <= 286) << i;
    if (!oidtable::DesignatedClassName(i).empty()) ++named;
  }
  EXPECT_EQ(named, 226);
  // OidUnknown is no real row, and its entry is empty.
  EXPECT_TRUE(OidTableEntry(OidUnknown).empty());
}

TEST(OidTable, EveryEntryEncodesAsOpenSslDoesAndReadsBack) {
  for (uint16_t i = 0; i < kOidTableSize; ++i) {
    const std::string text = TextOf(i);
    // The second argument 1 makes OBJ_txt2obj take only numeric dotted text and never resolve a
    // short or long name.
    ASN1_OBJECT* object = OBJ_txt2obj(text.c_str(), 1);
    ASSERT_NE(object, nullptr) << text;
    unsigned char* der = nullptr;
    // Passing a null buffer lets i2d allocate the output, which OPENSSL_free releases once it is
    // turned into hex.
    const int n = i2d_ASN1_OBJECT(object, &der);
    ASN1_OBJECT_free(object);
    ASSERT_GT(n, 0) << text;
    const std::string theirs = Hex(der, static_cast<size_t>(n));
    OPENSSL_free(der);

    const TDerBlob ours = OidIndexToDer(i);
    ASSERT_EQ(Hex(ours), theirs) << i << " " << text;
    int32_t pos = 0;
    uint16_t back = OidUnknown;
    // The reader advances pos, so pos equal to the blob's length proves the read consumed exactly
    // the encoded element.
    ASSERT_TRUE(DerReadOidIndex(ours.Data(), ours.Len(), pos, back)) << text;
    EXPECT_EQ(back, i) << text;
    EXPECT_EQ(pos, ours.Len()) << text;
  }
}

TEST(OidTable, Lookups) {
  const struct {
    const char* oid;
    uint16_t index;
  } cases[] = {
      {"1.2.840.113549.1.7.1", 125},        // TctData
      {"1.2.840.113549", 101},              // a prefix of many entries is an entry itself
      {"2.5.4.3", 400},                     // Tna_commonName
      {"1.2.840.113549.1.9.20", 203},       // Ta_friendlyName
      {"1.2.840.113549.3.2", 244},          // TaRC2cbc
      {"1.2.840.113549.1.12.1.5", 230},     // Ta12p128RC2
      {"1.2.840.113549.1.12.10.1.1", 233},  // T12PkeyBag
      {"0.4.0.1733.1.4.1", 0},
      {"2.16.840.1.113730.3.1.216", 489},
      {"1.2.840.113549.1.9.99", OidUnknown},
      {"1.2.840.113549.1.7", OidUnknown},      // a prefix that is no entry
      {"1.2.840.113549.1.7.1.0", OidUnknown},  // an entry's extension
      {"1.2.840", OidUnknown},                  // the prefix of entry 101
      {"0.4.0.1733.1.4.0", OidUnknown},   // below the first entry
      {"2.16.840.1.113730.3.1.217", OidUnknown},  // beyond the last
      {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21", OidUnknown},
  };
  // Only an exact match finds a row: prefixes, extensions and values between or outside the
  // entries all give OidUnknown.
  for (const auto& c : cases) EXPECT_EQ(OidIndexOfArcs(ArcsOf(c.oid)), c.index) << c.oid;

  // The maker arc plus three more arcs resolves to 285, inside the 271 to 286 block checked in
  // Invariants.
  const TOidArcs m = ArcsOf(std::string(kMakerPrivateArc) + ".5.5.1");
  EXPECT_EQ(OidIndexOfArcs(m), 285);  // TOrvistoEmailCertAssociation
  TOidArcs tooMany = ArcsOf("1.2.840.113549.1.7.1");
  // Only the count is raised, while the first six arcs still spell an entry; the lookup must still
  // refuse it.
  tooMany[0] = 22;
  EXPECT_EQ(OidIndexOfArcs(tooMany), OidUnknown);
}

TEST(OidTable, IndexToDer) {
  // Index 125 is the first lookup case above. Rows from OidUnknown up give an empty blob and not
  // an encoding.
  EXPECT_EQ(Hex(OidIndexToDer(125)), "06092A864886F70D010701");
  EXPECT_TRUE(OidIndexToDer(OidUnknown).Empty());
  EXPECT_TRUE(OidIndexToDer(OidUnknown + 1).Empty());
  EXPECT_TRUE(OidIndexToDer(0xFFFF).Empty());
}

TEST(OidTable, DerReadOidIndex) {
  const struct {
    const char* hex;
    bool ok;
    uint16_t index;
    int32_t pos;
    bool parseFailed;
  } cases[] = {
      {"06 09 2A 86 48 86 F7 0D 01 07 01", true, 125, 11, false},
      {"06 09 2A 86 48 86 F7 0D 01 07 01 05 00", true, 125, 11, false},
      {"06 09 2A 86 48 86 F7 0D 01 09 63", true, OidUnknown, 11, true},  // not in the table
      {"06 00", false, OidUnknown, 2, true},
      {"04 01 00", false, OidUnknown, 3, true},
      {"06 05 2A 86 48 86", false, OidUnknown, 6, true},  // cut short
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    // Each case gets its own counter, so a failure reported by one case cannot show in the next.
    ParseFailedCounter failures;
    int32_t pos = 0;
    // Starts at 7 so that every case, including the failing ones, is seen to overwrite the index.
    uint16_t index = 7;
    // An OID missing from the table still reads (true, OidUnknown) but reports a parse failure.
    // Trailing bytes are left unread (pos 11), and failures leave pos after what was consumed: 2,
    // 3 or 6.
    EXPECT_EQ(DerReadOidIndex(data.data(), static_cast<int32_t>(data.size()), pos, index), c.ok) << c.hex;
    EXPECT_EQ(index, c.index) << c.hex;
    EXPECT_EQ(pos, c.pos) << c.hex;
    EXPECT_EQ(failures.Count() > 0, c.parseFailed) << c.hex;
  }
}

TEST(OidClassRegistry, PlaceholderRows) {
  {
    ParseFailedCounter failures;
    // Row 0 has no class yet, so it falls back to the placeholder and reports one parse failure.
    EXPECT_EQ(&ClassOfOidIndex(0), &TsmIdentifiedObjectUnimplemented::Class);
    EXPECT_EQ(failures.Count(), 1);
  }
  {
    ParseFailedCounter failures;
    // Out-of-range indices also give the placeholder, but report nothing.
    EXPECT_EQ(&ClassOfOidIndex(OidUnknown), &TsmIdentifiedObjectUnimplemented::Class);
    EXPECT_EQ(&ClassOfOidIndex(0xFFFF), &TsmIdentifiedObjectUnimplemented::Class);
    EXPECT_EQ(failures.Count(), 0);
  }
  EXPECT_TRUE(TsmIdentifiedObjectUnimplemented::Class.IsAbstract());
  // The placeholder is abstract, so asking for its OID index throws instead of giving a row.
  EXPECT_THROW(TsmIdentifiedObjectUnimplemented::Class.OidIndex(), EAbstractError);
}

// Every class registered so far creates an object of its own class that answers its
// row's index; rows without a class of their own hold the placeholder.
TEST(OidClassRegistry, EveryRegisteredClassCreatesItsRow) {
  for (uint16_t i = 0; i < kOidTableSize; ++i) {
    const TClass& cls = ClassOfOidIndex(i);
    const std::string_view name = oidtable::DesignatedClassName(i);
    // Placeholder rows are skipped. Every other row's class must carry the row's designated name,
    // create an object of exactly that class, and answer the row's index and DER.
    if (&cls == &TsmIdentifiedObjectUnimplemented::Class) continue;
    ASSERT_EQ(cls.Name, name) << i;
    const std::unique_ptr<TsmIdentifiedObject> object = CreateObjectAs<TsmIdentifiedObject>(cls);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(&object->ClassType(), &cls) << name;
    EXPECT_EQ(object->OidIndex(), i) << name;
    EXPECT_EQ(Hex(object->GetOidDer()), Hex(OidIndexToDer(i))) << name;
  }
  // Each GeneralName tag below kGeneralNameChoices may have a class; a null entry means none is
  // registered for that tag.
  for (uint32_t tag = 0; tag < oidtable::kGeneralNameChoices; ++tag) {
    const TClass* cls = GeneralNameClassOfTag(tag);
    if (cls == nullptr) continue;
    ASSERT_EQ(cls->Name, oidtable::GeneralNameSlotName(tag)) << tag;
    const std::unique_ptr<TsmPrimitive> object = CreateObjectAs<TsmPrimitive>(*cls);
    ASSERT_NE(object, nullptr) << cls->Name;
    EXPECT_EQ(&object->ClassType(), cls) << cls->Name;
  }
  // The tag equal to the choice count, and the largest tag value, both lie outside the slots and
  // give null.
  EXPECT_EQ(GeneralNameClassOfTag(oidtable::kGeneralNameChoices), nullptr);
  EXPECT_EQ(GeneralNameClassOfTag(0xFFFFFFFF), nullptr);
}

}  // namespace
