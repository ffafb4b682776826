// The library's OID table and the OID class registry.
//
// The table lists the 490 object identifiers the library knows, in ascending order of
// their arcs compared one by one (an OID sorts before the longer OIDs it is a prefix
// of); an OID index (0 to 489) names an entry, and OidUnknown (490) stands for any OID
// that is not in it. The registry gives, for every index 0 to 490, the class that
// stands for the OID; OIDs without a class of their own, and OidUnknown, hold the
// placeholder TsmIdentifiedObjectUnimplemented, so readers refuse them. Both are
// constant data of one table source (OidTableData.cpp), which also names the class of
// every GeneralName choice.
//
// Readers create objects from the OIDs they meet: DerReadRegisteredClass reads an OID
// and answers its class when that descends from the base the position allows;
// CreateFromOid also creates the (empty) object, which the reader then decodes.
#pragma once

#include "pki/ASN1Primitive.h"
#include "pki/ClassReference.h"
#include "pki/DerBlob.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace pki {

constexpr uint16_t kOidTableSize = 490;  // entries 0 to 489
constexpr uint16_t OidUnknown = 490;     // any OID that is not in the table

// The maker's private enterprise arc, under which the table's entries 271 to 286 lie.
// It must sort between 1.3.6.1.4.1.311 and 1.3.6.1.4.1.19398 to keep the table's order.
inline constexpr std::string_view kMakerPrivateArc = "1.3.6.1.4.1.18032";

// The arcs of a table entry; empty for OidUnknown and above.
std::span<const uint32_t> OidTableEntry(uint16_t Index);

// The index of the OID (Arcs[0] arcs from Arcs[1]) in the table, or OidUnknown.
uint16_t OidIndexOfArcs(const TOidArcs& Arcs);

// The DER OBJECT IDENTIFIER of a table entry; empty for OidUnknown and above.
TDerBlob OidIndexToDer(uint16_t Index);

// An OBJECT IDENTIFIER looked up in the table. False (Index OidUnknown) when no OID can
// be read; True for any OID read, with Index OidUnknown when it is not in the table.
// Pos as DerReadOidArcs.
bool DerReadOidIndex(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& Index);

// The class the registry holds for the index (the placeholder for OidUnknown and for
// indexes above it). An index that is not OidUnknown but holds the placeholder calls
// ParseFailed first.
const TClass& ClassOfOidIndex(uint16_t Index);

// Reads an OBJECT IDENTIFIER at Pos and answers the class the registry holds for it
// when that class descends from Base; otherwise (no OID, an OID outside the table, a
// class of another branch, the placeholder) ParseFailed and null, with Index
// OidUnknown. Index is the OID's index. Pos as DerReadOidArcs.
const TClass* DerReadRegisteredClass(const uint8_t* Data, int32_t Len, int32_t& Pos, const TClass& Base,
                                     uint16_t& Index);

// Reads an OBJECT IDENTIFIER at Pos and creates an empty object of its registered
// class, which must descend from T; null (ParseFailed) otherwise. The caller decodes
// the object (with DecodeInContext when it has opened the element that holds its
// content) and frees it when that fails.
template <class T>
std::unique_ptr<T> CreateFromOid(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& Index) {
  const TClass* cls = DerReadRegisteredClass(Data, Len, Pos, T::Class, Index);
  return cls != nullptr ? CreateObjectAs<T>(*cls) : nullptr;
}

// The class of a GeneralName choice by its context tag (0 otherName to 8
// registeredID); null for a tag above 8 and for a choice whose class is not built.
const TClass* GeneralNameClassOfTag(uint32_t Tag);

// Test seam: while an override lives, ClassOfOidIndex answers Class for Index, so that
// tests can drive the registry's readers with classes of their own. Overrides nest and
// must end in the reverse order of their creation; none may be created or ended while
// another thread reads the registry. Class must be a concrete TsmIdentifiedObject.
class TOidClassOverride {
 public:
  TOidClassOverride(uint16_t Index, const TClass& Class);
  ~TOidClassOverride();
  TOidClassOverride(const TOidClassOverride&) = delete;
  TOidClassOverride& operator=(const TOidClassOverride&) = delete;

 private:
  friend const TClass& ClassOfOidIndex(uint16_t Index);
  // The class the innermost live override gives Index, or null.
  static const TClass* Find(uint16_t Index);

  uint16_t Index_;
  const TClass& Class_;
  const TOidClassOverride* Outer_;
};

}  // namespace pki
