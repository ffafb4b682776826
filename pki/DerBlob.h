// The value types that the DER writer and reader exchange: the wiping blob that holds
// one finished encoding, blob lists, BIT STRING values, OID arcs, and the identifier
// classes.
#pragma once

#include "foundation/SecureBuffer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pki {

// Identifier classes as they stand in the top two bits of an identifier byte.
constexpr int32_t kDerClassUniversal = 0x00;
constexpr int32_t kDerClassApplication = 0x40;
constexpr int32_t kDerClassContext = 0x80;
constexpr int32_t kDerClassPrivate = 0xC0;

// The constructed bit of an identifier byte.
constexpr uint8_t kDerConstructed = 0x20;

// One DER encoding (an element, or elements one after the other) in a heap buffer of
// at most 2^31 - 1 bytes. Whoever holds a blob owns it; its bytes are wiped when it is
// freed, destroyed or assigned over. Move-only: a blob that was moved from, consumed
// by a writer or freed is empty (Len 0, Data null), never dangling.
class TDerBlob {
 public:
  TDerBlob() = default;
  // Takes over the bytes; throws std::overflow_error beyond 2^31 - 1 bytes.
  explicit TDerBlob(foundation::TSecureBytes bytes);

  TDerBlob(TDerBlob&&) noexcept = default;
  TDerBlob& operator=(TDerBlob&&) noexcept = default;
  TDerBlob(const TDerBlob&) = delete;
  TDerBlob& operator=(const TDerBlob&) = delete;

  int32_t Len() const { return static_cast<int32_t>(Bytes_.size()); }
  const uint8_t* Data() const { return Bytes_.empty() ? nullptr : Bytes_.data(); }
  uint8_t* Data() { return Bytes_.empty() ? nullptr : Bytes_.data(); }
  bool Empty() const { return Bytes_.empty(); }

 private:
  foundation::TSecureBytes Bytes_;
};

// An ordered list of blobs that owns them.
using TDerBlobList = std::vector<TDerBlob>;

// Wipes and frees a blob's bytes; the blob is empty afterwards.
void FreeDerBlob(TDerBlob& Blob);
// Frees every blob of the list and empties it.
void FreeDerBlobList(TDerBlobList& List);

// A copy of Len bytes; empty when Data is null or Len is 0 or less.
TDerBlob DerBlobFromBytes(const uint8_t* Data, int32_t Len);
// A copy of a blob; empty when the source is empty.
TDerBlob DerBlobCopy(const TDerBlob& Source);
// True when both blobs have the same length and the same bytes (two empty blobs too).
bool SameDerBlob(const TDerBlob& A, const TDerBlob& B);

// The value of a BIT STRING: the bit bytes (without the unused-bits byte) and the
// number of unused bits in the last of them.
struct TDerBitString {
  foundation::TSecureBytes Data;
  uint8_t UnusedBits = 0;
};

// An object identifier as arcs: element 0 holds the number of arcs (the capacity, on
// entry to the OID reader), elements 1 onward the arcs in order.
using TOidArcs = std::array<uint32_t, 22>;
constexpr uint32_t kOidArcsMax = 21;  // arcs that fit after the count

}  // namespace pki
