/*
 * Checks the DER writer functions against fixed expected encodings. Each WriterCase row pairs a
 * name with a lambda that calls one writer, and Vectors runs every row and compares the hex of the
 * result. The helper functions Oid, BigNumOf and Bits turn plain inputs into the writers' argument
 * types. Separate tests cover the length header forms, how structure writers empty the blobs they
 * are given while list writers keep theirs, the blob copy, compare and free helpers, and the
 * dotted text of OID arcs.
 */
#include "pki/DerWriter.h"

#include "tests/pki/DerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace pki;
using dertest::Blob;
using dertest::Hex;

// The lambda defers each call until Vectors runs; an empty hex means an empty result, since Hex of
// an empty blob is empty.
struct WriterCase {
  const char* name;
  std::function<TDerBlob()> write;
  const char* hex;  // the whole encoding; empty for an empty blob
};

TDerBlob Oid(std::initializer_list<uint32_t> arcs) {
  TOidArcs a{};
  a[0] = static_cast<uint32_t>(arcs.size());
  std::copy(arcs.begin(), arcs.end(), a.begin() + 1);
  // Out starts non-empty so the check below can tell whether a refusing writer cleared it; a
  // refusal that leaves bytes returns EE, which no refused row expects.
  TDerBlob out = Blob("FF");  // replaced, also on failure
  if (DerEncodeOidArcs(a, out)) return out;
  return out.Empty() ? TDerBlob() : Blob("EE");  // a refusal must leave Out empty
}

// BN_hex2bn allocates the number, freed after encoding; 0x80 needs a leading zero byte (02 02 00
// 80) because its top bit would otherwise read as a sign.
TDerBlob BigNumOf(const char* hex) {
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, hex);
  TDerBlob out = DerEncodeBigNum(n);
  BN_free(n);
  return out;
}

// The unused-bit count is the first content byte, so "80" with 7 unused bits gives 03 02 07 80,
// and no data gives 03 01 00.
TDerBlob Bits(const char* hex, uint8_t unused) {
  TDerBitString bits;
  const std::string raw = testsupport::FromHex(hex);
  bits.Data.append(raw.data(), raw.size());
  bits.UnusedBits = unused;
  return DerEncodeBitString(bits);
}

