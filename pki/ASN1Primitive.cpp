#include "pki/ASN1Primitive.h"

namespace pki {

void ClearObjectList(TObjectList& List) {
  for (auto& object : List) object.reset();
  List.clear();
}

}  // namespace pki
