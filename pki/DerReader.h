// The DER reader. Every reader takes the input triple Data (the bytes), Len (the size
// of the whole buffer) and Pos (offset of the next element, advanced by the reader),
// answers with a Boolean and never throws on malformed input (only memory exhaustion
// raises). The readers are lenient about class bits (only the tag number is compared
// unless said otherwise, so [n] IMPLICIT is read by the reader of universal type n),
// non-minimal encodings and truncated lengths, and strict about tag numbers.
//
// Shared position rules of the element readers:
//  - Pos >= Len: False, Pos unchanged;
//  - no readable header at Pos: Pos is set to Len, so that an enclosing loop stops
//    (a definite length of more than four bytes or of 2^31 or more, and a tag number
//    beyond 32 bits, count as unreadable);
//  - otherwise Pos moves past the header and the content length is cut to the bytes
//    left, so no reader reads past Len; each reader's comment says where Pos ends.
//  - Indefinite length is taken only by DerReadContent, the openers of constructed
//    elements and DerMoreElements.
// Outputs that hold memory are filled only on success and left empty on a refusal.
// Every refusal calls ParseFailed.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/ASN1Primitive.h"
#include "pki/DerBlob.h"
#include "pki/FileTime.h"

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace pki {

// An indefinite-length element may hold indefinite-length segments inside
// indefinite-length segments; DerReadContent refuses more levels than this (the
// element itself counted), so crafted input cannot exhaust the stack.
constexpr int kDerMaxIndefiniteDepth = 16;

// The state of one open constructed element while its elements are read.
struct TDerSequenceContext {
  int32_t Start = 0;  // offset of its first content byte
  int32_t Len = 0;    // its content length, -1 for indefinite length
  bool More = false;  // another element follows inside it
};

// A big number owned by the caller, wiped when freed.
struct TBigNumFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using TBigNum = std::unique_ptr<BIGNUM, TBigNumFree>;

// ---- Headers ----------------------------------------------------------------------

// Reads the header at Start: Class (the identifier's top two bits as they stand),
// Tag (the tag number, also in the high-tag-number form), Length (-1: indefinite; not
// compared with the bytes left) and Constructed (0 or 1). Returns the header's byte
// count; 0 when there is no data at all; -1 when the header is truncated, starts at or
// beyond Len, or cannot be read. Outputs are zeroed first.
int32_t DerReadHeader(const uint8_t* Data, int32_t Len, int32_t Start, int32_t& Class,
                      uint32_t& Tag, int32_t& Length, uint8_t& Constructed);

// The header fields at Pos without moving it; True when a header could be read.
bool DerPeekHeader(const uint8_t* Data, int32_t Len, int32_t Pos, int32_t& Class, uint32_t& Tag,
                   uint8_t& Constructed);

// The identifier of an element: its class bits, tag number and constructed flag.
struct TDerIdentifier {
  int32_t Class = 0;
  uint32_t Tag = 0;
  bool Constructed = false;
  bool Is(int32_t AClass, bool AConstructed, uint32_t ATag) const {
    return Class == AClass && Constructed == AConstructed && Tag == ATag;
  }
};
// The identifier of the element at Pos without moving it; False when no header can be
// read there.
bool DerPeekIdentifier(const uint8_t* Data, int32_t Len, int32_t Pos, TDerIdentifier& Id);

// Drives every loop over the elements of an open constructed element:
//   while (DerMoreElements(Data, Len, Pos, Ctx)) {
//     if (!Ctx.More) { complete; break; }
//     read one element, leave with failure if it does not read;
//   }
// More already False: False. Indefinite length: False when no header can be read at
// Pos; the end-of-contents octets 00 00 set More to False and are stepped over; True.
// Definite length: More = Pos < Start + Len; True while Pos <= Start + Len (a child
// that ran past its parent's end gives False).
bool DerMoreElements(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx);
// DerMoreElements that also requires another element: the check before reading or
// peeking at an element that must be there, so that an empty element is never read
// past into its neighbour.
inline bool DerNextElement(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  return DerMoreElements(Data, Len, Pos, Ctx) && Ctx.More;
}

// Universal constructed SEQUENCE (16) / SET (17). Pos moves past the header only, also
// on a refusal. Length as cut (or -1). The openers set Ctx = {Pos, Length, More True}
// on success.
bool DerReadSequenceHeader(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Length);
bool DerOpenSequence(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx);
bool DerReadSetHeader(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Length);
bool DerOpenSet(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx);

// A context-specific constructed element of any tag number (given back to the caller
// to check). No Pos >= Len test: without a header Pos is set to Len. Pos moves past
// the header only.
bool DerOpenContextTag(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t& TagNumber,
                       TDerSequenceContext& Ctx);
bool DerOpenContextAny(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx);

// ---- Primitive elements -----------------------------------------------------------

// Integers: big-endian two's complement of 1 to 4 content bytes (8 for the 64-bit
// readers), sign-extended, non-minimal forms accepted. A content length outside that
// range (indefinite length included) sends Pos to Len. Otherwise Pos moves past the
// content and Value is written, also when the tag number differs (then False).
bool DerReadInteger(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Value);
bool DerReadIntegerTagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t& Value);
bool DerReadEnumerated(const uint8_t* Data, int32_t Len, int32_t& Pos, int32_t& Value);
bool DerReadInteger64(const uint8_t* Data, int32_t Len, int32_t& Pos, int64_t& Value);
bool DerReadInt64Tagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int64_t& Value);
// BOOLEAN: 1 to 4 content bytes under the integer rules; True for any non-zero value.
bool DerReadBoolean(const uint8_t* Data, int32_t Len, int32_t& Pos, bool& Value);
bool DerReadBooleanTagged(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, bool& Value);

