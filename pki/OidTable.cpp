/*
 * Translates between OBJECT IDENTIFIERs, their indexes in the constant table that oidtable stores
 * as one flat arc array with start offsets, and the classes registered for them. DerReadOidIndex
 * parses arcs with DerReadOidArcs and binary-searches them through OidIndexOfArcs.
 * DerReadRegisteredClass then takes the class from ClassOfOidIndex, which asks the chain of live
 * TOidClassOverride objects before the registry, and checks it against the caller's base.
 * OidIndexToDer goes the other way, unpacking an entry into TOidArcs for DerEncodeOidArcs.
 */
#include "pki/OidTable.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/IdentifiedObject.h"
#include "pki/OidTableData.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace pki {
namespace {

// The innermost live override of the test seam.
std::atomic<const TOidClassOverride*> gInnermostOverride{nullptr};

}  // namespace

std::span<const uint32_t> OidTableEntry(uint16_t Index) {
  if (Index >= kOidTableSize) return {};
  const std::span<const uint16_t> starts = oidtable::Starts();
  // Entry i runs from Starts()[i] to Starts()[i + 1]; the extra last start bounds entry 489.
  return oidtable::Arcs().subspan(starts[Index], starts[Index + 1] - starts[Index]);
}

uint16_t OidIndexOfArcs(const TOidArcs& Arcs) {
  // Arcs[0] is the arc count; refusing a count above kOidArcsMax keeps the span below inside Arcs.
  if (Arcs[0] > kOidArcsMax) return OidUnknown;
  const std::span<const uint32_t> wanted(Arcs.data() + 1, Arcs[0]);
  // The table is in ascending order of the arcs compared one by one, so the first
  // entry not below the wanted OID is the only one that can equal it.
  uint16_t low = 0;
  uint16_t high = kOidTableSize;
  while (low < high) {
    // Half the distance is added to low so the sum stays in uint16_t; low 0 and high 490 give mid
    // 245.
    const uint16_t mid = static_cast<uint16_t>(low + (high - low) / 2);
    const std::span<const uint32_t> entry = OidTableEntry(mid);
    if (std::lexicographical_compare(entry.begin(), entry.end(), wanted.begin(), wanted.end()))
      low = static_cast<uint16_t>(mid + 1);
    else
      high = mid;
  }
  // low reaches kOidTableSize when the OID sorts after every entry.
  if (low < kOidTableSize && std::ranges::equal(OidTableEntry(low), wanted)) return low;
  return OidUnknown;
}

TDerBlob OidIndexToDer(uint16_t Index) {
  const std::span<const uint32_t> entry = OidTableEntry(Index);
  TDerBlob out;
  if (entry.empty()) return out;
  TOidArcs arcs{};
  arcs[0] = static_cast<uint32_t>(entry.size());
  std::ranges::copy(entry, arcs.begin() + 1);
  DerEncodeOidArcs(arcs, out);
  return out;
}

bool DerReadOidIndex(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& Index) {
  Index = OidUnknown;
  TOidArcs arcs{};
  if (!DerReadOidArcs(Data, Len, Pos, arcs)) {
    ParseFailed();
    return false;
  }
  Index = OidIndexOfArcs(arcs);
  // An OID outside the table reports ParseFailed yet still returns true, because an OID was read.
  if (Index == OidUnknown) ParseFailed();
  return true;
}

const TClass& ClassOfOidIndex(uint16_t Index) {
  if (const TClass* overridden = TOidClassOverride::Find(Index)) return *overridden;
  if (Index >= kOidTableSize) return TsmIdentifiedObjectUnimplemented::Class;
  const TClass& registered = oidtable::RegisteredClass(Index);
  if (&registered == &TsmIdentifiedObjectUnimplemented::Class) ParseFailed();
  return registered;
}

const TClass* DerReadRegisteredClass(const uint8_t* Data, int32_t Len, int32_t& Pos, const TClass& Base,
                                     uint16_t& Index) {
  if (!DerReadOidIndex(Data, Len, Pos, Index)) return nullptr;
  const TClass& cls = ClassOfOidIndex(Index);
  if (cls.IsAbstract() || !cls.InheritsFrom(Base)) {
    ParseFailed();
    // Reset so that a refused class never leaves a usable index behind.
    Index = OidUnknown;
    return nullptr;
  }
  return &cls;
}

const TClass* GeneralNameClassOfTag(uint32_t Tag) {
  return Tag < oidtable::kGeneralNameChoices ? oidtable::GeneralNameSlotClass(Tag) : nullptr;
}

TOidClassOverride::TOidClassOverride(uint16_t Index, const TClass& Class)
    : Index_(Index), Class_(Class), Outer_(gInnermostOverride.load()) {
  if (Class.IsAbstract() || !Class.InheritsFrom(TsmIdentifiedObject::Class))
    throw std::invalid_argument("an OID class override needs a concrete TsmIdentifiedObject");
  // Each override keeps the one that was live before it, so Find walks newest first and the newest
  // wins for a repeated index.
  gInnermostOverride.store(this);
}

TOidClassOverride::~TOidClassOverride() { gInnermostOverride.store(Outer_); }

const TClass* TOidClassOverride::Find(uint16_t Index) {
  for (const TOidClassOverride* o = gInnermostOverride.load(std::memory_order_acquire); o != nullptr; o = o->Outer_)
    if (o->Index_ == Index) return &o->Class_;
  return nullptr;
}

}  // namespace pki
