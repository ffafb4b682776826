#include "tokens/IdOperations.h"

#include "pki/DerReader.h"

#include <cstdint>

namespace tokens {

TIdOperations* IdOperationsOf(TAbstractTokenAPI* api) { return dynamic_cast<TIdOperations*>(api); }

bool IsHalfWrittenIdData(const uint8_t* data, size_t size) {
  // Beyond what the DER reader can measure the data is not ID data at all, but it was
  // written: never taken for half-written.
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  // Data too deeply nested to judge is left alone, as written.
  int32_t treeLen = 0;
  return pki::DerLeadingTree(data, static_cast<int32_t>(size), treeLen) == pki::TDerLeadingTree::None;
}

}  // namespace tokens