// Exactly 05 00. Another header of two bytes and length 0 is refused with Pos past it;
// any other header sends Pos to Len.
bool DerReadNull(const uint8_t* Data, int32_t Len, int32_t& Pos);

// BIT STRING (tag number 3) of a declared content length of 2 or more whose first
// content byte lies inside the data. Pos moves past the element in either case.
bool DerReadBitString(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits);

// The content of an element of the given class and tag number (the constructed bit is
// not compared). Definite length: the content bytes as they stand (a constructed
// element's inner encodings, not joined); Pos past the element, also on a mismatch.
// Indefinite length: the contents of its segments joined in order, each segment of
// the same class and tag number (nested indefinite segments joined the same way, at
// most kDerMaxIndefiniteDepth levels); Pos past the end-of-contents octets; on a
// mismatch of the element itself Pos is left just past its header.
bool DerReadContent(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, int32_t Class,
                    foundation::TSecureBytes& Content);

// DerReadContent of a universal element, as an 8-bit string.
bool DerReadStringOfTag(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag, AnsiString& Text);

// A string of tag number 12, 18 to 28 or 30 (definite length). Tag is always set from
// the header; Text holds the content bytes when accepted. Pos past the element, also
// when refused.
bool DerReadAnyString(const uint8_t* Data, int32_t Len, int32_t& Pos, AnsiString& Text, uint32_t& Tag);

// OBJECT IDENTIFIER (tag number 6, non-empty content). On entry Arcs[0] holds the
// capacity (at most kOidArcsMax); it then counts the arcs read. Every arc must fit in
// 32 bits and take at most five bytes. The first subidentifier v gives two arcs:
// 0.v below 40, 1.(v - 40) below 80, else 2.(v - 80). Pos past the element.
bool DerReadOid(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs);
// DerReadOid with a capacity of 20 arcs.
bool DerReadOidArcs(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs);
// DerReadOidArcs of an OID that DerEncodeOidArcs can write again (at most 81 content
// bytes once written minimally), for objects that keep an OID read from data and
// write it back. Pos past the element.
bool DerReadWritableOidArcs(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs);

// UTCTime (23) or GeneralizedTime (24). Another tag number: False with Pos still at the
// element. Once the tag number matched, Pos moves past the element and Text and Tag
// are set; FileTime is written only for a valid text.
bool DerReadTime(const uint8_t* Data, int32_t Len, int32_t& Pos, FILETIME& FileTime, AnsiString& Text,
                 uint32_t& Tag);

