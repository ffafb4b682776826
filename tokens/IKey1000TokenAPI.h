// The iKey 1000 back-end (token type 3, "Rainbow iKey1000", library IKEYAPI.dll): the
// token interface over the iKey routines. It turns serial number texts into the
// 8-byte serial numbers, builds the token object label of an ID name, repeats an ID
// operation after a PIN prompt until the PIN is right or the user gives up, keeps the
// last iKey code and shows the errors. Its dialogs run on the caller's thread (main
// thread only).
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "tokens/IKeyUtil.h"
#include "tokens/IdOperations.h"
#include "tokens/TokenAPI.h"

#include <memory>
#include <vector>

class QWidget;

namespace tokens {

// Help contexts of the ID operations' prompts and boxes.
constexpr int kIKeyReadIdHelp = 15001;
constexpr int kIKeyWriteIdHelp = 2016;
constexpr int kIKeyDeleteIdHelp = 2017;

class TiKey1000TokenAPI : public TAbstractTokenAPI, public TIdOperations {
 public:
  TiKey1000TokenAPI() = default;

  // ---- The token interface ---------------------------------------------------------
  int GetTokenType() const override { return kTokenTypeIKey1000; }
  bool GetFlagA() const override { return true; }
  // Creates a context to see whether the library answers; a failure is kept.
  bool InitLibrary() override;
  // Shows the iKey selection dialog; the row chosen with OK becomes the chosen token.
  // A cancelled selection leaves no token chosen.
  bool SelectToken(QWidget* owner, const WideString& caption, const WideString& prompt) override;
  // Reads the key data of the ID of this name, asking for the PIN as needed. When
  // serial holds a serial number on entry (the browsed token), that token alone is
  // asked: while it is not inserted the box asks for it, and no other device is
  // opened. Without one, the first inserted token that holds the ID is read. A failure
  // is shown in a box that offers Retry.
  bool ReadId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
              AnsiString& serial) override;
  bool IsDriverPresent() override;
  // Empty while no token is chosen.
  void GetSerialNumber(AnsiString& serial) override;
  void GetTokenLabel(const AnsiString& serial, WideString& label) override;
  // Reads the token name only. Kelvane asks for the user PIN first (as its listing
  // does); Tarnell reads the name without a PIN and shows no error box.
  bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                    WideString& tokenName, WideString& errorText, bool& ready, bool& flagX,
                    bool& flagY, bool& flagZ) override;
  // Resets the security state of the token of the last successful ReadId: true when it
  // was reset; otherwise the code (6 before any ReadId) is kept as the last error.
  bool ResetSecurityState() override;
  // Shows the iKey token editor for the token with this serial number; false (and
  // nothing shown) when the serial text does not parse. The object is not touched.
  bool OpenTokenEditor(QWidget* owner, const AnsiString& serial,
                       std::unique_ptr<QObject>& object) override;
  int LastErrorCode() const override { return lastError_; }
  uint8_t ErrorDomain() const override { return kErrorDomainIKey; }
  void ErrorText(int code, WideString& text) const override;

  // ---- The ID operations (Kelvane) ---------------------------------------------------
  // True only when the ID was written; failures have been shown, cancels end silently.
  // An ID written whose ending reset failed is true, with a box that says so (the
  // reset's code is the last error).
  // Key data or a description above kMaxIKeyIdFileSize is refused with an error box
  // before the token is touched.
  bool WriteId(QWidget* owner, const AnsiString& name, const AnsiString& serial, const uint8_t* key,
               int keyLength, const uint8_t* description, int descriptionLength) override;
  // Removes the directory the ID was read from (the label of its name when it came
  // from no listing) when heldKey accepts the key file it holds now; otherwise the
  // directory stays and a warning box says so. A removal whose ending reset failed is
  // said in a box too (the reset's code is the last error).
  bool DeleteId(QWidget* owner, const TiKeyId& id, const AnsiString& serial, const TKeyCheck& heldKey) override;
  // ReadId of the directory the ID was read from (the label of its name when it came
  // from no listing).
  TListedIdRead ReadListedId(QWidget* owner, const TiKeyId& id, foundation::TSecureBytes& data,
                             AnsiString& serial) override;
  // Asks for the user PIN, then lists the IDs with their keys. When the prompt is
  // cancelled nothing is listed: the token name is read without a PIN, ready stays
  // false and the error text is that of 260 ("PIN required"); no box is shown.
  bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                    WideString& tokenName, WideString& errorText, bool& ready, bool& flagX,
                    bool& flagY, bool& flagZ, std::vector<std::unique_ptr<TiKeyId>>& ids,
                    std::vector<std::unique_ptr<TMasterKeyData>>& keys) override;

 private:
  // The shared listing: with lists when ids is given (and the PIN asked), the name
  // only otherwise.
  bool Enumerate(QWidget* owner, const AnsiString& serial, WideString& tokenName,
                 WideString& errorText, bool& ready, bool& flagX, bool& flagY, bool& flagZ,
                 std::vector<std::unique_ptr<TiKeyId>>* ids,
                 std::vector<std::unique_ptr<TMasterKeyData>>* keys, bool askPin, bool showErrors);
  // ReadId of the directory of this label; name is the ID's, for the boxes. Gone, after
  // its box, when the browsed token is inserted but no longer holds the directory with
  // a whole key file.
  TListedIdRead ReadDirectory(QWidget* owner, const AnsiString& name, const AnsiString& label,
                              foundation::TSecureBytes& data, AnsiString& serial);
  // Keeps a non-zero code as the last error.
  void Keep(int32_t code) {
    if (code != 0) lastError_ = code;
  }
  // The serial of a text; false (last error 6) when it does not parse.
  bool ParseSerial(const AnsiString& text, TIKeySerial& serial);

  int32_t lastError_ = 0;
  TIKeySerial lastReadSerial_{};
  TIKeySerial chosenSerial_{};
};

// The factory's creator for type 3.
std::unique_ptr<TAbstractTokenAPI> NewIKey1000TokenAPI();

}  // namespace tokens
