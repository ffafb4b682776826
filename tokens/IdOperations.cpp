#include "tokens/IdOperations.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"
#include "pki/DerReader.h"

#include <cstdint>

namespace tokens {
namespace {

// The ID's name, the token's name and serial number; the second for a token without a
// name.
constexpr char16_t kIdGoneText[] =
    u"The ID \"%s\" is no longer on the token \"%s\" (serial number %s), or it is not whole there: it was "
    u"deleted or cut short since the token was read.";
constexpr char16_t kIdGoneUnnamedText[] =
    u"The ID \"%s\" is no longer on the token with the serial number %s, or it is not whole there: it was "
    u"deleted or cut short since the token was read.";

}  // namespace

TIdOperations* IdOperationsOf(TAbstractTokenAPI* api) { return dynamic_cast<TIdOperations*>(api); }

void ShowIdGone(QWidget* owner, const AnsiString& name, const WideString& tokenName, const AnsiString& serial) {
  const WideString wideName = foundation::AnsiToWide(name);
  const WideString wideSerial = foundation::AnsiToWide(serial);
  foundation::ErrorBoxW(tokenName.empty()
                            ? foundation::FormatMsgW(kIdGoneUnnamedText, {wideName, wideSerial})
                            : foundation::FormatMsgW(kIdGoneText, {wideName, tokenName, wideSerial}),
                        owner);
}

bool IsHalfWrittenIdData(const uint8_t* data, size_t size) {
  // Beyond what the DER reader can measure the data is not ID data at all, but it was
  // written: never taken for half-written.
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  // Data too deeply nested to judge is left alone, as written.
  int32_t treeLen = 0;
  return pki::DerLeadingTree(data, static_cast<int32_t>(size), treeLen) == pki::TDerLeadingTree::None;
}

}  // namespace tokens
