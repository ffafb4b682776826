/*
 * Holds the reading and writing helpers that the extension classes share, along with a per-thread
 * counter that limits how deeply objects created from OIDs may nest. Each reader takes Data, Len
 * and a Pos that it moves past the element it read. When a helper finds a failure itself, it calls
 * ParseFailed before answering false, through the local Refuse. A TObjectNesting raises the
 * thread-local count when it is made and lowers it when destroyed, so a reader creates one before
 * it decodes an inner object and asks TooDeep while that object is alive. The encoders turn kept
 * octets, names or OID arcs back into DER, in the form they were read in.
 */
#include "pki/CertExtension.h"

#include "pki/DerWriter.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// The objects created from OIDs being decoded on this thread, one inside the other.
thread_local int gObjectNesting = 0;

// Reports through ParseFailed and gives false, so a reader can end with return Refuse().
bool Refuse() {
  ParseFailed();
  return false;
}

}  // namespace

TObjectNesting::TObjectNesting() { ++gObjectNesting; }
TObjectNesting::~TObjectNesting() { --gObjectNesting; }

// The count includes this level. With kMaxObjectNesting 8, the ninth TObjectNesting alive on one
// thread sees 9 > 8 and is too deep.
bool TObjectNesting::TooDeep() const {
  if (gObjectNesting <= kMaxObjectNesting) return false;
  ParseFailed();
  return true;
}

bool RefuseIdentifierOnly() { return Refuse(); }

bool DerReadBitStringOrEmpty(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits) {
  // 03 01 00 is the one BIT STRING the codec's reader refuses (it has no bit octet).
  if (Pos >= 0 && Pos <= Len - 3 && Data[Pos] == 0x03 && Data[Pos + 1] == 0x01 && Data[Pos + 2] == 0x00) {
    // Consumes the three octets (tag 3, length 1, unused-bit count 0) and leaves no bit octets and
    // no unused bits.
    Bits.Data.clear();
    Bits.UnusedBits = 0;
    Pos += 3;
    return true;
  }
  if (!DerReadBitString(Data, Len, Pos, Bits)) return false;
  // At most 7 unused bits, and none without a bit octet: anything else has no value
  // that could be written again.
  if (Bits.UnusedBits <= 7 && (!Bits.Data.empty() || Bits.UnusedBits == 0)) return true;
  // A refused value is cleared, so the caller holds no half-read bits. For example, 03 02 08 FF
  // has 8 unused bits and ends here.
  Bits.Data.clear();
  Bits.UnusedBits = 0;
  return Refuse();
}

bool DerReadIntegerOctets(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag,
                          foundation::TSecureBytes& Octets) {
  Octets.clear();
  int32_t cls;
  uint32_t tag;
  int32_t length;
  uint8_t constructed;
  // A Pos outside the data refuses without moving Pos.
  if (Pos < 0 || Pos >= Len) return Refuse();
  const int32_t header = DerReadHeader(Data, Len, Pos, cls, tag, length, constructed);
  // Only the tag number is compared, not the class. A bad header, an empty or overlong content,
  // the wrong number or a constructed element moves Pos to Len, so the caller reads no further.
  // For example, 02 00 fails because its length is 0.
  if (header < 1 || length < 1 || length > Len - Pos - header || tag != Tag || constructed) {
    Pos = Len;
    return Refuse();
  }
  // The octets are kept as they stand, sign octet included: 02 02 00 FF keeps 00 FF, not FF.
  Octets = foundation::TSecureBytes(Data + Pos + header, static_cast<size_t>(length));
  Pos += header + length;
  return true;
}

TDerBlob DerEncodeIntegerOctets(const foundation::TSecureBytes& Octets, uint8_t Tag) {
  // No octets writes nothing, never an INTEGER with empty content.
  if (Octets.empty()) return {};
  return DerEncodeTlv(Tag, Octets.data(), static_cast<int32_t>(Octets.size()));
}

std::unique_ptr<TX509GeneralNames> ReadTaggedGeneralNames(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                                          TDerSequenceContext& Ctx, bool& Explicit) {
  TDerIdentifier id;
  // The peek does not move Pos, and the Pos < Len check means an exhausted position counts as
  // IMPLICIT. A constructed universal 16 (a SEQUENCE) as the next element marks the EXPLICIT form.
  Explicit = Pos < Len && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, true, 16);
  return ReadGeneralNamesObject(Data, Len, Pos, &Ctx);
}

TDerBlob EncodeTaggedGeneralNames(uint8_t TagNumber, const TX509GeneralNames& Names, bool Explicit) {
  return Explicit ? DerEncodeExplicit(TagNumber, Names.Encode()) : DerEncodeImplicit(TagNumber, Names.Encode());
}

bool DerReadOidWithIndex(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs, uint16_t& Index) {
  // Index is reset first, so a failed read leaves OidUnknown rather than an earlier index.
  Index = OidUnknown;
  if (!DerReadWritableOidArcs(Data, Len, Pos, Arcs)) return false;
  Index = OidIndexOfArcs(Arcs);
  return true;
}

TDerBlob EncodeOidArcs(const TOidArcs& Arcs) {
  TDerBlob oid;
  // Arcs that cannot be encoded are reported through ParseFailed and give the empty blob.
  if (!DerEncodeOidArcs(Arcs, oid)) ParseFailed();
  return oid;
}

TDerBlob EncodeOidArcsOrIndex(const TOidArcs& Arcs, uint16_t Index) {
  return Arcs[0] >= 2 ? EncodeOidArcs(Arcs) : OidIndexToDer(Index);
}

foundation::TSecureBytes BlobBytes(const TDerBlob& Blob) {
  // An empty blob gives empty bytes without reading its data pointer.
  if (Blob.Empty()) return {};
  return foundation::TSecureBytes(Blob.Data(), static_cast<size_t>(Blob.Len()));
}

TDerBlob BytesBlob(const foundation::TSecureBytes& Bytes) {
  return DerBlobFromBytes(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

}  // namespace pki
