/*
 * Builds DER encodings bottom-up. Every element is allocated once at its final size by NewElement,
 * which writes the identifier byte and a minimal length field and hands back the content slot;
 * DerEncodeTlv and JoinBlobs fill it. The structure writers go through JoinConsumed, so their
 * input blobs are freed after the copy or on an exception. Sizes are summed in 64 bits and checked
 * against 2^31 - 1 before any allocation. Integers, OIDs and time texts are first built in small
 * local buffers or strings and then passed to DerEncodeTlv.
 */
#include "pki/DerWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace pki {

namespace {

// Largest whole element, identifier and length included, so every size fits the int32_t lengths
// the writers take.
constexpr int64_t kMaxBlobLen = std::numeric_limits<int32_t>::max();

void CheckSize(int64_t size) {
  if (size > kMaxBlobLen) throw std::overflow_error("DER element longer than 2^31 - 1 bytes");
}

// Bytes of the length field of a content of n bytes.
int LengthFieldSize(int64_t n) {
  // Short form below 0x80; otherwise one count byte plus 1 to 4 length bytes, e.g. 200 gives 81
  // C8. CheckSize caps sizes at 2^31 - 1, so four length bytes always suffice.
  if (n < 0x80) return 1;
  if (n <= 0xFF) return 2;
  if (n <= 0xFFFF) return 3;
  if (n <= 0xFFFFFF) return 4;
  return 5;
}

// Allocates an element of the given content length once, at its final size, writes the
// identifier and length, and returns where the content goes.
foundation::TSecureBytes NewElement(uint8_t Tag, int64_t contentLen, uint8_t*& content) {
  const int lenSize = LengthFieldSize(contentLen);
  // Checked before allocating, so an oversized element raises without taking memory.
  CheckSize(1 + lenSize + contentLen);
  foundation::TSecureBytes out(static_cast<size_t>(1 + lenSize + contentLen));
  uint8_t* p = out.data();
  *p++ = Tag;
  if (lenSize == 1) {
    *p++ = static_cast<uint8_t>(contentLen);
  } else {
    *p++ = static_cast<uint8_t>(0x80 + lenSize - 1);
    for (int shift = 8 * (lenSize - 2); shift >= 0; shift -= 8)
      *p++ = static_cast<uint8_t>(contentLen >> shift);
  }
  // The caller must fill exactly contentLen bytes from here.
  content = p;
  return out;
}

// The non-empty blobs one after the other, under identifier Tag when Tag >= 0 (then an
// element even when nothing is inside), else bare (then empty when nothing is inside).
TDerBlob JoinBlobs(int Tag, std::span<const TDerBlob> Items) {
  // Checked after each item, so the running sum never runs far past the cap; NewElement checks the
  // header on top.
  int64_t contentLen = 0;
  for (const TDerBlob& item : Items) {
    contentLen += item.Len();
    CheckSize(contentLen);
  }
  foundation::TSecureBytes out;
  uint8_t* p = nullptr;
  if (Tag >= 0) {
    out = NewElement(static_cast<uint8_t>(Tag), contentLen, p);
  } else {
    // Bare with nothing inside gives an empty blob rather than a zero-length buffer.
    if (contentLen == 0) return {};
    out.resize(static_cast<size_t>(contentLen));
    p = out.data();
  }
  for (const TDerBlob& item : Items) {
    // Empty items add nothing, which drops OPTIONAL elements that were not written.
    if (item.Len() <= 0) continue;
    std::memcpy(p, item.Data(), item.Len());
    p += item.Len();
  }
  return TDerBlob(std::move(out));
}

// Consumes the items whatever happens to the writer that got them.
TDerBlob JoinConsumed(uint8_t Tag, std::span<TDerBlob> Items) {
  // The guard's destructor runs after JoinBlobs has copied the items or has thrown, so the items
  // are freed in both cases.
  struct Consume {
    std::span<TDerBlob> items;
    ~Consume() {
      for (TDerBlob& item : items) FreeDerBlob(item);
    }
  } consume{Items};
  return JoinBlobs(Tag, Items);
}

// Minimal two's complement of v, big-endian: k bytes while ~v or v stays below 2^(8k-1).
TDerBlob EncodeSigned(uint8_t Tag, int64_t v) {
  // v needs k bytes when w is below 2^(8k-1). Example: 128 gives w 128, so k becomes 2 and the
  // content is 00 80; -129 gives w 128 and FF 7F; -128 gives w 127 and the single byte 80.
  const uint64_t w = v >= 0 ? static_cast<uint64_t>(v) : ~static_cast<uint64_t>(v);
  int k = 1;
  while (k < 8 && w >= (1ULL << (8 * k - 1))) ++k;
  uint8_t content[8];
  // The low k bytes of v, most significant first; k stops at 8, which holds any int64_t.
  for (int i = 0; i < k; ++i) content[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * (k - 1 - i)));
  return DerEncodeTlv(Tag, content, k);
}

