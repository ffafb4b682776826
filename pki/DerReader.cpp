/*
 * Reads DER, and some BER, from a byte buffer through a position Pos that each reader moves past
 * what it consumed; DerReadHeader is the one parser of identifier and length bytes. Refusals go
 * through Refuse, which calls the hook set by SetParseFailedHook before returning false.
 * Constructed elements are walked by opening them into a TDerSequenceContext and calling
 * DerMoreElements before each child until it clears More, following indefinite lengths to their
 * end-of-contents octets. AppendContent and JoinSegments join indefinite-length string segments up
 * to kDerMaxIndefiniteDepth. DerIsWholeElement, DerIsWholeTree and DerLeadingTree check a whole
 * buffer's shape before or instead of decoding.
 */
#include "pki/DerReader.h"

#include "pki/DerWriter.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace pki {

namespace {

// Process-wide and atomic, so one thread can swap the hook while others fail reads; only the
// pointer itself is exchanged.
std::atomic<TParseFailedHook> gParseFailedHook{nullptr};

// Refusals reach the hook at each level that calls Refuse, so one bad element can call it more
// than once, for example inside an item's Decode and again in DerReadSequenceOf.
bool Refuse() {
  ParseFailed();
  return false;
}

// One element as the element readers see it.
struct TElement {
  int32_t Class = 0;
  uint32_t Tag = 0;
  int32_t Declared = 0;  // length as written; -1 for indefinite
  // For a header declaring 10 content bytes with 4 left, Declared is 10 and Length 4; readers stay
  // inside the buffer with Length and spot truncation by comparing it with Declared.
  int32_t Length = 0;    // cut to the bytes left; -1 for indefinite
  uint8_t Constructed = 0;
  // Identifier and length bytes together; DerReadNull needs exactly 2.
  int32_t HeaderLen = 0;
  bool Indefinite() const { return Length < 0; }
};

// The start shared by the element readers: False with Pos unchanged at or past the end
// (when TestEnd), False with Pos at Len without a header; else Pos past the header and
// the content length cut to the bytes left.
bool EnterElement(const uint8_t* Data, int32_t Len, int32_t& Pos, TElement& E, bool TestEnd = true) {
  // With TestEnd false an exhausted buffer falls through to DerReadHeader, which fails, so Pos
  // ends at Len rather than where it was.
  if (TestEnd && Pos >= Len) return false;
  E.HeaderLen = DerReadHeader(Data, Len, Pos, E.Class, E.Tag, E.Declared, E.Constructed);
  if (E.HeaderLen < 1) {
    // Moving Pos to Len makes later reads of the same buffer stop at once instead of retrying the
    // bad header.
    Pos = Len;
    return false;
  }
  Pos += E.HeaderLen;
  // min keeps -1 for an indefinite length, as it is below any count of bytes left.
  E.Length = std::min(E.Declared, Len - Pos);
  return true;
}

// The integer readers: 1 to MaxBytes content bytes, sign-extended. Once the content
// was read, Value is written and Read set, also when the tag number differs.
bool ReadSigned(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int MaxBytes, int64_t& Value,
                bool& Read) {
  Read = false;
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return Refuse();
  // Also refuses an indefinite length (-1) and a zero-length integer; Pos jumps to Len, ending
  // reads of this buffer.
  if (e.Length < 1 || e.Length > MaxBytes) {
    Pos = Len;
    return Refuse();
  }
  // Sign extension from the first byte: content FF 7F starts from all ones and gives -129, while
  // 00 80 gives 128.
  uint64_t v = (Data[Pos] & 0x80) ? ~0ULL : 0;
  for (int32_t i = 0; i < e.Length; ++i) v = (v << 8) | Data[Pos + i];
  Pos += e.Length;
  Value = static_cast<int64_t>(v);
  Read = true;
  // The tag number is checked last, so on a mismatch Pos is already past the element and Value
  // holds its content; the class is not compared.
  return e.Tag == Tag ? true : Refuse();
}

// A reader of up to 4 content bytes into a narrower type (int32_t, or bool: non-zero).
template <class T>
bool ReadNarrow(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, T& Value) {
  int64_t v;
  bool read;
  const bool ok = ReadSigned(Data, Len, Pos, Tag, 4, v, read);
  // With at most 4 bytes the cast to int32_t is exact, and for bool any non-zero content becomes
  // true.
  if (read) Value = static_cast<T>(v);
  return ok;
}

bool ReadConstructedHeader(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t& Length) {
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return Refuse();
  Length = e.Length;
  // Length is -1 for an indefinite sequence or set, which DerOpenSequence and DerOpenSet pass on
  // so DerMoreElements ends at end-of-contents.
  return e.Class == kDerClassUniversal && e.Constructed && e.Tag == Tag ? true : Refuse();
}

bool AppendContent(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t Class,
                   foundation::TSecureBytes& Out, int Depth);

// Joins the segments of an indefinite-length element whose content starts at Pos, up to
// and past its end-of-contents octets. Every segment is appended to the one output
// buffer, so joining is linear in the input however the segments nest.
bool JoinSegments(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t Class,
                  foundation::TSecureBytes& Out, int Depth) {
  // A Len of -1 makes DerMoreElements look for end-of-contents octets instead of counting bytes.
  TDerSequenceContext ctx{Pos, -1, true};
  while (DerMoreElements(Data, Len, Pos, ctx)) {
    // More clears only once DerMoreElements has stepped over the end-of-contents octets, so Pos is
    // already past the whole element.
    if (!ctx.More) return true;
    if (!AppendContent(Data, Len, Pos, Tag, Class, Out, Depth)) return false;
  }
  // DerMoreElements failed: a header did not read before the end-of-contents octets.
  return false;
}

// Reads one element of the given class and tag number and appends its content to Out;
// Depth counts the indefinite-length levels around it.
bool AppendContent(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t Class,
                   foundation::TSecureBytes& Out, int Depth) {
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return false;
  // Segments must carry the outer element's class and tag number; the constructed bit is not
  // compared.
  const bool match = e.Class == Class && e.Tag == Tag;
  if (!e.Indefinite()) {
    // A definite element that does not match is still skipped, so Pos moves past it even when this
    // returns false.
    if (match) Out.append(Data + Pos, static_cast<size_t>(e.Length));
    Pos += e.Length;
    return match;
  }
  // Each indefinite level recurses through JoinSegments, so the depth bound keeps nesting from
  // growing the stack without limit.
  if (!match || Depth >= kDerMaxIndefiniteDepth) return false;
  return JoinSegments(Data, Len, Pos, Tag, Class, Out, Depth + 1);
}

// One arc of an OID in base 128: at most five bytes, every byte but the last with the
// bit 0x80; False when it runs past the content or takes more bytes.
bool ReadBase128(const uint8_t* content, int32_t n, int32_t& i, uint64_t& v) {
  v = 0;
  // Five bytes give at most 35 bits, so v never overflows and callers compare it with the 32-bit
  // maximum; 86 48 reads as 6 x 128 + 72 = 840.
  for (int bytes = 0; bytes < 5; ++bytes) {
    if (i >= n) return false;
    const uint8_t b = content[i++];
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

bool ParseArcs(const uint8_t* content, int32_t n, uint32_t capacity, TOidArcs& Arcs) {
  constexpr uint64_t kArcMax = std::numeric_limits<uint32_t>::max();
  int32_t i = 0;
  uint64_t v;
  // The first subidentifier always yields two arcs, so a capacity under 2 cannot hold it.
  if (!ReadBase128(content, n, i, v) || capacity < 2) return false;
  // The first subidentifier is 40 x first + second, with a first arc of 0, 1 or 2 and,
  // under 0 and 1, a second arc below 40.
  const uint64_t first = v < 80 ? v / 40 : 2;
  // Under first arc 2 the second is v - 80, which can pass 32 bits when the subidentifier uses all
  // 35.
  if (v - 40 * first > kArcMax) return false;
  Arcs[1] = static_cast<uint32_t>(first);
  Arcs[2] = static_cast<uint32_t>(v - 40 * first);
  Arcs[0] = 2;
  while (i < n) {
    // The capacity test comes before the write, so Arcs[0] never exceeds capacity, at most 21, and
    // the index stays inside the 22-element array.
    if (!ReadBase128(content, n, i, v) || v > kArcMax || Arcs[0] >= capacity) return false;
    Arcs[++Arcs[0]] = static_cast<uint32_t>(v);
  }
  return true;
}

// UTF8String (12), the universal tags from NumericString (18) to UniversalString (28), and
// BMPString (30); DerReadAnyString copies their bytes raw, so BMPString text holds two-byte units.
bool IsStringTag(uint32_t tag) { return tag == 12 || (tag >= 18 && tag <= 28) || tag == 30; }

// Two decimal digits at text[at].
int TwoDigits(std::string_view text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

void ParseFailed() {
  if (TParseFailedHook hook = gParseFailedHook.load(std::memory_order_relaxed)) hook();
}

// Returns the previous hook so a caller can put it back.
TParseFailedHook SetParseFailedHook(TParseFailedHook Hook) { return gParseFailedHook.exchange(Hook); }

// Returns the header length, 0 for a null or empty buffer, -1 for a truncated or malformed header;
// a failure after the first byte leaves Class and Constructed set from it.
int32_t DerReadHeader(const uint8_t* Data, int32_t Len, int32_t Start, int32_t& Class, uint32_t& Tag,
                      int32_t& Length, uint8_t& Constructed) {
  Class = 0;
  Tag = 0;
  Length = 0;
  Constructed = 0;
  if (Data == nullptr || Len <= 0) return 0;
  if (Start < 0 || Start >= Len) return -1;
  int32_t p = Start;
  uint8_t b = Data[p++];
  Class = b & 0xC0;
  Constructed = (b & kDerConstructed) ? 1 : 0;
  // Low bits 1F mean the tag number follows in base 128: 1F 81 00 gives tag 128.
  uint64_t tag = b & 0x1F;
  if (tag == 0x1F) {
    tag = 0;
    do {
      if (p >= Len) return -1;
      b = Data[p++];
      tag = (tag << 7) | (b & 0x7F);
      // Checked after every byte, so the tag never passes 32 bits before the next shift.
      if (tag > std::numeric_limits<uint32_t>::max()) return -1;
    } while (b & 0x80);
  }
  Tag = static_cast<uint32_t>(tag);
  if (p >= Len) return -1;
  b = Data[p++];
  // 0x80 alone marks an indefinite length, reported as -1.
  if (b == 0x80) {
    Length = -1;
  } else if (b < 0x80) {
    Length = b;
  } else {
    const int k = b & 0x7F;
    // Long form with up to 4 length bytes: 82 01 2C gives 300.
    if (k > 4) return -1;
    uint64_t length = 0;
    for (int i = 0; i < k; ++i) {
      if (p >= Len) return -1;
      length = (length << 8) | Data[p++];
    }
    if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
    Length = static_cast<int32_t>(length);
  }
  // The length is not compared with the bytes left; callers such as EnterElement cut it.
  return p - Start;
}

bool DerPeekHeader(const uint8_t* Data, int32_t Len, int32_t Pos, int32_t& Class, uint32_t& Tag,
                   uint8_t& Constructed) {
  int32_t length;
  // Pos is taken by value, so peeking never moves the caller's position, and only
  // DerPeekIdentifier refuses.
  return DerReadHeader(Data, Len, Pos, Class, Tag, length, Constructed) >= 1;
}

bool DerPeekIdentifier(const uint8_t* Data, int32_t Len, int32_t Pos, TDerIdentifier& Id) {
  uint8_t constructed = 0;
  if (!DerPeekHeader(Data, Len, Pos, Id.Class, Id.Tag, constructed)) return Refuse();
  Id.Constructed = constructed != 0;
  return true;
}

bool DerMoreElements(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  // Once More is clear, further calls return false without refusing, which ends the callers'
  // loops.
  if (!Ctx.More) return false;
  // Indefinite mode peeks each header; only 00 00 (universal, tag 0, two-byte header, length 0)
  // ends it, and Pos moves only past those octets.
  if (Ctx.Len < 0) {
    int32_t cls, length;
    uint32_t tag;
    uint8_t constructed;
    const int32_t n = DerReadHeader(Data, Len, Pos, cls, tag, length, constructed);
    if (n < 1) return Refuse();
    // True is still returned here with More cleared, so callers must test Ctx.More after every
    // true result.
    if (cls == 0 && tag == 0 && n == 2 && length == 0) {
      Ctx.More = false;
      Pos += 2;
    }
    return true;
  }
  // The sum is taken in 64 bits so Start plus Len cannot overflow.
  const int64_t end = static_cast<int64_t>(Ctx.Start) + Ctx.Len;
  Ctx.More = Pos < end;
  // Pos exactly at the end finishes with true; past it, the last child overran the declared
  // content and is refused.
  return Pos <= end ? true : Refuse();
}

bool DerReadSequenceHeader(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Length) {
  return ReadConstructedHeader(Data, Len, Pos, 16, Length);
}

bool DerReadSetHeader(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Length) {
  return ReadConstructedHeader(Data, Len, Pos, 17, Length);
}

bool DerOpenSequence(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  int32_t length;
  if (!DerReadSequenceHeader(Data, Len, Pos, length)) return false;
  // Start is the position after the header, which DerMoreElements adds Len to.
  Ctx = {Pos, length, true};
  return true;
}

bool DerOpenSet(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  int32_t length;
  if (!DerReadSetHeader(Data, Len, Pos, length)) return false;
  Ctx = {Pos, length, true};
  return true;
}

bool DerOpenContextTag(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t& TagNumber,
                       TDerSequenceContext& Ctx) {
  TElement e;
  // Any tag number is taken and returned; a universal or primitive element here is refused after
  // Pos has moved past its header.
  if (!EnterElement(Data, Len, Pos, e, false)) return Refuse();
  if (e.Class != kDerClassContext || !e.Constructed) return Refuse();
  TagNumber = e.Tag;
  // e.Length may be -1, so the context follows an indefinite [n] to its end-of-contents octets.
  Ctx = {Pos, e.Length, true};
  return true;
}

bool DerOpenContextAny(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  uint32_t tag;
  return DerOpenContextTag(Data, Len, Pos, tag, Ctx);
}

bool DerReadInteger(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Value) {
  return DerReadIntegerTagged(Data, Len, Pos, 2, Value);
}

bool DerReadIntegerTagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t& Value) {
  return ReadNarrow(Data, Len, Pos, Tag, Value);
}

bool DerReadEnumerated(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Value) {
  return DerReadIntegerTagged(Data, Len, Pos, 10, Value);
}

bool DerReadInteger64(const uint8_t* Data, int32_t Len, int32_t& Pos, int64_t& Value) {
  return DerReadInt64Tagged(Data, Len, Pos, 2, Value);
}

bool DerReadInt64Tagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int64_t& Value) {
  bool read;
  return ReadSigned(Data, Len, Pos, Tag, 8, Value, read);
}

bool DerReadBoolean(const uint8_t* Data, int32_t Len, int32_t& Pos, bool& Value) {
  return DerReadBooleanTagged(Data, Len, Pos, 1, Value);
}

bool DerReadBooleanTagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, bool& Value) {
  return ReadNarrow(Data, Len, Pos, Tag, Value);
}

bool DerReadNull(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return Refuse();
  // NULL must be exactly 05 00: 05 81 00 has a three-byte header and is refused, with Pos moved to
  // Len.
  if (e.HeaderLen != 2 || e.Declared != 0) {
    Pos = Len;
    return Refuse();
  }
  return e.Class == kDerClassUniversal && !e.Constructed && e.Tag == 5 ? true : Refuse();
}

bool DerReadBitString(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits) {
  Bits.Data.clear();
  Bits.UnusedBits = 0;
  TElement e;
  // Indefinite bit strings are refused with Pos just after the header.
  if (!EnterElement(Data, Len, Pos, e) || e.Indefinite()) return Refuse();
  // Declared of at least 2 means the unused-bits byte and one bit byte; Length of at least 1 keeps
  // the read of Data[Pos] inside a truncated buffer.
  const bool ok = e.Tag == 3 && e.Declared >= 2 && e.Length >= 1;
  if (ok) {
    Bits.UnusedBits = Data[Pos];
    Bits.Data.append(Data + Pos + 1, static_cast<size_t>(e.Length - 1));
  }
  Pos += e.Length;
  return ok ? true : Refuse();
}

bool DerReadContent(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t Class,
                    foundation::TSecureBytes& Content) {
  // Joining into a local buffer leaves Content empty, not partly filled, when the read fails.
  Content.clear();
  foundation::TSecureBytes content;
  if (!AppendContent(Data, Len, Pos, Tag, Class, content, 0)) return Refuse();
  Content = std::move(content);
  return true;
}

bool DerReadStringOfTag(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, AnsiString& Text) {
  Text.clear();
  foundation::TSecureBytes content;
  if (!DerReadContent(Data, Len, Pos, Tag, kDerClassUniversal, content)) return false;
  // The bytes go into Text unchanged, with no character-set check.
  Text.assign(content.view());
  return true;
}

bool DerReadAnyString(const uint8_t* Data, int32_t Len, int32_t& Pos, AnsiString& Text, uint32_t& Tag) {
  Text.clear();
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return Refuse();
  // Set before any refusal so the caller sees which tag stood there.
  Tag = e.Tag;
  if (e.Indefinite()) return Refuse();
  const bool ok = IsStringTag(e.Tag);
  if (ok) Text.assign(reinterpret_cast<const char*>(Data + Pos), static_cast<size_t>(e.Length));
  Pos += e.Length;
  return ok ? true : Refuse();
}

bool DerReadOid(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs) {
  // On entry Arcs[0] is the caller's capacity, capped at the 21 arcs the array holds.
  const uint32_t capacity = std::min(Arcs[0], kOidArcsMax);
  Arcs[0] = 0;
  TElement e;
  if (!EnterElement(Data, Len, Pos, e) || e.Indefinite()) return Refuse();
  const bool ok = e.Tag == 6 && e.Length > 0 && ParseArcs(Data + Pos, e.Length, capacity, Arcs);
  Pos += e.Length;
  return ok ? true : Refuse();
}

bool DerReadOidArcs(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs) {
  Arcs[0] = 20;
  return DerReadOid(Data, Len, Pos, Arcs);
}

bool DerReadWritableOidArcs(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs) {
  if (!DerReadOidArcs(Data, Len, Pos, Arcs)) return false;
  TDerBlob written;
  // The arcs are encoded again and the encoding dropped; arcs that DerEncodeOidArcs will not write
  // are refused though Pos has moved.
  return DerEncodeOidArcs(Arcs, written) ? true : Refuse();
}

bool DerReadTime(const uint8_t* Data, int32_t Len, int32_t& Pos, FILETIME& FileTime, AnsiString& Text,
                 uint32_t& Tag) {
  const int32_t start = Pos;
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return Refuse();
  if (e.Tag != 23 && e.Tag != 24) {
    // Only a wrong tag number puts Pos back, so a caller can try another reader there; later
    // failures leave it moved.
    Pos = start;
    return Refuse();
  }
  Tag = e.Tag;
  Text.clear();
  if (e.Indefinite()) return Refuse();
  Text.assign(reinterpret_cast<const char*>(Data + Pos), static_cast<size_t>(e.Length));
  Pos += e.Length;
  // Text keeps the raw time string even when the conversion refuses it.
  return DerTimeTextToFileTime(Text, FileTime, e.Tag == 24);
}

bool DerTimeTextToFileTime(std::string_view Text, FILETIME& FileTime, bool Generalized) {
  // UTCTime is YYMMDDHHMMSSZ (13) and GeneralizedTime YYYYMMDDHHMMSSZ (15); fractions and offsets
  // fail the size or the Z test.
  const size_t size = Generalized ? 15 : 13;
  if (Text.size() != size || Text.back() != 'Z') return Refuse();
  for (size_t i = 0; i + 1 < size; ++i)
    if (Text[i] < '0' || Text[i] > '9') return Refuse();
  SYSTEMTIME t;
  size_t at;
  if (Generalized) {
    t.wYear = static_cast<uint16_t>(TwoDigits(Text, 0) * 100 + TwoDigits(Text, 2));
    at = 4;
  } else {
    const int yy = TwoDigits(Text, 0);
    // 49 gives 2049 and 50 gives 1950.
    t.wYear = static_cast<uint16_t>(yy < 50 ? 2000 + yy : 1900 + yy);
    at = 2;
  }
  t.wMonth = static_cast<uint16_t>(TwoDigits(Text, at));
  t.wDay = static_cast<uint16_t>(TwoDigits(Text, at + 2));
  t.wHour = static_cast<uint16_t>(TwoDigits(Text, at + 4));
  t.wMinute = static_cast<uint16_t>(TwoDigits(Text, at + 6));
  t.wSecond = static_cast<uint16_t>(TwoDigits(Text, at + 8));
  // Month, day and time ranges are not checked here; the conversion's result decides.
  return SystemTimeToFileTime(t, FileTime) ? true : Refuse();
}

TBigNum DerReadBigNum(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  foundation::TSecureBytes content;
  // Returns a null TBigNum on failure; BN_bin2bn reads the joined content as an unsigned
  // big-endian number, so a leading 00 byte adds nothing.
  if (!DerReadContent(Data, Len, Pos, 2, kDerClassUniversal, content)) return nullptr;
  TBigNum n(BN_bin2bn(content.data(), static_cast<int>(content.size()), nullptr));
  if (!n) ParseFailed();
  return n;
}

bool DerReadElement(const uint8_t* Data, int32_t Len, int32_t& Pos, foundation::TSecureBytes& Element) {
  Element.clear();
  const int32_t start = Pos;
  TElement e;
  if (!EnterElement(Data, Len, Pos, e)) return Refuse();
  // An indefinite element or one cut short by Len is refused, as the copy must hold the whole
  // element; Pos goes to Len.
  if (e.Indefinite() || e.Length < e.Declared) {
    Pos = Len;
    return Refuse();
  }
  Pos += e.Length;
  // Header and content together, from the element's first byte.
  Element = foundation::TSecureBytes(Data + start, static_cast<size_t>(Pos - start));
  return true;
}

bool DerReadSequenceOf(const uint8_t* Data, int32_t Len, int32_t& Pos, TObjectList& List,
                       TASN1Factory ItemClass, TDerSequenceContext* Ctx) {
  TDerSequenceContext opened;
  // Without a Ctx the sequence is opened here; with one, the caller has already opened a sequence,
  // set or context tag.
  if (Ctx == nullptr) {
    if (!DerOpenSequence(Data, Len, Pos, opened)) return false;
    Ctx = &opened;
  }
  int items = 0;
  while (DerMoreElements(Data, Len, Pos, *Ctx)) {
    // More clear means the end was reached; an empty list is refused.
    if (!Ctx->More) return items > 0 ? true : Refuse();
    std::unique_ptr<TASN1Primitive> item = ItemClass ? ItemClass() : nullptr;
    const int32_t before = Pos;
    // Pos must advance, or an item that consumes nothing would keep the loop from ending.
    if (!item || !item->Decode(Data, Len, Pos) || Pos <= before) return Refuse();
    List.push_back(std::move(item));
    ++items;
  }
  // Reached only when DerMoreElements fails.
  return false;
}

bool DerIsWholeElement(const uint8_t* Data, int32_t Len) {
  int32_t cls, length;
  uint32_t tag;
  uint8_t constructed;
  const int32_t header = DerReadHeader(Data, Len, 0, cls, tag, length, constructed);
  if (header < 1) return Refuse();
  // An indefinite constructed element is accepted without walking its content.
  if (length == -1) return constructed != 0 ? true : Refuse();
  // A definite length must fill Len exactly: 30 03 02 01 05 with Len 5 has a 2-byte header and
  // length 3.
  return length >= 0 && length == Len - header ? true : Refuse();
}

namespace {

// Whether the elements from Start fill Data up to End exactly, each of definite length
// inside End, and the same holds inside each constructed one.
bool ElementsFillExactly(const uint8_t* Data, int32_t Start, int32_t End, int Depth) {
  for (int32_t pos = Start; pos < End;) {
    int32_t cls, length;
    uint32_t tag;
    uint8_t constructed;
    // End stands in for Len, so no header can be read past the enclosing content.
    const int32_t header = DerReadHeader(Data, End, pos, cls, tag, length, constructed);
    // A header that reads ends inside End, so the subtraction cannot overflow.
    if (header < 1 || length < 0 || length > End - pos - header) return false;
    // The end-of-contents marker (universal tag 0) belongs to indefinite lengths
    // only: in a tree of definite lengths it is no element (zero bytes are not DER).
    if (cls == kDerClassUniversal && tag == 0) return false;
    const int32_t content = pos + header;
    // Each constructed element's content must itself be filled exactly; an indefinite length
    // already failed the length test.
    if (constructed != 0 &&
        (Depth > kDerMaxStrictDepth || !ElementsFillExactly(Data, content, content + length, Depth + 1)))
      return false;
    pos = content + length;
  }
  return true;
}

}  // namespace

bool DerIsWholeTree(const uint8_t* Data, int32_t Len) {
  if (Data == nullptr || Len <= 0 || !DerIsWholeElement(Data, Len)) return Refuse();
  // Depth starts at 1, so constructed elements may nest until Depth passes kDerMaxStrictDepth.
  return ElementsFillExactly(Data, 0, Len, 1) ? true : Refuse();
}

namespace {

// One element of a BER tree at Pos, inside End, at nesting level Depth; Pos past it
// when it is whole.
TDerLeadingTree WalkBerElement(const uint8_t* Data, int32_t End, int32_t& Pos, int Depth) {
  int32_t cls, length;
  uint32_t tag;
  uint8_t constructed;
  const int32_t header = DerReadHeader(Data, End, Pos, cls, tag, length, constructed);
  // Universal tag 0 is the end-of-contents marker, never an element of its own.
  if (header < 1 || (cls == kDerClassUniversal && tag == 0)) return TDerLeadingTree::None;
  const int32_t content = Pos + header;
  // A header that reads ends inside End, so the subtraction cannot overflow.
  if (length >= 0 && length > End - content) return TDerLeadingTree::None;
  // Only constructed elements may have an indefinite length.
  if (length < 0 && constructed == 0) return TDerLeadingTree::None;
  if (constructed != 0 && Depth > kDerMaxStrictDepth) return TDerLeadingTree::TooDeep;
  // An indefinite element's children may run as far as the enclosing End.
  const int32_t contentEnd = length >= 0 ? content + length : End;
  int32_t pos = content;
  for (;;) {
    if (length >= 0 && pos == contentEnd) break;
    if (length < 0) {
      if (pos >= End) return TDerLeadingTree::None;  // the end-of-contents octets are missing
      // End-of-contents is recognised by its raw bytes 00 00.
      if (End - pos >= 2 && Data[pos] == 0 && Data[pos + 1] == 0) {
        pos += 2;
        break;
      }
    }
    if (constructed == 0) {
      pos = contentEnd;
      break;
    }
    // The child is bounded by contentEnd, so it cannot overrun its parent's definite length; None
    // or TooDeep passes straight up.
    const TDerLeadingTree child = WalkBerElement(Data, contentEnd, pos, Depth + 1);
    if (child != TDerLeadingTree::Whole) return child;
  }
  // Pos moves only when the element is whole.
  Pos = pos;
  return TDerLeadingTree::Whole;
}

}  // namespace

// Checks that Data starts with one complete BER element, with any bytes after it allowed: 30 80 02
// 01 05 00 00 FF gives Whole and TreeLen 7.
TDerLeadingTree DerLeadingTree(const uint8_t* Data, int32_t Len, int32_t& TreeLen) {
  TreeLen = 0;
  if (Data == nullptr || Len <= 0) return TDerLeadingTree::None;
  int32_t pos = 0;
  const TDerLeadingTree tree = WalkBerElement(Data, Len, pos, 1);
  if (tree == TDerLeadingTree::Whole) TreeLen = pos;
  return tree;
}

bool DecodeWholeBlob(TASN1Primitive& Obj, const uint8_t* Data, int32_t Len) {
  if (Data == nullptr || Len <= 0 || !DerIsWholeElement(Data, Len)) return Refuse();
  int32_t pos = 0;
  // The object must consume every byte, so trailing data after the element is refused.
  return Obj.Decode(Data, Len, pos) && pos == Len ? true : Refuse();
}

// An empty blob has null Data and is refused.
bool DecodeWholeBlob(TASN1Primitive& Obj, const TDerBlob& Blob) { return DecodeWholeBlob(Obj, Blob.Data(), Blob.Len()); }

// The blob is taken by value and freed, its bytes wiped, whether decoding succeeds or not.
bool DecodeWholeBlobAndFree(TASN1Primitive& Obj, TDerBlob Blob) {
  const bool ok = DecodeWholeBlob(Obj, Blob);
  FreeDerBlob(Blob);
  return ok;
}

}  // namespace pki
