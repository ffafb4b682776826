/*
 * Gives foundation's product record the program identity Tarnell, named Tarnell.
 */
#include "foundation/Product.h"

namespace foundation {

const TProductInfo kProductInfo{TProgram::Tarnell, u"Tarnell"};

}  // namespace foundation
