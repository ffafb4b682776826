/*
 * Builds, copies, compares and frees TDerBlob values. Copies made here pass through the checking
 * constructor, and freeing assigns an empty blob so the old bytes are released by assignment.
 */
#include "pki/DerBlob.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace pki {

TDerBlob::TDerBlob(foundation::TSecureBytes bytes) : Bytes_(std::move(bytes)) {
  // Len() casts the size to int32_t, so this bound keeps that cast exact.
  if (Bytes_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::overflow_error("DER encoding longer than 2^31 - 1 bytes");
}

void FreeDerBlob(TDerBlob& Blob) { Blob = TDerBlob(); }

void FreeDerBlobList(TDerBlobList& List) { List.clear(); }

TDerBlob DerBlobFromBytes(const uint8_t* Data, int32_t Len) {
  if (Data == nullptr || Len <= 0) return {};
  return TDerBlob(foundation::TSecureBytes(Data, static_cast<size_t>(Len)));
}

TDerBlob DerBlobCopy(const TDerBlob& Source) { return DerBlobFromBytes(Source.Data(), Source.Len()); }

bool SameDerBlob(const TDerBlob& A, const TDerBlob& B) {
  // Comparing lengths first lets two empty blobs match without handing their null Data to memcmp.
  return A.Len() == B.Len() && (A.Len() == 0 || std::memcmp(A.Data(), B.Data(), A.Len()) == 0);
}

}  // namespace pki
