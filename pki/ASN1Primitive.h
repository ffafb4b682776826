// The root of every DER object: an object decodes itself from a buffer and encodes
// itself into a TDerBlob. The codec's list writers, SEQUENCE OF reader and whole-blob
// decoder work on it; the object model (IdentifiedObject.h) derives its classes from
// it, each with a class descriptor (ClassReference.h).
#pragma once

#include "pki/ClassReference.h"
#include "pki/DerBlob.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pki {

class TASN1Primitive {
 public:
  static const TClass Class;
  // The descriptor of the object's own class.
  virtual const TClass& ClassType() const { return Class; }

  virtual ~TASN1Primitive() = default;

  // Reads the object at Pos in Data[0, Len) and moves Pos past it. Never throws on
  // malformed input: a refusal is False, and the object may be left partly filled.
  virtual bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) = 0;
  // The object's DER encoding in a new blob owned by the caller.
  virtual TDerBlob Encode() const = 0;
};

inline constexpr TClass TASN1Primitive::Class{"TASN1Primitive"};

// An ordered list that owns its objects.
using TObjectList = std::vector<std::unique_ptr<TASN1Primitive>>;

// Frees every object of the list in index order and empties the list.
void ClearObjectList(TObjectList& List);

// The object as a T, or null (the object freed) when it is not one.
template <class T, class U>
std::unique_ptr<T> DynamicUniqueCast(std::unique_ptr<U> Object) {
  T* cast = dynamic_cast<T*>(Object.get());
  if (cast == nullptr) return nullptr;
  Object.release();
  return std::unique_ptr<T>(cast);
}

// A new object of Cls as a T: null when Cls is abstract or does not descend from T.
template <class T>
std::unique_ptr<T> CreateObjectAs(const TClass& Cls) {
  if (Cls.IsAbstract() || !Cls.InheritsFrom(T::Class)) return nullptr;
  return DynamicUniqueCast<T>(Cls.Create());
}

}  // namespace pki
