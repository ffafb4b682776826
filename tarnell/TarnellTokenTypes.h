// Tarnell's token kinds: the type chooser and the factory over all five back-ends,
// probed in the order Crystal-1B (7), Crystal-1D (8), Avtor (5), eToken Pro (2),
// iKey 1000 (3). A program reaches Tarnell's token layer through these two and then
// tokens::CurrentTokenAPI (tokens/TokenTypes.h).
#pragma once

#include "tokens/TokenTypes.h"

#include <span>

class QWidget;

namespace tarnell {

// The five kinds with their back-ends' creators, in probe order.
std::span<const tokens::TTokenAPIFactoryEntry> TarnellTokenKinds();

// tokens::ChooseTokenType over Tarnell's kinds: raises foundation::TUnicodeException
// "Please install the token drivers." when none is installed and foundation::EAbort
// when the user cancels the choice.
void ChooseTokenType(QWidget* owner, int& typeId);
// tokens::CreateTokenAPI over Tarnell's kinds: frees the current back-end first; true
// when a back-end of this type exists afterwards.
bool CreateTokenAPI(int typeId);

}  // namespace tarnell