// Appends a subidentifier in base 128, most significant group first.
bool PutBase128(uint8_t* buf, int cap, int& len, uint64_t v) {
  // Zero still takes one group. Example: 840 is 6 * 128 + 72, so two groups, 86 48.
  int groups = 1;
  for (uint64_t rest = v >> 7; rest != 0; rest >>= 7) ++groups;
  // Refused before anything is written, so buf stays as it was.
  if (len + groups > cap) return false;
  for (int g = groups - 1; g >= 0; --g)
    buf[len++] = static_cast<uint8_t>(((v >> (7 * g)) & 0x7F) | (g > 0 ? 0x80 : 0));
  return true;
}

// Decimal digits of value, padded on the left with "0" to width.
void PutDecimal(AnsiString& text, unsigned value, int width) {
  std::string digits = std::to_string(value);
  // Only pads; a value with more digits than width is written in full.
  if (static_cast<int>(digits.size()) < width) text.append(width - digits.size(), '0');
  text += digits;
}

}  // namespace

TDerBlob DerEncodeTlv(uint8_t Tag, const uint8_t* Data, int32_t Len) {
  if (Len < 0 || (Data == nullptr && Len > 0)) return {};
  uint8_t* content;
  foundation::TSecureBytes out = NewElement(Tag, Len, content);
  if (Len > 0) std::memcpy(content, Data, Len);
  return TDerBlob(std::move(out));
}

TDerBlob DerEncodeSequence(std::span<TDerBlob> Items) { return JoinConsumed(0x30, Items); }

TDerBlob DerEncodeSet(std::span<TDerBlob> Items) { return JoinConsumed(0x31, Items); }

TDerBlob DerEncodeExplicit(uint8_t TagNumber, TDerBlob Inner) {
  return JoinConsumed(static_cast<uint8_t>(0xA0 + TagNumber), std::span<TDerBlob>(&Inner, 1));
}

TDerBlob DerEncodeImplicit(uint8_t TagNumber, TDerBlob Inner) {
  // An empty Inner gives a primitive 80+n 00.
  if (Inner.Empty()) {
    const uint8_t empty[2] = {static_cast<uint8_t>(0x80 + TagNumber), 0x00};
    return DerBlobFromBytes(empty, 2);
  }
  const uint8_t identifier = Inner.Data()[0];
  if ((identifier & 0xC0) == kDerClassContext) {
    // An implicit tag on an element that carries a context tag already behaves as an
    // explicit one.
    TDerBlob wrapped = DerEncodeSequence(std::move(Inner));
    wrapped.Data()[0] = static_cast<uint8_t>(0xA0 + TagNumber);
    return wrapped;
  }
  // Only the identifier byte changes; the constructed bit of the inner element is kept.
  Inner.Data()[0] = static_cast<uint8_t>(0x80 + TagNumber + (identifier & kDerConstructed));
  return Inner;
}

TDerBlob DerEncodeBoolean(bool Value) {
  const uint8_t content = Value ? 0xFF : 0x00;
  return DerEncodeTlv(0x01, &content, 1);
}

TDerBlob DerEncodeInteger(int32_t Value) { return EncodeSigned(0x02, Value); }

TDerBlob DerEncodeIntegerTagged(uint8_t Tag, int32_t Value) { return EncodeSigned(Tag, Value); }

TDerBlob DerEncodeEnumerated(int32_t Value) { return EncodeSigned(0x0A, Value); }

TDerBlob DerEncodeInteger64(int64_t Value) { return EncodeSigned(0x02, Value); }

TDerBlob DerEncodeInt64Tagged(uint8_t Tag, int64_t Value) { return EncodeSigned(Tag, Value); }

TDerBlob DerEncodeBigNum(const BIGNUM* N) {
  if (N == nullptr) return {};
  const int n = BN_num_bytes(N);
  // Zero is written by hand as 02 01 00, because BN_num_bytes gives 0 for it.
  if (n == 0) {
    const uint8_t zero = 0;
    return DerEncodeTlv(0x02, &zero, 1);
  }
  foundation::TSecureBytes magnitude(static_cast<size_t>(n) + 1);  // a leading 00 first
  if (BN_bn2bin(N, magnitude.data() + 1) != n) return {};
  // The 00 in byte 0 is kept only when the magnitude's top bit is set, so the INTEGER reads as
  // non-negative: 0x80 gives 02 02 00 80.
  const bool lead = (magnitude[1] & 0x80) != 0;
  return DerEncodeTlv(0x02, magnitude.data() + (lead ? 0 : 1), lead ? n + 1 : n);
}

