// The root of every DER object: what the codec's list writers, SEQUENCE OF reader and
// whole-blob decoder need of an object. The object model derives its classes from it.
#pragma once

#include "pki/DerBlob.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

class TASN1Primitive {
 public:
  virtual ~TASN1Primitive() = default;

  // Reads the object at Pos in Data[0, Len) and moves Pos past it. Never throws on
  // malformed input: a refusal is False.
  virtual bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) = 0;
  // The object's DER encoding in a new blob owned by the caller.
  virtual TDerBlob Encode() const = 0;
};

// An ordered list that owns its objects.
using TObjectList = std::vector<std::unique_ptr<TASN1Primitive>>;

// Makes a new, empty object of one class (the class's virtual constructor).
using TASN1Factory = std::unique_ptr<TASN1Primitive> (*)();

// Frees every object of the list in index order and empties the list.
void ClearObjectList(TObjectList& List);

}  // namespace pki
