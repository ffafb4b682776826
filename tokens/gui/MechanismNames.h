// Display names of PKCS#11 mechanism types, as the token details list shows them.
#pragma once

#include "foundation/Types.h"

#include <p11-kit/pkcs11.h>

#include <span>

namespace tokens {

struct TMechanismNameEntry {
  CK_MECHANISM_TYPE type;
  const char* name;  // the PKCS#11 name without "CKM_"
};

// The mechanism types that have a name, in ascending order of their values.
std::span<const TMechanismNameEntry> MechanismNameTable();

// The name of a mechanism type: its table name, or for any other value "CKM_" and the
// value in upper-case hexadecimal right-aligned in 8 characters ("CKM_    1050").
void MechanismName(CK_MECHANISM_TYPE mechanism, AnsiString& name);

}  // namespace tokens
