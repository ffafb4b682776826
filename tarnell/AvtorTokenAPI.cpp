/*
 * Builds the Avtor token back-end from the PKCS#11 back-end, set up through a variant with its own
 * module loader and use count. The ID operations either pass to the abstract base or answer false.
 * ChangeUserPin records the serial it was asked for, so that ErrorText can name that serial when a
 * code reads CKR_TOKEN_NOT_PRESENT.
 */
#include "tarnell/AvtorTokenAPI.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "tokens/TokenMessages.h"

namespace tarnell {
namespace {

using tokens::TCryptokiShare;

// The Avtor module's loader and use count, apart from the eToken's.
TCryptokiShare& AvtorShare() {
  // A function-local static, so all Avtor instances share one loader and use count, created on
  // first use.
  static TCryptokiShare share;
  return share;
}

// Ties the Avtor token type to AvtorShare, so this back-end loads and counts its module apart from
// other PKCS#11 variants.
const tokens::TPKCS11Variant kAvtorVariant{tokens::kTokenTypeAvtor, &AvtorShare, true, false, true};

}  // namespace

TAvtorTokenAPI::TAvtorTokenAPI() : TPKCS11TokenAPI(kAvtorVariant) {}

bool TAvtorTokenAPI::ReadId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
                            AnsiString& serial) {
  return TAbstractTokenAPI::ReadId(owner, name, data, serial);  // cleared, false
}

bool TAvtorTokenAPI::EnumerateIds(QWidget* owner, const void* reserved, int reservedSize,
                                  const AnsiString& serial, WideString& tokenName, WideString& errorText,
                                  bool& ready, bool& flagX, bool& flagY, bool& flagZ) {
  // Cleared, false.
  return TAbstractTokenAPI::EnumerateIds(owner, reserved, reservedSize, serial, tokenName, errorText, ready,
                                         flagX, flagY, flagZ);
}

bool TAvtorTokenAPI::ChangeUserPin(QWidget* owner, const AnsiString& serial,
                                   const foundation::TShortString& oldPin,
                                   const foundation::TShortString& newPin, bool& flag) {
  // The serial is kept before the call, so it is there even when the change fails. It is never
  // cleared, so a later CKR_TOKEN_NOT_PRESENT text still names the serial of the last PIN change.
  pinSerial_ = serial;
  return TPKCS11TokenAPI::ChangeUserPin(owner, serial, oldPin, newPin, flag);
}

bool TAvtorTokenAPI::OpenTokenEditor(QWidget* owner, const AnsiString& serial, std::unique_ptr<QObject>& object) {
  return TAbstractTokenAPI::OpenTokenEditor(owner, serial, object);
}

void TAvtorTokenAPI::ErrorText(int code, WideString& text) const {
  // The code goes through uint32_t first, so a negative int becomes its 32-bit unsigned value
  // instead of sign-extending into a wider CK_RV.
  if (static_cast<CK_RV>(static_cast<uint32_t>(code)) != CKR_TOKEN_NOT_PRESENT) {
    TPKCS11TokenAPI::ErrorText(code, text);
    return;
  }
  text = foundation::MsgText(tokens::kMsgSpecifiedTokenNotFound);
  // With no PIN change yet, the text is only the message.
  if (!pinSerial_.empty()) text += u"\r\n\r\nS/N " + foundation::AnsiToWide(pinSerial_);
}

bool TAvtorTokenAPI::WriteId(QWidget*, const AnsiString&, const AnsiString&, const uint8_t*, int, const uint8_t*,
                             int) {
  return false;
}

bool TAvtorTokenAPI::DeleteId(QWidget*, const tokens::TiKeyId&, const AnsiString&, const tokens::TKeyCheck&) {
  return false;
}

bool TAvtorTokenAPI::EnumerateIds(QWidget* owner, const void* reserved, int reservedSize,
                                  const AnsiString& serial, WideString& tokenName, WideString& errorText,
                                  bool& ready, bool& flagX, bool& flagY, bool& flagZ,
                                  std::vector<std::unique_ptr<tokens::TiKeyId>>&,
                                  std::vector<std::unique_ptr<tokens::TMasterKeyData>>&) {
  // The id and key vectors are ignored and left as they are; the result is that of the narrower
  // overload.
  return EnumerateIds(owner, reserved, reservedSize, serial, tokenName, errorText, ready, flagX, flagY, flagZ);
}

std::unique_ptr<tokens::TAbstractTokenAPI> NewAvtorTokenAPI() { return std::make_unique<TAvtorTokenAPI>(); }

}  // namespace tarnell