// Integers use the fewest two's-complement bytes: 128 needs 00 80, -129 needs FF 7F. A negative
// octet-string length gives an empty OCTET STRING, but DerEncodeTlv with a negative length gives
// an empty blob; sequences drop empty items and sets keep the caller's order. The 81-byte OID is
// 2A plus sixteen five-byte arcs; one more arc makes 82, which is refused.
const WriterCase kWriterCases[] = {
    {"Boolean true", [] { return DerEncodeBoolean(true); }, "0101FF"},
    {"Boolean false", [] { return DerEncodeBoolean(false); }, "010100"},
    {"Integer 0", [] { return DerEncodeInteger(0); }, "020100"},
    {"Integer 127", [] { return DerEncodeInteger(127); }, "02017F"},
    {"Integer 128", [] { return DerEncodeInteger(128); }, "02020080"},
    {"Integer -128", [] { return DerEncodeInteger(-128); }, "020180"},
    {"Integer -129", [] { return DerEncodeInteger(-129); }, "0202FF7F"},
    {"Integer max", [] { return DerEncodeInteger(2147483647); }, "02047FFFFFFF"},
    {"Integer min", [] { return DerEncodeInteger(std::numeric_limits<int32_t>::min()); }, "020480000000"},
    {"Integer64 2^31", [] { return DerEncodeInteger64(2147483648LL); }, "02050080000000"},
    {"Integer64 -2^31-1", [] { return DerEncodeInteger64(-2147483649LL); }, "0205FF7FFFFFFF"},
    {"Integer64 min", [] { return DerEncodeInteger64(std::numeric_limits<int64_t>::min()); },
     "02088000000000000000"},
    {"Integer tagged", [] { return DerEncodeIntegerTagged(0x80, 5); }, "800105"},
    {"Int64 tagged", [] { return DerEncodeInt64Tagged(0x81, -1); }, "8101FF"},
    {"Enumerated", [] { return DerEncodeEnumerated(3); }, "0A0103"},
    {"BigNum 0", [] { return BigNumOf("0"); }, "020100"},
    {"BigNum 0x80", [] { return BigNumOf("80"); }, "02020080"},
    {"BigNum 0x7FFF", [] { return BigNumOf("7FFF"); }, "02027FFF"},
    {"BigNum null", [] { return DerEncodeBigNum(nullptr); }, ""},
    {"Null", [] { return DerEncodeNull(); }, "0500"},
    {"Octet string", [] { return DerEncodeOctetString(dertest::Bytes("4142").data(), 2); }, "04024142"},
    {"Octet string negative length", [] { return DerEncodeOctetString(nullptr, -3); }, "0400"},
    {"Tlv negative length", [] { return DerEncodeTlv(0x04, nullptr, -1); }, ""},
    {"Tlv empty", [] { return DerEncodeTlv(0x13, nullptr, 0); }, "1300"},
    {"Bit string empty", [] { return Bits("", 0); }, "030100"},
    {"Bit string", [] { return Bits("80", 7); }, "03020780"},
    {"String", [] { return DerEncodeString("ABC", 19); }, "1303414243"},
    {"String empty", [] { return DerEncodeString("", 12); }, "0C00"},
    {"Text tlv", [] { return DerEncodeTextTlv(23, "491231235959Z"); }, "170D3439313233313233353935395A"},
    {"Sequence skips empty items",
     [] { return DerEncodeSequence(TDerBlob(), DerEncodeNull(), TDerBlob()); }, "30020500"},
    {"Sequence of nothing but empty items", [] { return DerEncodeSequence(TDerBlob(), TDerBlob()); }, "3000"},
    {"Sequence of no items", [] { return DerEncodeSequence(); }, "3000"},
    {"Set keeps the given order", [] { return DerEncodeSet(DerEncodeNull(), DerEncodeInteger(5)); },
     "31050500020105"},
    {"Explicit around empty", [] { return DerEncodeExplicit(0, TDerBlob()); }, "A000"},
    {"Explicit", [] { return DerEncodeExplicit(0, Blob("020105")); }, "A003020105"},
    {"Implicit of empty", [] { return DerEncodeImplicit(1, TDerBlob()); }, "8100"},
    {"Implicit primitive", [] { return DerEncodeImplicit(2, Blob("0403414243")); }, "8203414243"},
    {"Implicit constructed", [] { return DerEncodeImplicit(2, Blob("3003020105")); }, "A203020105"},
    {"Implicit over a context tag", [] { return DerEncodeImplicit(0, Blob("A103020105")); },
     "A005A103020105"},
    {"OID 1.2.840.113549", [] { return Oid({1, 2, 840, 113549}); }, "06062A864886F70D"},
    {"OID 2.5.4.3", [] { return Oid({2, 5, 4, 3}); }, "0603550403"},
    {"OID arc 0", [] { return Oid({1, 2, 0, 5}); }, "06032A0005"},
    {"OID 2^32-1", [] { return Oid({1, 2, 4294967295u}); }, "06062A8FFFFFFF7F"},
    {"OID 2.48 (several bytes)", [] { return Oid({2, 48}); }, "06028100"},
    {"OID 2.999.3", [] { return Oid({2, 999, 3}); }, "0603883703"},
    {"OID 2.47 (one byte)", [] { return Oid({2, 47}); }, "06017F"},
    {"OID 3.0 refused", [] { return Oid({3, 0}); }, ""},
    {"OID 1.40 refused", [] { return Oid({1, 40}); }, ""},
    {"OID single arc refused", [] { return Oid({1}); }, ""},
    {"OID of 81 content bytes",
     [] { return Oid({1, 2, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}); },
     "0651" "2A" "8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F"
     "8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F8FFFFFFF7F"},
    {"OID of 82 content bytes refused",
     [] { return Oid({1, 2, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 1}); },
     ""},
};

// In the implicit rows the constructed bit comes from the inner tag (04 becomes 82, 30 becomes
// A2), while an inner blob that already has a context tag is wrapped whole under A0.
TEST(DerWriter, Vectors) {
  for (const WriterCase& c : kWriterCases) EXPECT_EQ(Hex(c.write()), c.hex) << c.name;
}

