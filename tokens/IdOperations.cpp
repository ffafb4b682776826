#include "tokens/IdOperations.h"

namespace tokens {

TIdOperations* IdOperationsOf(TAbstractTokenAPI* api) { return dynamic_cast<TIdOperations*>(api); }

}  // namespace tokens
