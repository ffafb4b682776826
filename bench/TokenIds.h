// Encryption IDs on a token as Kelvane writes them, for the benchmarks that list them:
// the answer to the PIN prompts of the benchmarks' SoftHSM2 tokens, the writing of the
// IDs, and pkcs11-tool's count of them.
#pragma once

#include "foundation/Types.h"
#include "foundation/gui/EnterPswDlg.h"

#include <cstdint>
#include <string>

class QWidget;

namespace tokens {
class TIdOperations;
}

namespace bench {

// The user PIN of the benchmarks' tokens.
inline constexpr const char* kTokenPin = "1234";

// Answers every PIN prompt with kTokenPin while it lives.
struct TokenPinPrompts final : foundation::IEnterPasswordDlgRunner {
  int Run(foundation::TEnterPasswordParams& p) override;
  foundation::ScopedEnterPasswordDlgRunner scope{*this};
};

// Writes count IDs, user_0 to user_<count - 1>, to the token of this serial number as
// Copy ID to Token does: each a new ID as Kelvane makes it (an rc2CBC PrivateKeyInfo of
// 8 key bytes, other bytes for each ID, and a description), written as the DER of its
// PrivateKeyInfo and of its description. Throws std::runtime_error when a write fails.
void WriteIds(tokens::TIdOperations& ids, QWidget* owner, const AnsiString& serial, int count);

// The number of data objects that pkcs11-tool, a process of its own with this module,
// lists on the token of this label after logging in with kTokenPin: the IDs it sees.
// -1 when it fails.
int64_t Pkcs11ToolListedIds(const std::string& module, const std::string& label);

}  // namespace bench
