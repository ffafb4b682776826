// The DER codec against OpenSSL as an independent implementation: the same values
// encoded by both must give the same bytes, each must read the other's, and OpenSSL's
// streaming (BER, indefinite-length) output must read to the same content.
#include "pki/DerReader.h"
#include "pki/DerWriter.h"

#include "tests/pki/DerTestSupport.h"
#include "tests/pki/OpenSslTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Hex;

using ossltest::I2d;
using ossltest::OsslFree;

using Integer = std::unique_ptr<ASN1_INTEGER, OsslFree<ASN1_INTEGER, ASN1_INTEGER_free>>;
using Object = std::unique_ptr<ASN1_OBJECT, OsslFree<ASN1_OBJECT, ASN1_OBJECT_free>>;
using Time = std::unique_ptr<ASN1_TIME, OsslFree<ASN1_TIME, ASN1_TIME_free>>;
using BigNum = std::unique_ptr<BIGNUM, OsslFree<BIGNUM, BN_free>>;
using Bio = std::unique_ptr<BIO, OsslFree<BIO, BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, OsslFree<CMS_ContentInfo, CMS_ContentInfo_free>>;

// Copies the blob's bytes into a vector, so it can be compared directly with the I2d output from
// OpenSSL.
std::vector<uint8_t> ToVector(const TDerBlob& blob) { return {blob.Data(), blob.Data() + blob.Len()}; }

// Signed values around every power of two and the extremes, then random ones of
// random bit length.
std::vector<int64_t> IntegerValues() {
  // Zero, ±1 and the int64 extremes are checked first, because they hit the one-byte and
  // eight-byte encoding limits.
  std::vector<int64_t> values = {0, 1, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  // Six neighbours of ±2^k for k from 0 to 62 hit each point where DER adds or drops a content
  // byte. For example, 127 encodes as 02 01 7F and 128 as 02 02 00 80.
  for (int k = 0; k < 63; ++k) {
    const int64_t p = int64_t{1} << k;
    for (int64_t v : {p - 1, p, p + 1, -p - 1, -p, -p + 1}) values.push_back(v);
  }
  // Fixed seeds keep every randomized test reproducible.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    const int bits = static_cast<int>(rng() % 64);
    // Shifting a 64-bit draw right by 63 - bits keeps its top bits+1 bits, so the magnitudes cover
    // every bit length. The sign is then chosen at random.
    values.push_back(static_cast<int64_t>(rng() >> (63 - bits)) * (rng() % 2 ? 1 : -1));
  }
  return values;
}

TEST(DerOpenSslPeer, Integers) {
  for (int64_t v : IntegerValues()) {
    Integer ossl(ASN1_INTEGER_new());
    ASSERT_TRUE(ASN1_INTEGER_set_int64(ossl.get(), v));
    const std::vector<uint8_t> theirs = I2d(i2d_ASN1_INTEGER, ossl.get());
    const TDerBlob ours = DerEncodeInteger64(v);
    ASSERT_EQ(ToVector(ours), theirs) << v;
    // The 32-bit writer and reader are checked only when the value fits in int32_t.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      ASSERT_EQ(ToVector(DerEncodeInteger(static_cast<int32_t>(v))), theirs) << v;
      int32_t read32 = 0;
      int32_t pos = 0;
      ASSERT_TRUE(DerReadInteger(theirs.data(), static_cast<int32_t>(theirs.size()), pos, read32)) << v;
      ASSERT_EQ(read32, v);
    }

    // Ours through OpenSSL's decoder, and theirs through ours.
    const unsigned char* p = ours.Data();
    Integer back(d2i_ASN1_INTEGER(nullptr, &p, ours.Len()));
    ASSERT_TRUE(back) << v;
    int64_t decoded = 0;
    ASSERT_TRUE(ASN1_INTEGER_get_int64(&decoded, back.get()));
    ASSERT_EQ(decoded, v);
    int64_t read = 0;
    int32_t pos = 0;
    ASSERT_TRUE(DerReadInteger64(theirs.data(), static_cast<int32_t>(theirs.size()), pos, read));
    ASSERT_EQ(read, v);
    // pos must end exactly after the TLV, so the reader consumed the whole encoding and nothing
    // beyond it.
    ASSERT_EQ(pos, static_cast<int32_t>(theirs.size()));
  }
}