// Lengths up to 127 take one byte; above that 0x81 to 0x84 give how many length bytes follow, so
// 256 becomes 82 01 00. Each case checks total size, header and that the content ends the blob.
TEST(DerWriter, LengthFieldForms) {
  const struct {
    int32_t n;
    const char* header;
  } cases[] = {{0, "0400"},           {127, "047F"},         {128, "048180"},          {255, "0481FF"},
               {256, "04820100"},     {65535, "0482FFFF"},   {65536, "0483010000"},    {16777215, "0483FFFFFF"},
               {16777216, "048401000000"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> content(c.n, 0x5A);
    TDerBlob out = DerEncodeOctetString(content.data(), c.n);
    const std::string header(c.header);
    ASSERT_EQ(static_cast<size_t>(out.Len()), header.size() / 2 + c.n) << c.n;
    EXPECT_EQ(Hex(out.Data(), header.size() / 2), header) << c.n;
    if (c.n > 0) {
      EXPECT_EQ(out.Data()[out.Len() - 1], 0x5A);
    }
  }
}

// Writers taking blobs by rvalue leave each source empty with null data, and the list form empties
// every entry of the caller's list, even one already empty.
TEST(DerWriter, StructureWritersConsumeTheirInputs) {
  TDerBlob a = Blob("020105");
  TDerBlob b = Blob("0500");
  TDerBlob seq = DerEncodeSequence(std::move(a), std::move(b));
  EXPECT_EQ(Hex(seq), "3005020105" "0500");
  EXPECT_TRUE(a.Empty() && a.Data() == nullptr);
  EXPECT_TRUE(b.Empty() && b.Data() == nullptr);

  // The span form: every item of the caller's array is left empty.
  TDerBlobList items;
  items.push_back(Blob("0101FF"));
  items.push_back(TDerBlob());
  items.push_back(Blob("0400"));
  EXPECT_EQ(Hex(DerEncodeSet(items)), "31050101FF0400");
  for (const TDerBlob& item : items) EXPECT_TRUE(item.Empty());

  TDerBlob inner = Blob("0403414243");
  TDerBlob tagged = DerEncodeImplicit(3, std::move(inner));
  EXPECT_EQ(Hex(tagged), "8303414243");
  EXPECT_TRUE(inner.Empty());

  TDerBlob ctx = Blob("8003414243");
  // An already context-tagged blob is still wrapped: 80 03 ... becomes A1 05 80 03 ....
  EXPECT_EQ(Hex(DerEncodeExplicit(1, std::move(ctx))), "A1058003414243");
  EXPECT_TRUE(ctx.Empty());
}

// These writers leave the list unchanged (list[2] still reads 02 01 05 afterwards), skip empty
// blobs and null objects, and write the set in list order.
TEST(DerWriter, ListWritersKeepTheirItems) {
  TDerBlobList list;
  list.push_back(DerEncodeNull());
  list.push_back(TDerBlob());
  list.push_back(DerEncodeInteger(5));
  EXPECT_EQ(Hex(DerConcatBlobList(list)), "0500020105");
  EXPECT_EQ(Hex(DerEncodeSequenceOfBlobs(list)), "30050500020105");
  EXPECT_EQ(Hex(DerEncodeSetOfBlobs(list)), "31050500020105");  // not sorted
  EXPECT_EQ(Hex(list[2]), "020105");
  EXPECT_TRUE(DerConcatBlobList(TDerBlobList()).Empty());
  EXPECT_EQ(Hex(DerEncodeSequenceOfBlobs(TDerBlobList())), "3000");
  FreeDerBlobList(list);
  EXPECT_TRUE(list.empty());

  TObjectList objects;
  objects.push_back(std::make_unique<dertest::TTestInteger>(1));
  objects.push_back(nullptr);
  objects.push_back(std::make_unique<dertest::TTestInteger>(-2));
  EXPECT_EQ(Hex(DerConcatEncodings(objects)), "0201010201FE");
  EXPECT_EQ(Hex(DerEncodeSequenceOfObjects(objects)), "30060201010201FE");
  EXPECT_EQ(Hex(DerEncodeSequenceOfObjects(TObjectList())), "3000");
}

TEST(DerWriter, BlobHelpers) {
  TDerBlob a = Blob("0102");
  // DerBlobCopy allocates its own buffer, so the copy matches by content but not by address;
  // SameDerBlob compares length and bytes, and two empty blobs count as the same.
  TDerBlob copy = DerBlobCopy(a);
  EXPECT_TRUE(SameDerBlob(a, copy));
  EXPECT_NE(a.Data(), copy.Data());
  EXPECT_TRUE(SameDerBlob(TDerBlob(), TDerBlob()));
  EXPECT_FALSE(SameDerBlob(a, Blob("0103")));
  EXPECT_FALSE(SameDerBlob(a, Blob("010203")));
  EXPECT_TRUE(DerBlobCopy(TDerBlob()).Empty());
  EXPECT_TRUE(DerBlobFromBytes(nullptr, 4).Empty());
  EXPECT_TRUE(DerBlobFromBytes(a.Data(), 0).Empty());

  TDerBlob moved = std::move(a);
  EXPECT_TRUE(a.Empty() && a.Data() == nullptr);
  FreeDerBlob(moved);
  EXPECT_TRUE(moved.Empty() && moved.Data() == nullptr);
}

// The count comes from element 0; each arc is printed as an unsigned decimal joined by dots, and a
// count of zero gives an empty string.
TEST(DerWriter, OidArcsToText) {
  TOidArcs arcs{4, 1, 2, 840, 4294967295u};
  EXPECT_EQ(OidArcsToText(arcs), "1.2.840.4294967295");
  arcs[0] = 0;
  EXPECT_EQ(OidArcsToText(arcs), "");
}

}  // namespace
