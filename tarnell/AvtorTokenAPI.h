// The Avtor back-end (token type 5, "Avtor Passive Token", PKCS#11 module
// cryptokidll.dll): the PKCS#11 back-end's code with the Avtor variant. It has its own
// loader and use count, retries a failed start, reads the slot list at every
// selection, checks its cached sessions, offers no Edit in the selection dialog and
// has no token editor. It stores no IDs: the ID operations answer false with their
// outputs cleared.
#pragma once

#include "tokens/Pkcs11TokenAPI.h"

#include <memory>

namespace tarnell {

class TAvtorTokenAPI final : public tokens::TPKCS11TokenAPI {
 public:
  TAvtorTokenAPI();

  uint8_t GetFlagSetA() const override { return 0; }
  bool ReadId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
              AnsiString& serial) override;
  bool IsDriverPresent() override { return false; }
  bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                    WideString& tokenName, WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                    bool& flagZ) override;
  bool ResetSecurityState() override { return false; }
  // As the PKCS#11 back-end; a token that is not present is kept as
  // CKR_TOKEN_NOT_PRESENT, whose text then names the serial asked for.
  bool ChangeUserPin(QWidget* owner, const AnsiString& serial, const foundation::TShortString& oldPin,
                     const foundation::TShortString& newPin, bool& flag) override;
  // No token editor: frees the object, false.
  bool OpenTokenEditor(QWidget* owner, const AnsiString& serial, std::unique_ptr<QObject>& object) override;
  // The text of a return value; CKR_TOKEN_NOT_PRESENT after a PIN change reads
  // "The specified token could not be found", then "S/N " and the serial on a new
  // paragraph.
  void ErrorText(int code, WideString& text) const override;

  // No IDs on an Avtor token.
  bool WriteId(QWidget* owner, const AnsiString& name, const AnsiString& serial, const uint8_t* key,
               int keyLength, const uint8_t* description, int descriptionLength) override;
  bool DeleteId(QWidget* owner, const tokens::TiKeyId& id, const AnsiString& serial,
                const tokens::TKeyCheck& heldKey) override;
  bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                    WideString& tokenName, WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                    bool& flagZ, std::vector<std::unique_ptr<tokens::TiKeyId>>& ids,
                    std::vector<std::unique_ptr<tokens::TMasterKeyData>>& keys) override;

 private:
  AnsiString pinSerial_;  // the serial of the last PIN change
};

// The factory's creator for type 5.
std::unique_ptr<tokens::TAbstractTokenAPI> NewAvtorTokenAPI();

}  // namespace tarnell