TEST(DerOpenSslPeer, BigNumbers) {
  std::vector<BigNum> values;
  // These edge values stress the leading zero byte that DER adds when the top bit is set. For
  // example, 80 encodes as 02 02 00 80, while 7F needs no extra byte.
  for (const char* hex : {"0", "1", "7F", "80", "FF", "100", "7FFF", "8000", "FFFFFFFFFFFFFFFF",
                          "10000000000000000", "80000000000000000000000000000000"}) {
    BIGNUM* n = nullptr;
    ASSERT_TRUE(BN_hex2bn(&n, hex));
    values.emplace_back(n);
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    BigNum n(BN_new());
    // Sizes up to 4096 bits give lengths that need long-form length bytes. BN_RAND_TOP_ANY lets
    // the top bit be clear, so the actual bit length varies below the requested one.
    ASSERT_TRUE(BN_rand(n.get(), 1 + static_cast<int>(rng() % 4096), BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
    values.push_back(std::move(n));
  }
  for (const BigNum& n : values) {
    Integer ossl(BN_to_ASN1_INTEGER(n.get(), nullptr));
    ASSERT_TRUE(ossl);
    const std::vector<uint8_t> theirs = I2d(i2d_ASN1_INTEGER, ossl.get());
    const TDerBlob ours = DerEncodeBigNum(n.get());
    ASSERT_EQ(ToVector(ours), theirs) << BN_num_bits(n.get());

    const unsigned char* p = ours.Data();
    Integer back(d2i_ASN1_INTEGER(nullptr, &p, ours.Len()));
    ASSERT_TRUE(back);
    BigNum decoded(ASN1_INTEGER_to_BN(back.get(), nullptr));
    ASSERT_EQ(BN_cmp(decoded.get(), n.get()), 0);
    int32_t pos = 0;
    // DerReadBigNum returns an empty TBigNum on failure, which the ASSERT_TRUE below checks.
    TBigNum read = DerReadBigNum(theirs.data(), static_cast<int32_t>(theirs.size()), pos);
    ASSERT_TRUE(read);
    ASSERT_EQ(BN_cmp(read.get(), n.get()), 0);
  }
}

// An arc of random bit length (0 to 32 bits).
uint32_t RandomArc(std::mt19937_64& rng) {
  // With bits 0 the arc is 0. Otherwise the top bit is forced, so the arc is exactly bits wide:
  // bits 3 gives 4 to 7, and bits 32 gives up to 4294967295.
  const int bits = static_cast<int>(rng() % 33);
  if (bits == 0) return 0;
  return static_cast<uint32_t>((rng() & ((1ULL << bits) - 1)) | (1ULL << (bits - 1)));
}

TEST(DerOpenSslPeer, ObjectIdentifiers) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 5000; ++i) {
    // arcs[0] holds the number of arcs, and arcs[1] onward hold the arcs. For example, {4, 1, 2,
    // 840, 113549} is 1.2.840.113549.
    TOidArcs arcs{};
    arcs[1] = static_cast<uint32_t>(rng() % 3);
    // When the first arc is 0 or 1 the second must be below 40, because the two are encoded
    // together as 40 * first + second.
    arcs[2] = arcs[1] < 2 ? static_cast<uint32_t>(rng() % 40) : RandomArc(rng);
    // Each OID has 2 to 20 arcs.
    arcs[0] = 2 + static_cast<uint32_t>(rng() % 19);
    for (uint32_t k = 3; k <= arcs[0]; ++k) arcs[k] = RandomArc(rng);
    // 40 * 2 + 4294967295 = 4294967375, which exceeds 32 bits. The first subidentifier therefore
    // needs five base-128 bytes.
    if (i == 0) arcs = TOidArcs{3, 2, 4294967295u, 4294967295u};  // largest first pair
    const AnsiString text = OidArcsToText(arcs);

    // With no_name set to 1, OBJ_txt2obj parses the dotted form only and does no name lookup.
    Object ossl(OBJ_txt2obj(text.c_str(), 1));
    ASSERT_TRUE(ossl) << text;
    const std::vector<uint8_t> theirs = I2d(i2d_ASN1_OBJECT, ossl.get());
    TDerBlob ours;
    if (!DerEncodeOidArcs(arcs, ours)) {
      // Only an OID whose content passes 81 bytes is refused.
      ASSERT_GT(theirs.size(), 83u) << text;
      continue;
    }
    ASSERT_EQ(ToVector(ours), theirs) << text;

    const unsigned char* p = ours.Data();
    Object back(d2i_ASN1_OBJECT(nullptr, &p, ours.Len()));
    ASSERT_TRUE(back) << text;
    char buf[256];
    ASSERT_GT(OBJ_obj2txt(buf, sizeof buf, back.get(), 1), 0);
    ASSERT_EQ(std::string(buf), text);
    TOidArcs read{};
    int32_t pos = 0;
    ASSERT_TRUE(DerReadOidArcs(theirs.data(), static_cast<int32_t>(theirs.size()), pos, read)) << text;
    ASSERT_EQ(OidArcsToText(read), text);
  }
}

