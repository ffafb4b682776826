/*
 * Supplies the shared product record: Kelvane's program enumerator and its name.
 */
#include "foundation/Product.h"

namespace foundation {

const TProductInfo kProductInfo{TProgram::Kelvane, u"Kelvane"};

}  // namespace foundation
