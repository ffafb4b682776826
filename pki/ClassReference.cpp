/*
 * Holds the two TClass members that throw EAbstractError, which carries the class name, when an
 * object or value is abstract.
 */
#include "pki/ClassReference.h"

#include "pki/ASN1Primitive.h"

#include <string>

namespace pki {

std::unique_ptr<TASN1Primitive> TClass::Create() const {
  // A null factory marks an abstract class, so it throws rather than calling through a null
  // pointer.
  if (Factory == nullptr) throw EAbstractError("abstract class " + std::string(Name) + " cannot be created");
  return Factory();
}

void TClass::ThrowAbstract(const char* What) const {
  throw EAbstractError("abstract call: " + std::string(What) + " of " + std::string(Name));
}

}  // namespace pki