constexpr time_t kFirst = -11'644'473'600;  // 1601-01-01 00:00:00
constexpr time_t kLast = 253'402'300'799;   // 9999-12-31 23:59:59

// Converts whole seconds since the epoch to FILETIME ticks counted from kFirst, so kFirst itself
// maps to 0.
FILETIME FileTimeOf(time_t t) { return static_cast<FILETIME>(t - kFirst) * kFileTimeTicksPerSecond; }

TEST(DerOpenSslPeer, Times) {
  // These are the last and first seconds on each side of the UTCTime range, where the writer must
  // switch tags at the same point OpenSSL does.
  std::vector<time_t> times = {kFirst, kLast, -631152001 /* 1949-12-31 23:59:59 */, -631152000,
                               2524607999 /* 2049-12-31 23:59:59 */, 2524608000, 0, 951782400};
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<time_t> any(kFirst, kLast);
  // Half the samples stay within the UTCTime range, so both encodings are tested about as often as
  // each other.
  std::uniform_int_distribution<time_t> utc(-631152000, 2524607999);
  for (int i = 0; i < 5000; ++i) times.push_back(i % 2 ? any(rng) : utc(rng));

  for (time_t t : times) {
    // Sub-second ticks are dropped by the writer.
    const FILETIME ft = FileTimeOf(t) + static_cast<FILETIME>(rng() % kFileTimeTicksPerSecond);
    AnsiString text;
    int32_t tag = 0;
    // FileTimeToDerTime picks both the text and the tag. The byte comparison below therefore also
    // checks that its choice of UTCTime or GeneralizedTime matches ASN1_TIME_set.
    ASSERT_TRUE(FileTimeToDerTime(ft, text, tag)) << t;
    const TDerBlob ours = DerEncodeTextTlv(static_cast<uint8_t>(tag), text);
    Time ossl(ASN1_TIME_set(nullptr, t));
    ASSERT_TRUE(ossl) << t;
    const std::vector<uint8_t> theirs = I2d(i2d_ASN1_TIME, ossl.get());
    ASSERT_EQ(ToVector(ours), theirs) << t << " " << text;

    // Ours through OpenSSL's decoder.
    const unsigned char* p = ours.Data();
    Time back(d2i_ASN1_TIME(nullptr, &p, ours.Len()));
    ASSERT_TRUE(back) << text;
    std::tm tm{};
    ASSERT_TRUE(ASN1_TIME_to_tm(back.get(), &tm)) << text;
    // timegm reads the broken-down time as UTC, so the round trip must return t exactly.
    ASSERT_EQ(timegm(&tm), t) << text;

    // OpenSSL's UTCTime and GeneralizedTime through ours.
    std::vector<std::vector<uint8_t>> forms = {theirs};
    Time generalized(ASN1_GENERALIZEDTIME_set(nullptr, t));
    ASSERT_TRUE(generalized);
    forms.push_back(I2d(i2d_ASN1_TIME, generalized.get()));
    for (const auto& form : forms) {
      FILETIME read = 0;
      AnsiString readText;
      uint32_t readTag = 0;
      int32_t pos = 0;
      ASSERT_TRUE(DerReadTime(form.data(), static_cast<int32_t>(form.size()), pos, read, readText, readTag))
          << Hex(form);
      // The read FILETIME has no sub-second part, so it must equal the whole-second value. readTag
      // must equal the tag byte that was actually read.
      ASSERT_EQ(read, FileTimeOf(t)) << readText;
      ASSERT_EQ(readTag, form[0]);
    }
  }
}

