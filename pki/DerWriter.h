// The DER writer. Encodings are built bottom-up: every writer returns one complete
// element (or elements one after the other) in a new TDerBlob owned by the caller,
// which passes it into the enclosing writer. The structure writers (SEQUENCE, SET,
// EXPLICIT, IMPLICIT) consume the blobs they are given: each is wiped and left empty.
// An empty blob is left out of a structure, which is how OPTIONAL elements and DEFAULT
// elements holding their default vanish. SET contents are written in the given order,
// never sorted.
//
// Every writer emits one identifier byte (class, constructed bit, tag number 0 to 30);
// the high-tag-number form is never written. Out of memory raises the allocator's
// exception, and an element longer than 2^31 - 1 bytes raises std::overflow_error; a
// writer that raises leaves no half-built blob behind.
#pragma once

#include "foundation/Types.h"
#include "pki/ASN1Primitive.h"
#include "pki/DerBlob.h"
#include "pki/FileTime.h"

#include <openssl/bn.h>

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

namespace pki {

// Identifier Tag, the DER length, a copy of Len content bytes. Empty blob when Len < 0
// (or when Data is null and Len > 0); Len 0 gives Tag 00.
TDerBlob DerEncodeTlv(uint8_t Tag, const uint8_t* Data, int32_t Len);

// SEQUENCE (0x30) / SET (0x31) of the non-empty items in order. Consumes every item.
// All items empty gives 30 00 (31 00).
TDerBlob DerEncodeSequence(std::span<TDerBlob> Items);
TDerBlob DerEncodeSet(std::span<TDerBlob> Items);

// The same over blobs handed over as arguments: DerEncodeSequence(DerEncodeNull(),
// std::move(inner)).
template <std::same_as<TDerBlob>... Blobs>
TDerBlob DerEncodeSequence(Blobs&&... Items) {
  TDerBlob items[sizeof...(Blobs) + 1] = {std::move(Items)..., TDerBlob()};
  return DerEncodeSequence(std::span<TDerBlob>(items, sizeof...(Blobs)));
}
template <std::same_as<TDerBlob>... Blobs>
TDerBlob DerEncodeSet(Blobs&&... Items) {
  TDerBlob items[sizeof...(Blobs) + 1] = {std::move(Items)..., TDerBlob()};
  return DerEncodeSet(std::span<TDerBlob>(items, sizeof...(Blobs)));
}

// [TagNumber] EXPLICIT (0xA0 + TagNumber) around Inner, consumed; an empty Inner gives
// A0+n 00. TagNumber is 0 to 30.
TDerBlob DerEncodeExplicit(uint8_t TagNumber, TDerBlob Inner);
// [TagNumber] IMPLICIT re-tagging of Inner, consumed: empty Inner gives 80+n 00; an
// Inner that already carries a context-specific tag is wrapped as if EXPLICIT; any
// other Inner keeps its length and content under 0x80 + n (+ its constructed bit).
TDerBlob DerEncodeImplicit(uint8_t TagNumber, TDerBlob Inner);

TDerBlob DerEncodeBoolean(bool Value);  // 01 01 FF or 01 01 00

// INTEGER in minimal two's complement, big-endian.
TDerBlob DerEncodeInteger(int32_t Value);
TDerBlob DerEncodeIntegerTagged(uint8_t Tag, int32_t Value);
TDerBlob DerEncodeEnumerated(int32_t Value);  // tag 10
TDerBlob DerEncodeInteger64(int64_t Value);
TDerBlob DerEncodeInt64Tagged(uint8_t Tag, int64_t Value);

// INTEGER of a non-negative big number: 02 01 00 for zero, a leading 00 when the top
// bit of the magnitude is set. The sign of a negative number is not written (its
// magnitude is). Empty blob when N is null or cannot be converted.
TDerBlob DerEncodeBigNum(const BIGNUM* N);

TDerBlob DerEncodeNull();  // 05 00

// OCTET STRING; a negative Len is taken as 0.
TDerBlob DerEncodeOctetString(const uint8_t* Data, int32_t Len);

// BIT STRING: the UnusedBits byte, then the bit bytes.
TDerBlob DerEncodeBitString(const TDerBitString& Bits);

// The bytes of an 8-bit string, unchanged, under identifier Tag. Choosing the string
// type and the byte form of the text is the caller's job.
TDerBlob DerEncodeString(std::string_view Text, uint8_t Tag);
// The same with the arguments the other way round (the form used for time values).
TDerBlob DerEncodeTextTlv(uint8_t Tag, std::string_view Text);

// OBJECT IDENTIFIER of 2 to 21 arcs. The first two arcs share the first subidentifier
// 40 x first + second, in several bytes when it reaches 128; the first arc must be 0,
// 1 or 2 and, under 0 and 1, the second below 40. False (and an empty Out) for fewer
// than 2 arcs, first arcs that cannot be written, or a content longer than 81 bytes.
bool DerEncodeOidArcs(const TOidArcs& Arcs, TDerBlob& Out);

// The time text and its tag for a FILETIME: years 1950 to 2049 give UTCTime (tag 23,
// YYMMDDHHMMSSZ), other years GeneralizedTime (tag 24, YYYYMMDDHHMMSSZ); milliseconds
// are dropped. False (outputs untouched) when the FILETIME cannot be converted or its
// year does not fit four digits.
bool FileTimeToDerTime(FILETIME FileTime, AnsiString& Text, int32_t& Tag);

// The arcs as unsigned decimal numbers joined by "."; no arcs give an empty text.
AnsiString OidArcsToText(const TOidArcs& Arcs);

// The non-empty blobs of a list one after the other; the list keeps its blobs.
TDerBlob DerConcatBlobList(const TDerBlobList& List);
// SEQUENCE / SET (in list order) around that concatenation.
TDerBlob DerEncodeSequenceOfBlobs(const TDerBlobList& List);
TDerBlob DerEncodeSetOfBlobs(const TDerBlobList& List);

// The encodings of the objects one after the other (null entries skipped).
TDerBlob DerConcatEncodings(const TObjectList& Objects);
// SEQUENCE around that concatenation.
TDerBlob DerEncodeSequenceOfObjects(const TObjectList& Objects);

}  // namespace pki
