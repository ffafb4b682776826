// The DER reader against OpenSSL's generic decoder (d2i_ASN1_SEQUENCE_ANY) on the same
// bytes: a long SEQUENCE of mixed primitives, and a nested indefinite-length OCTET
// STRING. Each runs at three sizes so that the growth with the input shows.
#include "bench/BenchMain.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"

#include <benchmark/benchmark.h>
#include <openssl/asn1.h>

#include <vector>

namespace {

using namespace pki;

// A SEQUENCE of count elements: INTEGER, OBJECT IDENTIFIER, OCTET STRING, UTF8String,
// BOOLEAN, NULL, UTCTime, BIT STRING and SEQUENCE { INTEGER, OCTET STRING } in turn.
TDerBlob MixedSequence(int count) {
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const TOidArcs oid{7, 1, 2, 840, 113549, 1, 12, 1};
  TDerBitString bits;
  bits.Data.append(bytes, 8);
  TDerBlobList items;
  items.reserve(count);
  for (int i = 0; i < count; ++i) {
    switch (i % 9) {
      case 0: items.push_back(DerEncodeInteger64(int64_t{i} * 1'000'003)); break;
      case 1: {
        TDerBlob out;
        DerEncodeOidArcs(oid, out);
        items.push_back(std::move(out));
        break;
      }
      case 2: items.push_back(DerEncodeOctetString(bytes, 16)); break;
      case 3: items.push_back(DerEncodeString("a UTF-8 string", 12)); break;
      case 4: items.push_back(DerEncodeBoolean(i % 2 == 0)); break;
      case 5: items.push_back(DerEncodeNull()); break;
      case 6: items.push_back(DerEncodeTextTlv(23, "240601123456Z")); break;
      case 7: items.push_back(DerEncodeBitString(bits)); break;
      default: items.push_back(DerEncodeSequence(DerEncodeInteger(i), DerEncodeOctetString(bytes, 8))); break;
    }
  }
  return DerEncodeSequenceOfBlobs(items);
}

// An indefinite-length OCTET STRING nested depth levels deep (the outermost counted),
// each level holding its share of the segments of 16 bytes and then the next level;
// the whole inside an indefinite-length SEQUENCE.
std::vector<uint8_t> DeepIndefinite(int segments, int depth) {
  std::vector<uint8_t> out = {0x30, 0x80};
  for (int level = 0; level < depth; ++level) {
    out.insert(out.end(), {0x24, 0x80});
    const int here = segments / depth + (level < segments % depth ? 1 : 0);
    for (int s = 0; s < here; ++s) {
      out.insert(out.end(), {0x04, 0x10});
      for (int b = 0; b < 16; ++b) out.push_back(static_cast<uint8_t>(s + b));
    }
  }
  for (int level = 0; level <= depth; ++level) out.insert(out.end(), {0x00, 0x00});
  return out;
}

// Reads one element the way a decoder does: by its tag, with the reader for that type.
bool ReadElement(const uint8_t* data, int32_t len, int32_t& pos, int64_t& sum);

bool ReadElements(const uint8_t* data, int32_t len, int32_t& pos, TDerSequenceContext& ctx, int64_t& sum) {
  while (DerMoreElements(data, len, pos, ctx)) {
    if (!ctx.More) return true;
    if (!ReadElement(data, len, pos, sum)) return false;
  }
  return false;
}

bool ReadElement(const uint8_t* data, int32_t len, int32_t& pos, int64_t& sum) {
  int32_t cls;
  uint32_t tag;
  uint8_t constructed;
  if (!DerPeekHeader(data, len, pos, cls, tag, constructed)) return false;
  switch (tag) {
    case 1: {
      bool b;
      if (!DerReadBoolean(data, len, pos, b)) return false;
      sum += b;
      return true;
    }
    case 2: {
      int64_t v;
      if (!DerReadInteger64(data, len, pos, v)) return false;
      sum += v;
      return true;
    }
    case 3: {
      TDerBitString bits;
      if (!DerReadBitString(data, len, pos, bits)) return false;
      sum += static_cast<int64_t>(bits.Data.size());
      return true;
    }
    case 5: return DerReadNull(data, len, pos);
    case 6: {
      TOidArcs arcs{};
      if (!DerReadOidArcs(data, len, pos, arcs)) return false;
      sum += arcs[0];
      return true;
    }
    case 12: {
      AnsiString text;
      uint32_t textTag;
      if (!DerReadAnyString(data, len, pos, text, textTag)) return false;
      sum += static_cast<int64_t>(text.size());
      return true;
    }
    case 16: {
      TDerSequenceContext inner;
      return DerOpenSequence(data, len, pos, inner) && ReadElements(data, len, pos, inner, sum);
    }
    case 23: {
      FILETIME ft;
      AnsiString text;
      uint32_t timeTag;
      if (!DerReadTime(data, len, pos, ft, text, timeTag)) return false;
      sum += static_cast<int64_t>(ft & 0xFF);
      return true;
    }
    default: {
      foundation::TSecureBytes content;
      if (!DerReadContent(data, len, pos, tag, cls, content)) return false;
      sum += static_cast<int64_t>(content.size());
      return true;
    }
  }
}

void ReadOurs(benchmark::State& state, const uint8_t* data, int32_t len) {
  for (auto _ : state) {
    int32_t pos = 0;
    int64_t sum = 0;
    TDerSequenceContext ctx;
    if (!DerOpenSequence(data, len, pos, ctx) || !ReadElements(data, len, pos, ctx, sum) || pos != len) {
      state.SkipWithError("our reader refused the input");
      return;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * len);
  state.SetComplexityN(state.range(0));
}

void ReadOpenSsl(benchmark::State& state, const uint8_t* data, int32_t len) {
  for (auto _ : state) {
    const unsigned char* p = data;
    ASN1_SEQUENCE_ANY* any = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, len);
    if (any == nullptr || p != data + len) {
      state.SkipWithError("OpenSSL refused the input");
      return;
    }
    benchmark::DoNotOptimize(any);
    sk_ASN1_TYPE_pop_free(any, ASN1_TYPE_free);
  }
  state.SetBytesProcessed(state.iterations() * len);
  state.SetComplexityN(state.range(0));
}

void BM_Mixed_Ours(benchmark::State& state) {
  const TDerBlob input = MixedSequence(static_cast<int>(state.range(0)));
  ReadOurs(state, input.Data(), input.Len());
}

void BM_Mixed_OpenSsl(benchmark::State& state) {
  const TDerBlob input = MixedSequence(static_cast<int>(state.range(0)));
  ReadOpenSsl(state, input.Data(), input.Len());
}

// OpenSSL's decoder takes constructed strings nested at most five levels below the
// outermost; the side-by-side runs use six levels, ours alone also its own bound.
constexpr int kOpenSslStringDepth = 6;

void BM_DeepIndefinite_Ours(benchmark::State& state) {
  const std::vector<uint8_t> input = DeepIndefinite(static_cast<int>(state.range(0)), kOpenSslStringDepth);
  ReadOurs(state, input.data(), static_cast<int32_t>(input.size()));
}

void BM_DeepIndefinite_OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t> input = DeepIndefinite(static_cast<int>(state.range(0)), kOpenSslStringDepth);
  ReadOpenSsl(state, input.data(), static_cast<int32_t>(input.size()));
}

void BM_DeepIndefinite_OursAtBound(benchmark::State& state) {
  const std::vector<uint8_t> input = DeepIndefinite(static_cast<int>(state.range(0)), kDerMaxIndefiniteDepth);
  ReadOurs(state, input.data(), static_cast<int32_t>(input.size()));
}

#define SIZES RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Mixed_Ours)->SIZES;
BENCHMARK(BM_Mixed_OpenSsl)->SIZES;
BENCHMARK(BM_DeepIndefinite_Ours)->SIZES;
BENCHMARK(BM_DeepIndefinite_OpenSsl)->SIZES;
BENCHMARK(BM_DeepIndefinite_OursAtBound)->SIZES;

}  // namespace

int main(int argc, char** argv) { return bench::BenchmarkMain(argc, argv); }