// OpenSSL reads the structures our writers build as valid DER and writes them back
// unchanged.
TEST(DerOpenSslPeer, OpenSslReadsOurStructures) {
  TDerBitString bits;
  // With 7 unused bits, the low seven bits of the last byte 0x80 are zero, as DER requires.
  bits.Data.append("\xA5\x80", 2);
  bits.UnusedBits = 7;
  TOidArcs arcs{4, 1, 2, 840, 113549};
  TDerBlob oid;
  ASSERT_TRUE(DerEncodeOidArcs(arcs, oid));
  AnsiString timeText;
  int32_t timeTag;
  ASSERT_TRUE(FileTimeToDerTime(FileTimeOf(1700000000), timeText, timeTag));
  // 300 bytes of content need the long-form length 82 01 2C, because 300 is 0x12C.
  const std::vector<uint8_t> big(300, 0x42);
  TDerBlob seq = DerEncodeSequence(
      DerEncodeInteger(-129), DerEncodeBoolean(true), DerEncodeNull(), std::move(oid),
      DerEncodeOctetString(big.data(), static_cast<int32_t>(big.size())), DerEncodeString("caf\xC3\xA9", 12),
      DerEncodeBitString(bits), DerEncodeTextTlv(static_cast<uint8_t>(timeTag), timeText),
      DerEncodeExplicit(0, DerEncodeInteger(5)), DerEncodeImplicit(1, DerEncodeOctetString(big.data(), 3)),
      DerEncodeSequence(DerEncodeEnumerated(2), DerEncodeSet(DerEncodeInteger(1), DerEncodeInteger(2))));
  const unsigned char* p = seq.Data();
  // d2i_ASN1_SEQUENCE_ANY parses each element into an ASN1_TYPE. p must stop exactly at the end,
  // so nothing trails the SEQUENCE.
  ASN1_SEQUENCE_ANY* any = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, seq.Len());
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(p, seq.Data() + seq.Len());
  // There are 11 elements, one for each argument of the outer DerEncodeSequence.
  EXPECT_EQ(sk_ASN1_TYPE_num(any), 11);
  unsigned char* out = nullptr;
  const int n = i2d_ASN1_SEQUENCE_ANY(any, &out);
  EXPECT_EQ(Hex(out, n), Hex(seq));
  // The buffer allocated by i2d and the parsed stack, together with its elements, are both
  // released here.
  OPENSSL_free(out);
  sk_ASN1_TYPE_pop_free(any, ASN1_TYPE_free);
}

// Returns n bytes drawn from a generator seeded with seed, so the payload is the same on every
// run.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The DER (BER) that OpenSSL's streaming encoder writes for a CMS object over payload.
std::vector<uint8_t> Streamed(CMS_ContentInfo* cms, const std::string& payload, int flags) {
  // The payload is given again here because the streaming encoder reads the content while it
  // writes the output.
  Bio in(BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
  Bio out(BIO_new(BIO_s_mem()));
  EXPECT_TRUE(i2d_CMS_bio_stream(out.get(), cms, in.get(), flags));
  char* data = nullptr;
  // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied out before the Bio
  // is freed on return.
  const long n = BIO_get_mem_data(out.get(), &data);
  return {data, data + n};
}

// The content octets that OpenSSL itself reads from the same bytes.
std::string OpenSslContent(const std::vector<uint8_t>& der) {
  // OpenSSL's own decoding of the same bytes serves as the reference content.
  const unsigned char* p = der.data();
  Cms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  EXPECT_TRUE(cms);
  ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
  EXPECT_TRUE(content && *content);
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
          static_cast<size_t>(ASN1_STRING_length(*content))};
}

