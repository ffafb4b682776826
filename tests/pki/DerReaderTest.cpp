#include "pki/DerReader.h"

#include "tests/pki/DerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>

namespace {

using namespace pki;
using dertest::Bytes;
using dertest::Hex;

// A reader under test: reads at Pos and describes its output as text.
using ReadFn = std::function<bool(const uint8_t*, int32_t, int32_t&, std::string&)>;

struct Reader {
  const char* name;
  ReadFn read;
};

std::string TimeText(FILETIME ft) {
  SYSTEMTIME t;
  if (!FileTimeToSystemTime(ft, t)) return "?";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return buf;
}

std::string ArcsText(const TOidArcs& arcs) { return OidArcsToText(arcs); }

// A reader of a number, shown in decimal (or true / false).
template <class T, bool (*Read)(const uint8_t*, int32_t, int32_t&, T&)>
Reader Number(const char* name) {
  return {name, [](auto d, auto l, auto& p, std::string& out) {
            T v{};
            const bool r = Read(d, l, p, v);
            if constexpr (std::is_same_v<T, bool>) out = v ? "true" : "false";
            else out = std::to_string(v);
            return r;
          }};
}

const Reader kInt32 = Number<int32_t, DerReadInteger>("Integer");
const Reader kInt64 = Number<int64_t, DerReadInteger64>("Integer64");
const Reader kEnum = Number<int32_t, DerReadEnumerated>("Enumerated");
const Reader kBool = Number<bool, DerReadBoolean>("Boolean");
const Reader kNull{"Null", [](auto d, auto l, auto& p, std::string&) { return DerReadNull(d, l, p); }};
const Reader kBits{"BitString", [](auto d, auto l, auto& p, std::string& out) {
                     TDerBitString b;
                     const bool r = DerReadBitString(d, l, p, b);
                     out = std::to_string(b.UnusedBits) + ":" + Hex(b.Data);
                     return r;
                   }};
Reader Content(uint32_t tag, int32_t cls) {
  return {"Content", [=](auto d, auto l, auto& p, std::string& out) {
            foundation::TSecureBytes c;
            const bool r = DerReadContent(d, l, p, tag, cls, c);
            out = Hex(c);
            return r;
          }};
}
const Reader kPrintable{"StringOfTag 19", [](auto d, auto l, auto& p, std::string& out) {
                          AnsiString text = "old";
                          const bool r = DerReadStringOfTag(d, l, p, 19, text);
                          out = text;
                          return r;
                        }};
const Reader kAnyString{"AnyString", [](auto d, auto l, auto& p, std::string& out) {
                          AnsiString text = "old";
                          uint32_t tag = 99;
                          const bool r = DerReadAnyString(d, l, p, text, tag);
                          out = std::to_string(tag) + ":" + Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
                          return r;
                        }};
const Reader kOid{"OidArcs", [](auto d, auto l, auto& p, std::string& out) {
                    TOidArcs arcs{};
                    const bool r = DerReadOidArcs(d, l, p, arcs);
                    out = r ? ArcsText(arcs) : "";
                    return r;
                  }};
// DerReadOid with a capacity of three arcs.
const Reader kOid3{"Oid capacity 3", [](auto d, auto l, auto& p, std::string& out) {
                     TOidArcs arcs{};
                     arcs[0] = 3;
                     const bool r = DerReadOid(d, l, p, arcs);
                     out = r ? ArcsText(arcs) : "";
                     return r;
                   }};
const Reader kWritableOid{"WritableOidArcs", [](auto d, auto l, auto& p, std::string& out) {
                            TOidArcs arcs{};
                            const bool r = DerReadWritableOidArcs(d, l, p, arcs);
                            out = r ? ArcsText(arcs) : "";
                            return r;
                          }};
const Reader kElement{"Element", [](auto d, auto l, auto& p, std::string& out) {
                        foundation::TSecureBytes e;
                        const bool r = DerReadElement(d, l, p, e);
                        out = Hex(e);
                        return r;
                      }};
const Reader kTime{"Time", [](auto d, auto l, auto& p, std::string& out) {
                     FILETIME ft = 0;
                     AnsiString text;
                     uint32_t tag = 0;
                     const bool r = DerReadTime(d, l, p, ft, text, tag);
                     out = std::to_string(tag) + ":" + text + (ft ? "=" + TimeText(ft) : "");
                     return r;
                   }};
const Reader kSeqHeader{"SequenceHeader", [](auto d, auto l, auto& p, std::string& out) {
                          int32_t length = 99;
                          const bool r = DerReadSequenceHeader(d, l, p, length);
                          out = std::to_string(length);
                          return r;
                        }};
const Reader kOpenSet{"OpenSet", [](auto d, auto l, auto& p, std::string& out) {
                        TDerSequenceContext ctx;
                        const bool r = DerOpenSet(d, l, p, ctx);
                        out = r ? std::to_string(ctx.Start) + "," + std::to_string(ctx.Len) : "";
                        return r;
                      }};
const Reader kOpenContext{"OpenContextTag", [](auto d, auto l, auto& p, std::string& out) {
                            TDerSequenceContext ctx;
                            uint32_t tag = 99;
                            const bool r = DerOpenContextTag(d, l, p, tag, ctx);
                            out = r ? "[" + std::to_string(tag) + "]" + std::to_string(ctx.Start) + "," +
                                          std::to_string(ctx.Len)
                                    : "";
                            return r;
                          }};
const Reader kBigNum{"BigNum", [](auto d, auto l, auto& p, std::string& out) {
                       TBigNum n = DerReadBigNum(d, l, p);
                       if (!n) return false;
                       char* hex = BN_bn2hex(n.get());
                       out = hex;
                       OPENSSL_free(hex);
                       return true;
                     }};
// DerMoreElements on an indefinite-length context opened at Pos.
const Reader kMoreIndefinite{"MoreElements", [](auto d, auto l, auto& p, std::string& out) {
                               TDerSequenceContext ctx{p, -1, true};
                               const bool r = DerMoreElements(d, l, p, ctx);
                               out = ctx.More ? "more" : "end";
                               return r;
                             }};
// The raw header, with its byte count as the position afterwards.
const Reader kHeader{"Header", [](auto d, auto l, auto& p, std::string& out) {
                       int32_t cls, length;
                       uint32_t tag;
                       uint8_t cons;
                       const int32_t n = DerReadHeader(d, l, p, cls, tag, length, cons);
                       out = std::to_string(cls) + "/" + std::to_string(tag) + "/" + std::to_string(length) +
                             "/" + std::to_string(cons);
                       if (n > 0) p += n;
                       return n > 0;
                     }};

constexpr int32_t kEnd = -1;  // the position after is the end of the data

struct ReaderCase {
  const char* hex;
  Reader reader;
  int32_t start;
  bool result;
  int32_t pos;  // kEnd for Len
  const char* output;
};

// Input, reader, start, result, position after, output. Most inputs carry bytes after
// the element so that "past the element" and "at the end" differ.
const ReaderCase kReaderCases[] = {
    // Integers.
    {"02 01 FF 05 00", kInt32, 0, true, 3, "-1"},
    {"02 02 00 80", kInt32, 0, true, 4, "128"},
    {"02 02 FF 7F", kInt32, 0, true, 4, "-129"},
    {"02 04 80 00 00 00", kInt32, 0, true, 6, "-2147483648"},
    {"02 02 00 01 05 00", kInt32, 0, true, 4, "1"},  // non-minimal accepted
    {"02 05 00 80 00 00 00 05 00", kInt32, 0, false, kEnd, "0"},
    {"02 05 00 80 00 00 00 05 00", kInt64, 0, true, 7, "2147483648"},
    {"02 05 FF 7F FF FF FF", kInt64, 0, true, 7, "-2147483649"},
    {"02 08 80 00 00 00 00 00 00 00", kInt64, 0, true, 10, "-9223372036854775808"},
    {"02 09 00 80 00 00 00 00 00 00 00 05 00", kInt64, 0, false, kEnd, "0"},
    {"02 00 05 00", kInt32, 0, false, kEnd, "0"},
    {"82 01 05 05 00", kInt32, 0, true, 3, "5"},          // implicit [2] read as INTEGER
    {"0A 01 05 05 00", kInt32, 0, false, 3, "5"},         // tag differs: value read, refused
    {"02 80 02 01 05 00 00", kInt32, 0, false, kEnd, "0"},  // indefinite length
    {"02 04 01 02", kInt32, 0, true, 4, "258"},           // length cut to the bytes left
    {"02 01 05", kInt32, 3, false, 3, "0"},               // at the end: Pos unchanged
    {"02 01 05", kInt32, 7, false, 7, "0"},               // beyond the end: Pos unchanged
    {"02", kInt32, 0, false, kEnd, "0"},                  // no length byte
    {"02 82 01", kInt32, 0, false, kEnd, "0"},            // truncated length field
    {"02 85 00 00 00 00 01 05", kInt32, 0, false, kEnd, "0"},  // five length bytes
    {"02 84 80 00 00 00 05 00", kInt32, 0, false, kEnd, "0"},  // length of 2^31
    {"0A 01 03", kEnum, 0, true, 3, "3"},
    // BOOLEAN.
    {"01 01 00", kBool, 0, true, 3, "false"},
    {"01 01 01", kBool, 0, true, 3, "true"},
    {"01 02 00 01", kBool, 0, true, 4, "true"},
    {"01 05 00 00 00 00 01 05 00", kBool, 0, false, kEnd, "false"},
    // NULL.
    {"05 00 05 00", kNull, 0, true, 2, ""},
    {"05 01 00 05 00", kNull, 0, false, kEnd, ""},
    {"04 00 05 00", kNull, 0, false, 2, ""},
    {"25 00 05 00", kNull, 0, false, 2, ""},  // constructed
    {"85 00 05 00", kNull, 0, false, 2, ""},  // context class
    {"05 80 00 00", kNull, 0, false, kEnd, ""},
    {"1F 05 00 05 00", kNull, 0, false, kEnd, ""},  // three-byte header
    // BIT STRING.
    {"03 01 00 05 00", kBits, 0, false, 3, "0:"},
    {"03 02 07 80 05 00", kBits, 0, true, 4, "7:80"},
    {"03 03 00 AB CD", kBits, 0, true, 5, "0:ABCD"},
    {"03 05 07", kBits, 0, true, 3, "7:"},  // declared 5, cut to the one byte there
    {"04 02 07 80 05 00", kBits, 0, false, 4, "0:"},
    {"23 80 03 02 00 41 00 00", kBits, 0, false, 2, "0:"},
    // Headers.
    {"1F 81 00 00", kHeader, 0, true, 4, "0/128/0/0"},
    {"5F 20 00", kHeader, 0, true, 3, "64/32/0/0"},
    {"3F 8F FF FF FF 7F 00", kHeader, 0, true, 7, "0/4294967295/0/1"},
    {"1F 90 80 80 80 00 00", kHeader, 0, false, 0, "0/0/0/0"},  // tag number beyond 32 bits
    {"24 80", kHeader, 0, true, 2, "0/4/-1/1"},
    {"04 84 7F FF FF FF", kHeader, 0, true, 6, "0/4/2147483647/0"},  // not compared with the data
    {"04 81", kHeader, 0, false, 0, "0/4/0/0"},
    // Content and strings.
    {"04 05 41 42", Content(4, 0), 0, true, 4, "4142"},  // cut to the data
    {"04 00 05 00", Content(4, 0), 0, true, 2, ""},
    {"24 80 04 02 41 42 04 01 43 00 00 05 00", Content(4, 0), 0, true, 11, "414243"},
    {"24 05 04 03 41 42 43 05 00", Content(4, 0), 0, true, 7, "0403414243"},
    {"24 80 24 80 04 01 41 00 00 04 01 42 00 00 05 00", Content(4, 0), 0, true, 14, "4142"},
    {"24 80 00 00 05 00", Content(4, 0), 0, true, 4, ""},
    {"24 80 04 01 41 02 01 05 00 00", Content(4, 0), 0, false, 8, ""},  // foreign segment
    {"24 80 04 01 41", Content(4, 0), 0, false, kEnd, ""},               // no end-of-contents
    {"30 80 04 01 41 00 00", Content(4, 0), 0, false, 2, ""},           // mismatch: past the header
    {"30 03 04 01 41 05 00", Content(4, 0), 0, false, 5, ""},           // mismatch: past the element
    {"A0 03 02 01 05 05 00", Content(0, 0x80), 0, true, 5, "020105"},
    {"80 02 41 42 05 00", Content(0, 0), 0, false, 4, ""},  // class compared
    {"13 03 41 42 43 05 00", kPrintable, 0, true, 5, "ABC"},
    {"93 03 41 42 43 05 00", kPrintable, 0, false, 5, ""},
    {"13 03 41 42 43", kAnyString, 0, true, 5, "19:414243"},
    {"0C 02 C3 A9 05 00", kAnyString, 0, true, 4, "12:C3A9"},
    {"1E 02 00 41", kAnyString, 0, true, 4, "30:0041"},
    {"9A 01 41", kAnyString, 0, true, 3, "26:41"},  // class not compared
    {"04 03 41 42 43 05 00", kAnyString, 0, false, 5, "4:"},
    {"1D 01 41", kAnyString, 0, false, 3, "29:"},
    {"2C 80 0C 01 41 00 00", kAnyString, 0, false, 2, "12:"},  // indefinite: past the header
    // OBJECT IDENTIFIER.
    {"06 03 55 04 03 05 00", kOid, 0, true, 5, "2.5.4.3"},
    {"06 01 2A", kOid, 0, true, 3, "1.2"},
    {"06 06 2A 86 48 86 F7 0D", kOid, 0, true, 8, "1.2.840.113549"},
    {"06 00 05 00", kOid, 0, false, 2, ""},
    {"06 01 78", kOid, 0, true, 3, "2.40"},  // as X.690 and OpenSSL read it, not 3.0
    {"06 01 4F", kOid, 0, true, 3, "1.39"},
    {"06 01 50", kOid, 0, true, 3, "2.0"},
    {"06 02 81 00", kOid, 0, true, 4, "2.48"},
    {"06 03 88 37 03", kOid, 0, true, 5, "2.999.3"},
    {"06 06 2A 8F FF FF FF 7F", kOid, 0, true, 8, "1.2.4294967295"},
    {"06 06 2A 90 80 80 80 00 05 00", kOid, 0, false, 8, ""},   // 2^32 would wrap to 1.2.0
    {"06 06 2A 91 80 80 80 03 05 00", kOid, 0, false, 8, ""},   // 2^32 + 3 would alias 1.2.3
    {"06 05 8F FF FF FF 7F", kOid, 0, true, 7, "2.4294967215"},
    {"06 05 90 80 80 80 4F", kOid, 0, true, 7, "2.4294967295"},
    {"06 05 90 80 80 80 50", kOid, 0, false, 7, ""},            // second arc 2^32
    {"06 07 2A 80 80 80 80 80 01", kOid, 0, false, 9, ""},      // six bytes for one arc
    {"06 05 2A 80 80 80 01", kOid, 0, true, 7, "1.2.1"},        // padded, five bytes
    {"06 02 2A 86 05 00", kOid, 0, false, 4, ""},               // arc runs past the content
    {"06 13 2A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12", kOid, 0, true, 21,
     "1.2.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18"},
    {"06 14 2A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13", kOid, 0, false, 22, ""},  // 21 arcs
    {"06 02 55 04 05 00", kOid3, 0, true, 4, "2.5.4"},
    {"06 03 55 04 03 05 00", kOid3, 0, false, 5, ""},  // one arc more than the capacity
    {"04 03 55 04 03 05 00", kOid, 0, false, 5, ""},
    {"26 80 06 01 2A 00 00", kOid, 0, false, 2, ""},
    // OIDs that can be written again: at most 81 content bytes in minimal form.
    {"06 03 55 04 03 05 00", kWritableOid, 0, true, 5, "2.5.4.3"},
    {"06 05 2A 80 80 80 01", kWritableOid, 0, true, 7, "1.2.1"},  // written minimally
    // 19 arcs, 17 of five bytes: readable, too long to write.
    {"06 56 2A 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F"
     " 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F"
     " 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF FF 7F",
     kWritableOid, 0, false, 88, ""},
    {"04 03 55 04 03", kWritableOid, 0, false, 5, ""},
    // Whole elements.
    {"02 01 05 05 00", kElement, 0, true, 3, "020105"},
    {"30 03 02 01 05 05 00", kElement, 0, true, 5, "3003020105"},
    {"BF 21 01 00 05 00", kElement, 0, true, 4, "BF210100"},
    {"04 00 05 00", kElement, 2, true, 4, "0500"},
    {"04 05 41 42", kElement, 0, false, kEnd, ""},           // runs past the data
    {"30 80 02 01 05 00 00", kElement, 0, false, kEnd, ""},  // indefinite length
    {"04", kElement, 0, false, kEnd, ""},
    {"02 01 05", kElement, 3, false, 3, ""},
    // Times.
    {"17 0D 39 39 31 32 33 31 32 33 35 39 35 39 5A 05 00", kTime, 0, true, 15,
     "23:991231235959Z=1999-12-31 23:59:59"},
    {"18 0F 32 30 35 30 30 31 30 31 30 30 30 30 30 30 5A", kTime, 0, true, 17,
     "24:20500101000000Z=2050-01-01 00:00:00"},
    {"17 0B 34 39 31 32 33 31 32 33 35 39 5A 05 00", kTime, 0, false, 13, "23:4912312359Z"},
    {"17 0D 39 39 31 33 33 31 32 33 35 39 35 39 5A", kTime, 0, false, 15, "23:991331235959Z"},
    {"17 0F 32 30 35 30 30 31 30 31 30 30 30 30 30 30 5A", kTime, 0, false, 17, "23:20500101000000Z"},
    {"04 0D 39 39 31 32 33 31 32 33 35 39 35 39 5A", kTime, 0, false, 0, "0:"},  // Pos stays
    {"37 80 04 01 41 00 00", kTime, 0, false, 2, "23:"},
    // Constructed headers.
    {"30 03 02 01 05 05 00", kSeqHeader, 0, true, 2, "3"},
    {"30 80 02 01 05 00 00", kSeqHeader, 0, true, 2, "-1"},
    {"30 09 02 01 05", kSeqHeader, 0, true, 2, "3"},  // cut to the data
    {"31 00 05 00", kSeqHeader, 0, false, 2, "0"},    // past the header also when refused
    {"10 00 05 00", kSeqHeader, 0, false, 2, "0"},    // primitive
    {"B0 00 05 00", kSeqHeader, 0, false, 2, "0"},    // context class
    {"31 03 02 01 05", kOpenSet, 0, true, 2, "2,3"},
    {"A3 03 02 01 05 05 00", kOpenContext, 0, true, 2, "[3]2,3"},
    {"BF 21 80 05 00 00 00", kOpenContext, 0, true, 3, "[33]3,-1"},
    {"83 01 05 05 00", kOpenContext, 0, false, 2, ""},   // primitive
    {"30 00 05 00", kOpenContext, 0, false, 2, ""},      // universal
    {"02 01 05", kOpenContext, 4, false, kEnd, ""},      // no end test: Pos set to Len
    // Big numbers (an unsigned magnitude).
    {"02 01 00", kBigNum, 0, true, 3, "0"},
    {"02 02 00 80 05 00", kBigNum, 0, true, 4, "80"},
    {"02 01 FF", kBigNum, 0, true, 3, "FF"},
    {"02 09 01 00 00 00 00 00 00 00 00", kBigNum, 0, true, 11, "010000000000000000"},
    {"04 01 05 05 00", kBigNum, 0, false, 3, ""},
    // End-of-contents in an indefinite-length context.
    {"00 00 05 00", kMoreIndefinite, 0, true, 2, "end"},
    {"05 00 00 00", kMoreIndefinite, 0, true, 0, "more"},
    {"00 01 00", kMoreIndefinite, 0, true, 0, "more"},
    {"00", kMoreIndefinite, 0, false, 0, "more"},
};

TEST(DerReader, Vectors) {
  for (const ReaderCase& c : kReaderCases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    const auto len = static_cast<int32_t>(data.size());
    int32_t pos = c.start;
    std::string out;
    const bool result = c.reader.read(data.empty() ? nullptr : data.data(), len, pos, out);
    const std::string where = std::string(c.reader.name) + " of " + c.hex;
    EXPECT_EQ(result, c.result) << where;
    EXPECT_EQ(pos, c.pos == kEnd ? len : c.pos) << where;
    EXPECT_EQ(out, c.output) << where;
  }
}

TEST(DerReader, MoreElementsOnADefiniteContext) {
  // SEQUENCE { INTEGER 1, INTEGER 2 }, then a trailing NULL outside it.
  const std::vector<uint8_t> data = Bytes("30 06 02 01 01 02 01 02 05 00");
  const auto len = static_cast<int32_t>(data.size());
  int32_t pos = 0;
  TDerSequenceContext ctx;
  ASSERT_TRUE(DerOpenSequence(data.data(), len, pos, ctx));
  EXPECT_EQ(ctx.Start, 2);
  EXPECT_EQ(ctx.Len, 6);
  std::vector<int32_t> values;
  bool complete = false;
  while (DerMoreElements(data.data(), len, pos, ctx)) {
    if (!ctx.More) {
      complete = true;
      break;
    }
    int32_t v;
    ASSERT_TRUE(DerReadInteger(data.data(), len, pos, v));
    values.push_back(v);
  }
  EXPECT_TRUE(complete);
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(pos, 8);
  EXPECT_FALSE(DerMoreElements(data.data(), len, pos, ctx));  // More already False

  // A child that ran past its parent's end.
  TDerSequenceContext short_ctx{2, 2, true};
  pos = 5;
  EXPECT_FALSE(DerMoreElements(data.data(), len, pos, short_ctx));
  EXPECT_FALSE(short_ctx.More);
}

// level indefinite-length OCTET STRINGs, each holding the next, around "41".
std::vector<uint8_t> NestedIndefinite(int levels) {
  std::vector<uint8_t> data;
  for (int i = 0; i < levels; ++i) data.insert(data.end(), {0x24, 0x80});
  data.insert(data.end(), {0x04, 0x01, 0x41});
  for (int i = 0; i < levels; ++i) data.insert(data.end(), {0x00, 0x00});
  return data;
}

TEST(DerReader, IndefiniteNestingIsBounded) {
  for (int levels : {1, kDerMaxIndefiniteDepth}) {
    const std::vector<uint8_t> data = NestedIndefinite(levels);
    int32_t pos = 0;
    foundation::TSecureBytes content;
    ASSERT_TRUE(DerReadContent(data.data(), static_cast<int32_t>(data.size()), pos, 4, 0, content)) << levels;
    EXPECT_EQ(Hex(content), "41");
    EXPECT_EQ(pos, static_cast<int32_t>(data.size()));
  }
  // One level more is refused, and so is a crafted input nested far deeper than any
  // stack would take if the reader recursed without a bound.
  for (int levels : {kDerMaxIndefiniteDepth + 1, 1'000'000}) {
    const std::vector<uint8_t> data = NestedIndefinite(levels);
    int32_t pos = 0;
    foundation::TSecureBytes content;
    EXPECT_FALSE(DerReadContent(data.data(), static_cast<int32_t>(data.size()), pos, 4, 0, content)) << levels;
    EXPECT_TRUE(content.empty());
  }
}

TEST(DerReader, JoinsManySegments) {
  // 200,000 one-byte segments join to their bytes in order.
  constexpr int kSegments = 200'000;
  std::vector<uint8_t> data = {0x24, 0x80};
  std::string expected;
  for (int i = 0; i < kSegments; ++i) {
    const auto b = static_cast<uint8_t>(i * 7);
    data.insert(data.end(), {0x04, 0x01, b});
    expected += static_cast<char>(b);
  }
  data.insert(data.end(), {0x00, 0x00});
  int32_t pos = 0;
  foundation::TSecureBytes content;
  ASSERT_TRUE(DerReadContent(data.data(), static_cast<int32_t>(data.size()), pos, 4, 0, content));
  EXPECT_EQ(content.view(), expected);
  EXPECT_EQ(pos, static_cast<int32_t>(data.size()));
}

TEST(DerReader, SequenceOf) {
  using dertest::TTestInteger;
  const struct {
    const char* hex;
    bool result;
    int32_t pos;
    std::vector<int32_t> items;
  } cases[] = {
      {"30 06 02 01 01 02 01 02 05 00", true, 8, {1, 2}},
      {"30 80 02 01 07 00 00 05 00", true, 7, {7}},
      {"30 00 05 00", false, 2, {}},                      // an empty sequence is refused
      {"30 06 02 01 01 04 01 02", false, 8, {1}},        // items read before stay
      {"30 03 02 02 00 01", false, 6, {1}},               // the item overran the sequence
      {"31 03 02 01 01", false, 2, {}},                   // not a SEQUENCE
      {"30 80 02 01 01", false, 5, {1}},                  // no end-of-contents
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    int32_t pos = 0;
    TObjectList list;
    EXPECT_EQ(DerReadSequenceOf(data.data(), static_cast<int32_t>(data.size()), pos, list,
                                &TTestInteger::Create, nullptr),
              c.result)
        << c.hex;
    EXPECT_EQ(pos, c.pos) << c.hex;
    std::vector<int32_t> items;
    for (const auto& item : list) items.push_back(static_cast<TTestInteger&>(*item).Value);
    EXPECT_EQ(items, c.items) << c.hex;
    ClearObjectList(list);
    EXPECT_TRUE(list.empty());
  }

  // Inside a context the caller opened: [1] { INTEGER 3, INTEGER 4 }.
  const std::vector<uint8_t> data = Bytes("A1 06 02 01 03 02 01 04");
  int32_t pos = 0;
  TDerSequenceContext ctx;
  ASSERT_TRUE(DerOpenContextAny(data.data(), 8, pos, ctx));
  TObjectList list;
  EXPECT_TRUE(DerReadSequenceOf(data.data(), 8, pos, list, &TTestInteger::Create, &ctx));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(pos, 8);
}

// An object whose Decode claims success without reading anything.
class TReadsNothing : public TASN1Primitive {
 public:
  static std::unique_ptr<TASN1Primitive> Create() { return std::make_unique<TReadsNothing>(); }
  bool Decode(const uint8_t*, int32_t, int32_t&) override { return true; }
  TDerBlob Encode() const override { return {}; }
};

TEST(DerReader, SequenceOfStopsOnAnItemThatReadsNothing) {
  const std::vector<uint8_t> data = Bytes("30 03 02 01 01");
  int32_t pos = 0;
  TObjectList list;
  EXPECT_FALSE(DerReadSequenceOf(data.data(), 5, pos, list, &TReadsNothing::Create, nullptr));
  EXPECT_TRUE(list.empty());
}

TEST(DerReader, DecodeWholeBlob) {
  dertest::TTestInteger obj;
  EXPECT_TRUE(DecodeWholeBlob(obj, dertest::Blob("02 01 05")));
  EXPECT_EQ(obj.Value, 5);
  EXPECT_FALSE(DecodeWholeBlob(obj, dertest::Blob("02 01 05 00")));  // a trailing byte
  EXPECT_FALSE(DecodeWholeBlob(obj, TDerBlob()));
  // The integer reader alone takes "02 04 05 06" (its length cut to the two bytes
  // left); the whole-blob decode holds the declared length against the data.
  const std::vector<uint8_t> cut = Bytes("02 04 05 06");
  int32_t pos = 0;
  EXPECT_TRUE(obj.Decode(cut.data(), 4, pos));
  EXPECT_EQ(pos, 4);
  EXPECT_FALSE(DecodeWholeBlob(obj, cut.data(), 4));

  TDerBlob blob = dertest::Blob("02 01 06");
  EXPECT_TRUE(DecodeWholeBlobAndFree(obj, std::move(blob)));
  EXPECT_EQ(obj.Value, 6);
  EXPECT_TRUE(blob.Empty());
  TDerBlob bad = dertest::Blob("04 00");
  EXPECT_FALSE(DecodeWholeBlobAndFree(obj, std::move(bad)));
  EXPECT_TRUE(bad.Empty());
}

// The whole-element test looks at the outer header only; the whole-tree test also at
// every element inside; the leading tree is a whole tree of DER or BER at the start,
// whatever follows it (its length, 0 for none).
TEST(DerReader, DerIsWholeElementAndTree) {
  struct Case {
    const char* hex;
    bool element;
    bool tree;
    int32_t leading;
  } const cases[] = {
      {"02 01 05", true, true, 3},
      {"30 00", true, true, 2},
      {"30 03 02 01 05", true, true, 5},
      {"30 82 00 03 02 01 05", true, true, 7},  // a long-form length
      {"30 08 30 03 02 01 05 04 01 41", true, true, 10},
      {"A0 03 04 01 41", true, true, 5},        // context-specific constructed
      {"30 04 02 01 05", false, false, 0},      // declared longer than the data
      {"30 02 02 01 05", false, false, 0},      // the element's content is no whole element
      {"30 03 02 01 05 00 00 00 00", false, false, 5},  // bytes after a whole element
      {"02 01 05 00", false, false, 3},
      {"30", false, false, 0},
      {"30 84 7F FF FF FF", false, false, 0},    // a length the data cannot hold
      {"30 04 04 04 41 42", true, false, 0},     // the inner length runs past its parent
      {"30 08 30 02 02 01 05 04 01 41", true, false, 0},  // a child that overruns a nested parent
      {"30 04 02 01 05 00", true, false, 0},     // a stray byte inside the parent
      {"00 00", true, false, 0},                 // zeros: end-of-contents is no element here
      {"00 00 00 00 00 00", false, false, 0},
      {"30 04 00 00 00 00", true, false, 0},     // ... nor inside a definite length
      {"A0 02 00 00", true, false, 0},
      {"80 00", true, true, 2},                  // tag 0 of another class is an element
      // Indefinite lengths (BER): whole trees for the leading-tree test, never DER.
      {"30 80 02 01 05 00 00", true, false, 7},
      {"30 80 00 00", true, false, 4},
      {"30 80 30 80 00 00 00 00", true, false, 8},
      {"24 80 04 01 41 04 01 42 00 00", true, false, 10},  // a constructed OCTET STRING
      {"30 80 02 01 05 00 00 FF FF", true, false, 7},      // bytes after it
      {"30 09 30 80 02 01 05 00 00 05 00", true, false, 11},  // inside a definite length
      {"30 80 02 01 05", true, false, 0},        // the end-of-contents octets missing
      {"30 80 02 01 05 00", true, false, 0},     // ... or cut
      {"30 80 30 80 00 00", true, false, 0},     // only the inner one closed
      {"30 06 30 80 02 01 05 00", true, false, 0},  // the parent ends before they do
      {"30 80 02 05 01 00 00", true, false, 0},  // a child runs past the data
      {"30 03 30 80 00", true, false, 0},
      {"04 80 00 00", false, false, 0},          // indefinite length on a primitive element
      {"30 80 00 81 00", true, false, 0},        // end-of-contents in another form
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    const auto length = static_cast<int32_t>(data.size());
    EXPECT_EQ(DerIsWholeElement(data.data(), length), c.element) << c.hex;
    EXPECT_EQ(DerIsWholeTree(data.data(), length), c.tree) << c.hex;
    int32_t treeLen = -1;
    EXPECT_EQ(DerLeadingTree(data.data(), length, treeLen),
              c.leading > 0 ? TDerLeadingTree::Whole : TDerLeadingTree::None)
        << c.hex;
    EXPECT_EQ(treeLen, c.leading) << c.hex;
    // A whole tree is its own leading tree, and a cut one leads with none.
    if (c.leading > 0) {
      EXPECT_EQ(DerLeadingTree(data.data(), c.leading - 1, treeLen), TDerLeadingTree::None) << c.hex;
    }
  }
  EXPECT_FALSE(DerIsWholeElement(nullptr, 0));
  EXPECT_FALSE(DerIsWholeTree(nullptr, 0));
  int32_t none = -1;
  EXPECT_EQ(DerLeadingTree(nullptr, 0, none), TDerLeadingTree::None);
  EXPECT_EQ(none, 0);
}

// Nesting as deep as allowed, then one level more, in definite and indefinite lengths:
// the whole-tree test refuses what it cannot judge; the leading-tree test says it
// cannot judge it, unless bytes are seen missing before the limit.
TEST(DerReader, NestingBeyondTheLimitCannotBeJudged) {
  for (const bool indefinite : {false, true}) {
    for (int depth : {kDerMaxStrictDepth, kDerMaxStrictDepth + 1}) {
      SCOPED_TRACE(testing::Message() << (indefinite ? "indefinite " : "definite ") << depth);
      std::vector<uint8_t> nested;
      for (int i = 0; i < depth; ++i) {
        if (indefinite) {
          nested.insert(nested.begin(), {0x30, 0x80});
          nested.insert(nested.end(), {0x00, 0x00});
        } else {
          nested.insert(nested.begin(), static_cast<uint8_t>(nested.size()));
          nested.insert(nested.begin(), 0x30);
        }
      }
      const auto length = static_cast<int32_t>(nested.size());
      const bool judged = depth == kDerMaxStrictDepth;
      EXPECT_EQ(DerIsWholeTree(nested.data(), length), judged && !indefinite);
      int32_t treeLen = -1;
      EXPECT_EQ(DerLeadingTree(nested.data(), length, treeLen),
                judged ? TDerLeadingTree::Whole : TDerLeadingTree::TooDeep);
      EXPECT_EQ(treeLen, judged ? length : 0);
      // The same nest less its last byte: the outer definite length shows the cut at
      // once; the missing end-of-contents octets lie beyond what can be judged.
      EXPECT_EQ(DerLeadingTree(nested.data(), length - 1, treeLen),
                judged || !indefinite ? TDerLeadingTree::None : TDerLeadingTree::TooDeep);
      // Cut short before the limit is reached, it is seen cut.
      EXPECT_EQ(DerLeadingTree(nested.data(), 2 * (kDerMaxStrictDepth - 1), treeLen), TDerLeadingTree::None);
    }
  }
}

int gParseFailures = 0;

TEST(DerReader, ParseFailedIsCalledOnRefusalsOnly) {
  const TParseFailedHook previous = SetParseFailedHook([] { ++gParseFailures; });
  const std::vector<uint8_t> good = Bytes("30 80 24 80 04 01 41 00 00 06 03 55 04 03 00 00");
  int32_t pos = 0;
  TDerSequenceContext ctx;
  foundation::TSecureBytes content;
  TOidArcs arcs{};
  gParseFailures = 0;
  ASSERT_TRUE(DerOpenSequence(good.data(), 16, pos, ctx));
  ASSERT_TRUE(DerMoreElements(good.data(), 16, pos, ctx));
  ASSERT_TRUE(DerReadContent(good.data(), 16, pos, 4, 0, content));
  ASSERT_TRUE(DerMoreElements(good.data(), 16, pos, ctx));
  ASSERT_TRUE(DerReadOidArcs(good.data(), 16, pos, arcs));
  ASSERT_TRUE(DerMoreElements(good.data(), 16, pos, ctx));
  EXPECT_FALSE(ctx.More);
  EXPECT_EQ(gParseFailures, 0);

  const struct {
    const char* hex;
    std::function<bool(const uint8_t*, int32_t, int32_t&)> read;
  } refusals[] = {
      {"06 00", [&](auto d, auto l, auto& p) { return DerReadOidArcs(d, l, p, arcs); }},
      {"02 05 00 80 00 00 00", [](auto d, auto l, auto& p) { int32_t v; return DerReadInteger(d, l, p, v); }},
      {"04 00", [](auto d, auto l, auto& p) { return DerReadNull(d, l, p); }},
      {"17 01 30", [](auto d, auto l, auto& p) {
         FILETIME ft;
         AnsiString text;
         uint32_t tag;
         return DerReadTime(d, l, p, ft, text, tag);
       }},
  };
  for (const auto& c : refusals) {
    const std::vector<uint8_t> bad = Bytes(c.hex);
    gParseFailures = 0;
    pos = 0;
    EXPECT_FALSE(c.read(bad.data(), static_cast<int32_t>(bad.size()), pos)) << c.hex;
    EXPECT_GE(gParseFailures, 1) << c.hex;
  }
  SetParseFailedHook(previous);
}

}  // namespace
