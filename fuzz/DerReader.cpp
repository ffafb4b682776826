// Fuzz target of the DER reader. It walks the input as a tree of elements, as a
// decoder would, tries every reader on every element, and checks what must hold for
// any input: positions stay inside the data and move forward, outputs are never
// larger than the data, and what was read writes and reads back to the same value.
// OIDs are also looked up in the OID table, and every element is read as an
// AlgorithmIdentifier through the class registry. The whole-tree tests must agree with
// each other.
#include "pki/Algorithm.h"
#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>

namespace {

using namespace pki;

constexpr int kWalkDepth = 64;  // the walker's own bound on nesting

void Check(bool condition) {
  if (!condition) std::abort();
}

// A reader left Pos inside [start, Len].
void CheckPos(int32_t pos, int32_t start, int32_t len) { Check(pos >= start && pos <= len); }

class TInteger : public TASN1Primitive {
 public:
  static std::unique_ptr<TASN1Primitive> Create() { return std::make_unique<TInteger>(); }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    return DerReadInteger64(Data, Len, Pos, Value);
  }
  TDerBlob Encode() const override { return DerEncodeInteger64(Value); }
  int64_t Value = 0;
};

void TryIntegers(const uint8_t* data, int32_t len, int32_t start) {
  int32_t pos = start;
  int64_t v64 = 0;
  if (DerReadInteger64(data, len, pos, v64)) {
    const TDerBlob again = DerEncodeInteger64(v64);
    int32_t p = 0;
    int64_t back = 0;
    Check(DerReadInteger64(again.Data(), again.Len(), p, back) && back == v64 && p == again.Len());
  }
  CheckPos(pos, start, len);
  for (uint32_t tag : {2u, 10u}) {
    pos = start;
    int32_t v32 = 0;
    if (DerReadIntegerTagged(data, len, pos, tag, v32)) {
      const TDerBlob again = DerEncodeIntegerTagged(static_cast<uint8_t>(tag), v32);
      int32_t p = 0;
      int32_t back = 0;
      Check(DerReadIntegerTagged(again.Data(), again.Len(), p, tag, back) && back == v32);
    }
    CheckPos(pos, start, len);
  }
  pos = start;
  bool b;
  DerReadBoolean(data, len, pos, b);
  CheckPos(pos, start, len);
  pos = start;
  DerReadNull(data, len, pos);
  CheckPos(pos, start, len);
}

void TryStrings(const uint8_t* data, int32_t len, int32_t start, int32_t cls, uint32_t tag) {
  int32_t pos = start;
  TDerBitString bits;
  if (DerReadBitString(data, len, pos, bits)) Check(bits.Data.size() < static_cast<size_t>(len));
  CheckPos(pos, start, len);

  pos = start;
  foundation::TSecureBytes content;
  if (DerReadContent(data, len, pos, tag, cls, content)) Check(content.size() <= static_cast<size_t>(len));
  CheckPos(pos, start, len);

  pos = start;
  AnsiString text;
  uint32_t textTag;
  if (DerReadAnyString(data, len, pos, text, textTag)) Check(text.size() <= static_cast<size_t>(len));
  CheckPos(pos, start, len);

  pos = start;
  TBigNum n = DerReadBigNum(data, len, pos);
  if (n) Check(BN_num_bytes(n.get()) <= len);
  CheckPos(pos, start, len);
}

void TryOid(const uint8_t* data, int32_t len, int32_t start) {
  int32_t pos = start;
  TOidArcs arcs{};
  if (DerReadOidArcs(data, len, pos, arcs)) {
    Check(arcs[0] >= 2 && arcs[0] <= 20);
    TDerBlob again;
    if (DerEncodeOidArcs(arcs, again)) {
      int32_t p = 0;
      TOidArcs back{};
      Check(DerReadOidArcs(again.Data(), again.Len(), p, back) && back == arcs);
    } else {
      // Only a content that passes 81 bytes even in its shortest form is refused.
      Check(pos - start > 83);
    }
  }
  CheckPos(pos, start, len);

  pos = start;
  uint16_t index = 0;
  if (DerReadOidIndex(data, len, pos, index) && index != OidUnknown) {
    const std::span<const uint32_t> entry = OidTableEntry(index);
    Check(entry.size() == arcs[0] && std::equal(entry.begin(), entry.end(), arcs.begin() + 1));
  }
  CheckPos(pos, start, len);
}

// An AlgorithmIdentifier read through the registry writes back to an identifier that
// reads as the same algorithm.
void TryAlgorithmIdentifier(const uint8_t* data, int32_t len, int32_t start) {
  int32_t pos = start;
  const std::unique_ptr<TsmAlgorithm> algorithm = ReadAlgorithmIdentifier(data, len, pos);
  CheckPos(pos, start, len);
  if (algorithm == nullptr) return;
  const TDerBlob again = EncodeAlgorithmIdentifier(*algorithm);
  int32_t p = 0;
  const std::unique_ptr<TsmAlgorithm> back = ReadAlgorithmIdentifier(again.Data(), again.Len(), p);
  Check(back != nullptr && &back->ClassType() == &algorithm->ClassType() &&
        SameDerBlob(EncodeAlgorithmIdentifier(*back), again));
}