TEST(DerOpenSslPeer, ReadsStreamedData) {
  const std::string payload = RandomBytes(20000, 1);
  const int flags = CMS_STREAM | CMS_BINARY;
  Bio in(BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
  Cms cms(CMS_data_create(in.get(), flags));
  ASSERT_TRUE(cms);
  const std::vector<uint8_t> der = Streamed(cms.get(), payload, flags);
  const uint8_t* data = der.data();
  const auto len = static_cast<int32_t>(der.size());

  // ContentInfo { contentType, [0] EXPLICIT OCTET STRING }, all of indefinite length.
  int32_t pos = 0;
  TDerSequenceContext info, explicitCtx;
  TOidArcs type{};
  // tag starts at 99, so reading 0 afterwards shows that DerOpenContextTag wrote it.
  uint32_t tag = 99;
  foundation::TSecureBytes content;
  ASSERT_TRUE(DerOpenSequence(data, len, pos, info));
  // Len -1 marks an indefinite-length context.
  EXPECT_EQ(info.Len, -1);
  // DerMoreElements sets More while there are elements before the context's end-of-contents
  // octets.
  ASSERT_TRUE(DerMoreElements(data, len, pos, info) && info.More);
  ASSERT_TRUE(DerReadOidArcs(data, len, pos, type));
  EXPECT_EQ(OidArcsToText(type), "1.2.840.113549.1.7.1");
  ASSERT_TRUE(DerMoreElements(data, len, pos, info) && info.More);
  ASSERT_TRUE(DerOpenContextTag(data, len, pos, tag, explicitCtx));
  EXPECT_EQ(tag, 0u);
  EXPECT_EQ(explicitCtx.Len, -1);
  ASSERT_TRUE(DerMoreElements(data, len, pos, explicitCtx) && explicitCtx.More);
  EXPECT_EQ(Hex(data + pos, 2), "2480");  // a constructed string of indefinite length
  // Given universal tag 4, DerReadContent reads the constructed string and joins its segments into
  // content.
  ASSERT_TRUE(DerReadContent(data, len, pos, 4, kDerClassUniversal, content));
  EXPECT_TRUE(content.view() == payload);
  EXPECT_TRUE(content.view() == OpenSslContent(der));
  // Each context's closing end-of-contents is consumed innermost first, which leaves pos at len.
  ASSERT_TRUE(DerMoreElements(data, len, pos, explicitCtx));
  EXPECT_FALSE(explicitCtx.More);
  ASSERT_TRUE(DerMoreElements(data, len, pos, info));
  EXPECT_FALSE(info.More);
  EXPECT_EQ(pos, len);
}

// OpenSSL's streamed output (BER: indefinite lengths, nested, with segmented strings)
// is a whole leading tree, also with zeros after it; without its last bytes it is none,
// and OpenSSL's own decoder refuses each of those cuts as well.
TEST(DerOpenSslPeer, StreamedOutputIsAWholeLeadingTreeAndNoCutOfItIs) {
  const std::string payload = RandomBytes(3000, 3);
  const int flags = CMS_STREAM | CMS_BINARY;
  Bio in(BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
  Cms cms(CMS_data_create(in.get(), flags));
  ASSERT_TRUE(cms);
  std::vector<uint8_t> ber = Streamed(cms.get(), payload, flags);
  const auto len = static_cast<int32_t>(ber.size());
  ASSERT_EQ(Hex(ber.data(), 2), "3080");
  int32_t treeLen = 0;
  // treeLen reports how many bytes the leading tree spans, here all of them. DerIsWholeTree still
  // returns false for the same bytes.
  EXPECT_EQ(DerLeadingTree(ber.data(), len, treeLen), TDerLeadingTree::Whole);
  EXPECT_EQ(treeLen, len);
  EXPECT_FALSE(DerIsWholeTree(ber.data(), len));
  const uint8_t* whole = ber.data();
  EXPECT_TRUE(Cms(d2i_CMS_ContentInfo(nullptr, &whole, len)));
  // No prefix shorter than the full output forms a tree for either decoder, including the empty
  // prefix at cut 0.
  for (int32_t cut = 0; cut < len; ++cut) {
    const uint8_t* p = ber.data();
    Cms cutCms(d2i_CMS_ContentInfo(nullptr, &p, cut));
    EXPECT_FALSE(cutCms) << cut;
    ASSERT_EQ(DerLeadingTree(ber.data(), cut, treeLen), TDerLeadingTree::None) << cut;
  }
  // Zeros after the tree do not change the result, and treeLen still stops at the end of the tree.
  ber.resize(ber.size() + 16, 0);
  EXPECT_EQ(DerLeadingTree(ber.data(), static_cast<int32_t>(ber.size()), treeLen), TDerLeadingTree::Whole);
  EXPECT_EQ(treeLen, len);
}

// EncryptedData: the encrypted content is [0] IMPLICIT OCTET STRING, which the encoder
// streams as a constructed [0] of indefinite length holding universal OCTET STRING
// segments; the reader opens the [0] itself and joins the segments.
TEST(DerOpenSslPeer, ReadsStreamedImplicitSegments) {
  const std::string payload = RandomBytes(12345, 2);
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const int flags = CMS_STREAM | CMS_BINARY;
  Bio in(BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
  Cms cms(CMS_EncryptedData_encrypt(in.get(), EVP_aes_128_cbc(), key, sizeof key, flags));
  ASSERT_TRUE(cms);
  const std::vector<uint8_t> der = Streamed(cms.get(), payload, flags);
  const uint8_t* data = der.data();
  const auto len = static_cast<int32_t>(der.size());

  int32_t pos = 0;
  TDerSequenceContext info, explicitCtx, encryptedData, contentInfo, segments;
  TOidArcs oid{};
  // tag is set by the first DerOpenContextTag before anything reads it.
  uint32_t tag;
  int32_t version = -1;
  foundation::TSecureBytes algorithm, joined, segment;
  ASSERT_TRUE(DerOpenSequence(data, len, pos, info) && DerMoreElements(data, len, pos, info));
  ASSERT_TRUE(DerReadOidArcs(data, len, pos, oid) && DerMoreElements(data, len, pos, info));
  EXPECT_EQ(OidArcsToText(oid), "1.2.840.113549.1.7.6");
  ASSERT_TRUE(DerOpenContextTag(data, len, pos, tag, explicitCtx) && DerMoreElements(data, len, pos, explicitCtx));
  ASSERT_TRUE(DerOpenSequence(data, len, pos, encryptedData) && DerMoreElements(data, len, pos, encryptedData));
  ASSERT_TRUE(DerReadInteger(data, len, pos, version) && DerMoreElements(data, len, pos, encryptedData));
  EXPECT_EQ(version, 0);
  ASSERT_TRUE(DerOpenSequence(data, len, pos, contentInfo) && DerMoreElements(data, len, pos, contentInfo));
  ASSERT_TRUE(DerReadOidArcs(data, len, pos, oid) && DerMoreElements(data, len, pos, contentInfo));
  // The AlgorithmIdentifier is read whole as universal tag 16 without being parsed further.
  ASSERT_TRUE(DerReadContent(data, len, pos, 16, kDerClassUniversal, algorithm));
  ASSERT_TRUE(DerMoreElements(data, len, pos, contentInfo) && contentInfo.More);
  ASSERT_TRUE(DerOpenContextTag(data, len, pos, tag, segments));
  EXPECT_EQ(tag, 0u);
  EXPECT_EQ(segments.Len, -1);
  int count = 0;
  bool complete = false;
  // Segments are read until More turns false. complete is set only there, so leaving the loop any
  // other way fails the check below.
  while (DerMoreElements(data, len, pos, segments)) {
    if (!segments.More) {
      complete = true;
      break;
    }
    ASSERT_TRUE(DerReadContent(data, len, pos, 4, kDerClassUniversal, segment));
    joined.append(segment.data(), segment.size());
    ++count;
  }
  EXPECT_TRUE(complete);
  // More than one segment ensures that the joining is really exercised.
  EXPECT_GT(count, 1);
  // CBC padding always adds 1 to 16 bytes. 12345 / 16 is 771, so the ciphertext is (771 + 1) * 16
  // = 12352 bytes.
  EXPECT_EQ(joined.size(), (payload.size() / 16 + 1) * 16);  // CBC with padding
  EXPECT_TRUE(joined.view() == OpenSslContent(der));
  // The contexts are closed innermost first, each consuming its own end-of-contents octets.
  for (TDerSequenceContext* ctx : {&contentInfo, &encryptedData, &explicitCtx, &info}) {
    ASSERT_TRUE(DerMoreElements(data, len, pos, *ctx));
    EXPECT_FALSE(ctx->More);
  }
  EXPECT_EQ(pos, len);
}

}  // namespace
