// The constant tables of the OID table source (OidTableData.cpp) in the form the
// lookups of OidTable.cpp use. Internal to the library and its tests.
#pragma once

#include "pki/ClassReference.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace pki::oidtable {

// Every arc of the table, entry after entry.
std::span<const uint32_t> Arcs();
// kOidTableSize + 1 offsets into Arcs: entry i is [Starts()[i], Starts()[i + 1]).
std::span<const uint16_t> Starts();

// The registry's class for an index below kOidTableSize.
const TClass& RegisteredClass(uint16_t Index);
// The name of the class that stands for the index once it is built, whether it is
// registered yet or not; empty for an OID without a class of its own.
std::string_view DesignatedClassName(uint16_t Index);

constexpr uint32_t kGeneralNameChoices = 9;
// The class of the GeneralName choice of a context tag below kGeneralNameChoices, or
// null while it is not built; and the name of the class that stands for it.
const TClass* GeneralNameSlotClass(uint32_t Tag);
std::string_view GeneralNameSlotName(uint32_t Tag);

}  // namespace pki::oidtable