// A ContentInfo of any registered content type: what reads writes a ContentInfo that
// reads again, and opening it never goes wrong.
void TryContentInfo(const uint8_t* data, int32_t len, int32_t start) {
  int32_t pos = start;
  const std::unique_ptr<TctPrimitive> content = ReadContentInfo(data, len, pos);
  CheckPos(pos, start, len);
  if (content == nullptr) return;
  const TDerBlob again = EncodeContentInfo(*content);
  int32_t p = 0;
  const std::unique_ptr<TctPrimitive> back = ReadContentInfo(again.Data(), again.Len(), p);
  Check(back != nullptr && &back->ClassType() == &content->ClassType() &&
        SameDerBlob(EncodeContentInfo(*back), again));
  if (content->Kind() != ckEncryptedData) content->Open();
}

void TryTime(const uint8_t* data, int32_t len, int32_t start) {
  int32_t pos = start;
  FILETIME ft = 0;
  AnsiString text;
  uint32_t tag = 0;
  if (DerReadTime(data, len, pos, ft, text, tag)) {
    AnsiString again;
    int32_t againTag = 0;
    Check(FileTimeToDerTime(ft, again, againTag));
    if (tag == 23) Check(again == text && againTag == 23);
    FILETIME back = 0;
    Check(DerTimeTextToFileTime(again, back, againTag == 24) && back == ft);
  }
  CheckPos(pos, start, len);
}

bool ReadElements(const uint8_t* data, int32_t len, int32_t& pos, TDerSequenceContext* ctx, int depth);

// Tries every reader on the element at pos, then steps over it (into it, when it is a
// structure the walker opens). False when the walk cannot go on.
bool ReadElement(const uint8_t* data, int32_t len, int32_t& pos, int depth) {
  const int32_t start = pos;
  int32_t cls;
  uint32_t tag;
  uint8_t constructed;
  if (!DerPeekHeader(data, len, pos, cls, tag, constructed)) {
    int32_t v;
    Check(!DerReadInteger(data, len, pos, v) && pos == len);
    return false;
  }
  TryIntegers(data, len, start);
  TryStrings(data, len, start, cls, tag);
  TryOid(data, len, start);
  TryTime(data, len, start);
  TryAlgorithmIdentifier(data, len, start);
  TryContentInfo(data, len, start);

  TDerSequenceContext ctx;
  bool opened = false;
  if (constructed && depth < kWalkDepth) {
    if (cls == kDerClassContext) opened = DerOpenContextAny(data, len, pos, ctx);
    else if (cls == kDerClassUniversal && tag == 16) opened = DerOpenSequence(data, len, pos, ctx);
    else if (cls == kDerClassUniversal && tag == 17) opened = DerOpenSet(data, len, pos, ctx);
  }
  bool ok;
  if (opened) {
    ok = ReadElements(data, len, pos, &ctx, depth + 1);
  } else {
    foundation::TSecureBytes content;
    ok = DerReadContent(data, len, pos, tag, cls, content);
  }
  CheckPos(pos, start, len);
  return ok && pos > start;
}

bool ReadElements(const uint8_t* data, int32_t len, int32_t& pos, TDerSequenceContext* ctx, int depth) {
  for (;;) {
    if (ctx != nullptr) {
      const int32_t before = pos;
      if (!DerMoreElements(data, len, pos, *ctx)) return false;
      CheckPos(pos, before, len);
      if (!ctx->More) return true;
    } else if (pos >= len) {
      return true;
    }
    if (!ReadElement(data, len, pos, depth)) return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const auto len = static_cast<int32_t>(size);

  int32_t pos = 0;
  ReadElements(data, len, pos, nullptr, 0);

  pos = 0;
  TObjectList items;
  if (DerReadSequenceOf(data, len, pos, items, &TInteger::Create, nullptr)) Check(!items.empty());
  CheckPos(pos, 0, len);

  TInteger one;
  DecodeWholeBlob(one, DerBlobFromBytes(data, len));

  // The whole tree the input begins with is a whole tree of its own, inside the data,
  // and none without its last byte: no tree is whole with bytes missing. Every whole
  // DER tree is one, as long as the input.
  int32_t treeLen = -1;
  const TDerLeadingTree tree = DerLeadingTree(data, len, treeLen);
  if (tree == TDerLeadingTree::Whole) {
    Check(treeLen > 0 && treeLen <= len);
    int32_t again = -1;
    Check(DerLeadingTree(data, treeLen, again) == TDerLeadingTree::Whole && again == treeLen);
    Check(DerLeadingTree(data, treeLen - 1, again) == TDerLeadingTree::None && again == 0);
  } else {
    Check(treeLen == 0);
  }
  if (DerIsWholeTree(data, len)) Check(tree == TDerLeadingTree::Whole && treeLen == len);
  return 0;
}
