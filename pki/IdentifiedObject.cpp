/*
 * Lets a parent decode a child inside a DER element the parent has already opened, and checks that
 * the child used it up. It also gives TsmIdentifiedObject its OID encoding, its registered
 * instance and its Clone. Clone is an encode and decode round trip through the registry's class.
 */
#include "pki/IdentifiedObject.h"

namespace pki {

// The guard's destructor clears Context on every exit, an exception from Decode included. This way
// no pointer to the caller's Ctx stays behind.
bool DecodeInContext(TsmPrimitive& Obj, const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  struct TResetContext {
    TsmPrimitive& Obj;
    ~TResetContext() { Obj.Context = nullptr; }
  } reset{Obj};
  Obj.Context = &Ctx;
  return Obj.Decode(Data, Len, Pos);
}

bool DerContextExhausted(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx) {
  if (!Ctx.More) return true;
  // Ctx.More still set means the child stopped early. One more DerMoreElements must then reach the
  // end.
  return DerMoreElements(Data, Len, Pos, Ctx) && !Ctx.More;
}

TDerBlob TsmIdentifiedObject::GetOidDer() const { return OidIndexToDer(OidIndex()); }

std::unique_ptr<TsmIdentifiedObject> TsmIdentifiedObject::CreateRegisteredInstance() const {
  return CreateObjectAs<TsmIdentifiedObject>(ClassOfOidIndex(OidIndex()));
}

std::unique_ptr<TsmIdentifiedObject> TsmIdentifiedObject::Clone() const {
  std::unique_ptr<TsmIdentifiedObject> copy = CreateRegisteredInstance();
  // Null when no class can be created, or when the re-decode fails.
  if (copy == nullptr || !DecodeWholeBlobAndFree(*copy, Encode())) return nullptr;
  return copy;
}

}  // namespace pki
