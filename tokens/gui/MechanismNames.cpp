/*
 * Maps PKCS#11 mechanism types to names through a table built from the included list. A
 * compile-time check keeps that table in ascending order so the lookup can binary-search it.
 */
#include "tokens/gui/MechanismNames.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tokens {
namespace {

#define M(name) TMechanismNameEntry{CKM_##name, #name}
constexpr TMechanismNameEntry kMechanismNames[] = {
#include "tokens/gui/MechanismNameTable.inc"
};
#undef M

// The order must be strictly ascending, so a duplicated value also fails the build.
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kMechanismNames); ++i)
    if (kMechanismNames[i - 1].type >= kMechanismNames[i].type) return false;
  return true;
}
static_assert(Ascending(), "the mechanism names are looked up by binary search");

}  // namespace

std::span<const TMechanismNameEntry> MechanismNameTable() { return kMechanismNames; }

void MechanismName(CK_MECHANISM_TYPE mechanism, AnsiString& name) {
  const auto* end = std::end(kMechanismNames);
  const auto* it = std::lower_bound(
      std::begin(kMechanismNames), end, mechanism,
      [](const TMechanismNameEntry& entry, CK_MECHANISM_TYPE value) { return entry.type < value; });
  if (it != end && it->type == mechanism) {
    name = it->name;
    return;
  }
  // Room for "CKM_", up to 16 hex digits of a 64-bit value and the terminator; %8lX pads shorter
  // values with spaces to 8 digits.
  char text[4 + 16 + 1];
  std::snprintf(text, sizeof text, "CKM_%8lX", static_cast<unsigned long>(mechanism));
  name = text;
}

}  // namespace tokens