// A time text alone: YYMMDDHHMMSSZ (YY below 50 is 20YY, else 19YY) or, when
// Generalized, YYYYMMDDHHMMSSZ; an impossible date or time is refused. FileTime is
// written only on success.
bool DerTimeTextToFileTime(std::string_view Text, FILETIME& FileTime, bool Generalized);

// An INTEGER (universal, tag 2) as a big number, its content taken as an unsigned
// magnitude; null on failure. Pos as DerReadContent.
TBigNum DerReadBigNum(const uint8_t* Data, int32_t Len, int32_t& Pos);

// One whole element of definite length (identifier, length and content octets as they
// stand), which must lie inside the data; Pos past it. The shared position rules
// apply; an indefinite length or a length that runs past Len is refused with Pos at
// Len (the element cannot be stepped over).
bool DerReadElement(const uint8_t* Data, int32_t Len, int32_t& Pos, foundation::TSecureBytes& Element);

// ---- Objects ------------------------------------------------------------------------

// SEQUENCE OF objects made by ItemClass. With a null Ctx the SEQUENCE is opened at Pos;
// otherwise the caller's open context is read on. Each item is decoded at Pos and
// appended to List; a failing item is freed and ends the read with False. True only
// when at least one item was read and the sequence ended; items read before a failure
// stay in List. An item that reads nothing counts as failing.
bool DerReadSequenceOf(const uint8_t* Data, int32_t Len, int32_t& Pos, TObjectList& List,
                       TASN1Factory ItemClass, TDerSequenceContext* Ctx);

// True when Data holds exactly one element: its header reads and, for a definite
// length, header and declared content end exactly at Len. The element readers cut a
// length that runs past the data, so without this test a file cut short would pass
// for a whole one. An indefinite length is left to the reader, which must then end at
// Len (after the end-of-contents octets).
bool DerIsWholeElement(const uint8_t* Data, int32_t Len);

// True when Data holds exactly one element of definite length and, at every depth,
// the elements inside each constructed element fill it exactly: no declared length
// runs past its parent or the data. For data that must be whole DER down to its last
// element (the readers cut a length that runs past the data). Nesting deeper than
// kDerMaxStrictDepth is refused.
constexpr int kDerMaxStrictDepth = 32;
bool DerIsWholeTree(const uint8_t* Data, int32_t Len);

// What Data begins with, for telling bytes written whole, of whatever kind and
// encoding, from bytes that a write cut short:
// - Whole: one whole tree of BER, whatever follows it (TreeLen its byte count):
//   definite lengths that fill their parents exactly, and indefinite lengths, on
//   constructed elements only, closed by their end-of-contents octets. Every tree that
//   DerIsWholeTree takes is one.
// - None: no such tree (TreeLen 0): no header, a length that runs past its parent or
//   the data, an indefinite length never closed, or zero bytes (the end-of-contents
//   marker is no element).
// - TooDeep: constructed elements nested deeper than kDerMaxStrictDepth before
//   anything showed the tree cut short (TreeLen 0): the tree cannot be judged.
enum class TDerLeadingTree { None, Whole, TooDeep };
TDerLeadingTree DerLeadingTree(const uint8_t* Data, int32_t Len, int32_t& TreeLen);

// The exact whole-blob decode, for data that must be one element and nothing else (a
// whole file, a decrypted content): DerIsWholeElement, then the object's Decode, which
// must succeed and end exactly at Len.
bool DecodeWholeBlob(TASN1Primitive& Obj, const uint8_t* Data, int32_t Len);
// The same over a blob.
bool DecodeWholeBlob(TASN1Primitive& Obj, const TDerBlob& Blob);
// The same; the blob is freed whatever the outcome.
bool DecodeWholeBlobAndFree(TASN1Primitive& Obj, TDerBlob Blob);

// Called at every point where a parse fails. It changes nothing; a hook (none by
// default) lets tests and debugging sessions observe it.
void ParseFailed();
using TParseFailedHook = void (*)();
// Installs the hook (null: none) and returns the previous one.
TParseFailedHook SetParseFailedHook(TParseFailedHook Hook);

}  // namespace pki