TDerBlob DerEncodeNull() { return DerEncodeTlv(0x05, nullptr, 0); }

TDerBlob DerEncodeOctetString(const uint8_t* Data, int32_t Len) {
  return DerEncodeTlv(0x04, Data, Len < 0 ? 0 : Len);
}

TDerBlob DerEncodeBitString(const TDerBitString& Bits) {
  const size_t n = Bits.Data.size();
  // Checked before the cast to int32_t, so an oversized bit string raises instead of wrapping.
  CheckSize(static_cast<int64_t>(n) + 1);
  foundation::TSecureBytes content(n + 1);
  content[0] = Bits.UnusedBits;
  if (n > 0) std::memcpy(content.data() + 1, Bits.Data.data(), n);
  return DerEncodeTlv(0x03, content.data(), static_cast<int32_t>(n + 1));
}

TDerBlob DerEncodeString(std::string_view Text, uint8_t Tag) {
  CheckSize(static_cast<int64_t>(Text.size()));
  return DerEncodeTlv(Tag, reinterpret_cast<const uint8_t*>(Text.data()), static_cast<int32_t>(Text.size()));
}

TDerBlob DerEncodeTextTlv(uint8_t Tag, std::string_view Text) { return DerEncodeString(Text, Tag); }

bool DerEncodeOidArcs(const TOidArcs& Arcs, TDerBlob& Out) {
  constexpr int kContentMax = 81;
  Out = TDerBlob();
  // Arcs[0] holds the count; the arcs sit at 1 to count.
  const uint32_t count = Arcs[0];
  if (count < 2 || count > kOidArcsMax) return false;
  const uint32_t first = Arcs[1];
  const uint32_t second = Arcs[2];
  // Only these pairs read back as the same two arcs.
  if (first > 2 || (first < 2 && second >= 40)) return false;
  // 64 bits, as 80 plus a 32-bit arc can pass 2^32. Example: 2.999 gives 1079, written as 88 37.
  const uint64_t combined = 40ULL * first + second;
  uint8_t content[kContentMax];
  int len = 0;
  if (!PutBase128(content, kContentMax, len, combined)) return false;
  for (uint32_t i = 3; i <= count; ++i)
    if (!PutBase128(content, kContentMax, len, Arcs[i])) return false;
  Out = DerEncodeTlv(0x06, content, len);
  return true;
}

bool FileTimeToDerTime(FILETIME FileTime, AnsiString& Text, int32_t& Tag) {
  SYSTEMTIME t;
  // Outputs stay untouched on this refusal.
  if (!FileTimeToSystemTime(FileTime, t) || t.wYear > 9999) return false;
  AnsiString text;
  // The same window the reader maps YY into, so a written UTCTime reads back to the same year.
  const bool utc = t.wYear >= 1950 && t.wYear <= 2049;
  if (utc) PutDecimal(text, t.wYear % 100, 2);
  else PutDecimal(text, t.wYear, 4);
  // Each field is two digits, so month 3 becomes 03; wMilliseconds is never written.
  for (unsigned field : {t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}) PutDecimal(text, field, 2);
  text += 'Z';
  Text = std::move(text);
  Tag = utc ? 23 : 24;
  return true;
}

AnsiString OidArcsToText(const TOidArcs& Arcs) {
  AnsiString text;
  // Clamped to kOidArcsMax so a wrong count cannot index past the array; count 0 gives an empty
  // text.
  const uint32_t count = std::min(Arcs[0], kOidArcsMax);
  for (uint32_t i = 1; i <= count; ++i) {
    if (i > 1) text += '.';
    text += std::to_string(Arcs[i]);
  }
  return text;
}

// Tag -1 selects the bare join, and JoinBlobs does not free the items, so the list keeps its
// blobs.
TDerBlob DerConcatBlobList(const TDerBlobList& List) { return JoinBlobs(-1, List); }

TDerBlob DerEncodeSequenceOfBlobs(const TDerBlobList& List) { return JoinBlobs(0x30, List); }

TDerBlob DerEncodeSetOfBlobs(const TDerBlobList& List) { return JoinBlobs(0x31, List); }

namespace {

TDerBlobList EncodeAll(const TObjectList& Objects) {
  TDerBlobList encodings;
  encodings.reserve(Objects.size());
  for (const auto& object : Objects)
    if (object) encodings.push_back(object->Encode());
  return encodings;
}

}  // namespace

TDerBlob DerConcatEncodings(const TObjectList& Objects) { return JoinBlobs(-1, EncodeAll(Objects)); }

TDerBlob DerEncodeSequenceOfObjects(const TObjectList& Objects) {
  return JoinBlobs(0x30, EncodeAll(Objects));
}

}  // namespace pki
