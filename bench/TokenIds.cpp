/*
 * Writes generated IDs to a token through TIdOperations and counts them back through an external
 * pkcs11-tool process. TokenPinPrompts must be alive during the writes so the PIN prompts are
 * answered.
 */
#include "bench/TokenIds.h"

#include "kelvane/IdBags.h"
#include "kelvane/KelvaneMain.h"
#include "tokens/IdOperations.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bench {

int TokenPinPrompts::Run(foundation::TEnterPasswordParams& p) {
  p.password->Assign(kTokenPin);
  return 1;
}

void WriteIds(tokens::TIdOperations& ids, QWidget* owner, const AnsiString& serial, int count) {
  for (int i = 0; i < count; ++i) {
    foundation::TSecureBytes key(kelvane::kNewIdKeyLength);
    // Byte b of ID i is (i * 131 + b * 17) mod 256, so every ID gets different key bytes: for ID
    // 1, byte 2 is 131 + 34 = 165.
    for (int b = 0; b < kelvane::kNewIdKeyLength; ++b) key[b] = static_cast<uint8_t>((i * 131 + b * 17) & 0xFF);
    const AnsiString name = "user_" + std::to_string(i);
    const auto bag = kelvane::MakeNewIdBag(name, u"bench", std::move(key));
    const pki::TDerBlob keyData = bag->KeyInfo->Encode();
    const pki::TDerBlob description = kelvane::BagDescriptionDer(*bag);
    if (keyData.Empty() || !ids.WriteId(owner, name, serial, keyData.Data(), keyData.Len(), description.Data(),
                                        description.Len()))
      throw std::runtime_error("the ID " + name + " could not be written to the token");
  }
}

int64_t Pkcs11ToolListedIds(const std::string& module, const std::string& label) {
  // The module and label go inside single quotes for the shell, and stderr is discarded, so only
  // stdout lines are counted.
  const std::string command = "pkcs11-tool --module '" + module + "' --token-label '" + label + "' --login --pin " +
                              kTokenPin + " --list-objects --type data 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  int64_t count = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr)
    if (std::string_view(line).starts_with("Data object")) ++count;
  // A nonzero exit status from the tool yields -1 even when some lines were already counted.
  return ::pclose(pipe) == 0 ? count : -1;
}

}  // namespace bench
