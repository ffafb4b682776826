#include "tokens/IKey1000TokenAPI.h"

#include "foundation/Messages.h"
#include "foundation/Product.h"
#include "foundation/Utils.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "tokens/Crc16.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyIdDirs.h"
#include "tokens/IKeyPinPrompt.h"
#include "tokens/TokenMessages.h"
#include "tokens/gui/IKeyEdit.h"
#include "tokens/gui/IKeySel.h"

namespace tokens {
namespace {

constexpr int kPinLengthLimit = 255;
// The read box: Retry and Cancel, the error icon, a Help button.
constexpr uint32_t kReadIdBoxFlags = foundation::MB_RETRYCANCEL | foundation::MB_ICONERROR |
                                     foundation::MB_HELP;

// The refusal of an ID too large for the token's files.
constexpr char kIdTooLargeText[] =
    "The ID \"%s\" was not copied to the token: its key data or description is larger "
    "than the %d bytes an iKey token can give back.";

// What Copy ID to Token and Delete ID did when only the reset after it failed.
constexpr char kWrittenText[] = "The ID \"%s\" was written to the token";
constexpr char kRemovedText[] = "The ID \"%s\" was removed from the token";

// What Delete ID says of a directory it left because of the key it holds now.
constexpr char kKeptDirectoryText[] =
    "The ID \"%s\" was left on the token: the key it holds now is not a key that the ID store holds for "
    "this name.";

WideString Bracketed(uint8_t message) { return u"<" + foundation::MsgText(message) + u">"; }

bool IsKelvane() { return foundation::kProductInfo.program == foundation::TProgram::Kelvane; }

}  // namespace

std::unique_ptr<TAbstractTokenAPI> NewIKey1000TokenAPI() {
  return std::make_unique<TiKey1000TokenAPI>();
}

bool TiKey1000TokenAPI::ParseSerial(const AnsiString& text, TIKeySerial& serial) {
  if (IKeySerialFromText(text, serial)) return true;
  Keep(kIKeyNoDevice);
  return false;
}

bool TiKey1000TokenAPI::InitLibrary() {
  const int32_t code = IKeyProbeLibrary();
  Keep(code);
  return code == kIKeyOk;
}

bool TiKey1000TokenAPI::SelectToken(QWidget* owner, const WideString& caption,
                                    const WideString& prompt) {
  chosenSerial_.fill(0);
  return gui::ExecIKeySelDialog(chosenSerial_, owner, caption, prompt);
}

bool TiKey1000TokenAPI::IsDriverPresent() { return IKeyIsDriverPresent(); }

void TiKey1000TokenAPI::GetSerialNumber(AnsiString& serial) {
  serial.clear();
  if (chosenSerial_ != TIKeySerial{}) IKeySerialToText(chosenSerial_, serial);
}

void TiKey1000TokenAPI::GetTokenLabel(const AnsiString& serial, WideString& label) {
  WideString name, error;
  bool ready = false, x = false, y = false, z = false;
  if (EnumerateIds(nullptr, nullptr, 0, serial, name, error, ready, x, y, z)) label = name;
}

bool TiKey1000TokenAPI::EnumerateIds(QWidget* owner, const void* reserved, int reservedSize,
                                     const AnsiString& serial, WideString& tokenName,
                                     WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                                     bool& flagZ) {
  const bool kelvane = IsKelvane();
  return Enumerate(owner, serial, tokenName, errorText, ready, flagX, flagY, flagZ, nullptr,
                   nullptr, kelvane, kelvane);
}

bool TiKey1000TokenAPI::EnumerateIds(QWidget* owner, const void* reserved, int reservedSize,
                                     const AnsiString& serial, WideString& tokenName,
                                     WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                                     bool& flagZ, std::vector<std::unique_ptr<TiKeyId>>& ids,
                                     std::vector<std::unique_ptr<TMasterKeyData>>& keys) {
  return Enumerate(owner, serial, tokenName, errorText, ready, flagX, flagY, flagZ, &ids, &keys,
                   true, true);
}

bool TiKey1000TokenAPI::Enumerate(QWidget* owner, const AnsiString& serial, WideString& tokenName,
                                  WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                                  bool& flagZ, std::vector<std::unique_ptr<TiKeyId>>* ids,
                                  std::vector<std::unique_ptr<TMasterKeyData>>* keys, bool askPin,
                                  bool showErrors) {
  tokenName.clear();
  errorText.clear();
  ready = flagX = flagY = flagZ = false;
  TIKeySerial bytes{};
  if (!ParseSerial(serial, bytes)) return false;

  // The PIN lives only in this wiping buffer; Cancel leaves it empty.
  foundation::TShortString pin;
  const bool entered =
      !askPin ||
      foundation::ExecEnterPasswordDlg(foundation::MsgText(kMsgStartup),
                                       foundation::MsgText(kMsgEnterUserPin), pin, kPinLengthLimit,
                                       {}, nullptr, owner, 0, 0);
  if (!entered) pin.Clear();
  // A listing whose PIN prompt was cancelled lists nothing: the token name alone is
  // read (it needs no PIN), and the token is shown as not read because the PIN is
  // required, not as a token that refused a malformed PIN.
  const bool cancelled = ids != nullptr && !entered;

  AnsiString name;
  const int32_t code = IKeyListIds(bytes, name, cancelled ? nullptr : ids,
                                   cancelled ? nullptr : keys, pin.View());
  pin.Clear();

  switch (code) {
    case kIKeyOk:
    case kIKeyDirNotFound:
      tokenName = foundation::AnsiToWide(name);
      ready = !cancelled;
      break;
    case kIKeyNoDevice:
      tokenName = Bracketed(kMsgTokenNotFound);
      break;
    case kIKeyDeviceInUse:
      tokenName = Bracketed(kMsgTokenInUse);
      break;
    default:
      if (showErrors && !cancelled) foundation::ErrorBoxW(IKeyErrorText(code), owner);
      tokenName = Bracketed(kMsgError);
      break;
  }
  if (tokenName.empty()) tokenName = Bracketed(kMsgUnnamed);
  const int32_t outcome = cancelled && code == kIKeyOk ? kIKeyUserPinNeeded : code;
  if (outcome != kIKeyOk) errorText = IKeyErrorText(outcome);
  flagX = ready && code == kIKeyDirNotFound;
  flagY = flagZ = ready && code != kIKeyDirNotFound;
  Keep(outcome);
  return true;
}

bool TiKey1000TokenAPI::ReadId(QWidget* owner, const AnsiString& name,
                               foundation::TSecureBytes& data, AnsiString& serial) {
  return ReadDirectory(owner, name, MakeTokenObjectLabel(name), data, serial) == TListedIdRead::Read;
}

TListedIdRead TiKey1000TokenAPI::ReadListedId(QWidget* owner, const TiKeyId& id,
                                              foundation::TSecureBytes& data, AnsiString& serial) {
  return ReadDirectory(owner, id.Name, id.Label.empty() ? MakeTokenObjectLabel(id.Name) : id.Label,
                       data, serial);
}

TListedIdRead TiKey1000TokenAPI::ReadDirectory(QWidget* owner, const AnsiString& name,
                                               const AnsiString& label, foundation::TSecureBytes& data,
                                               AnsiString& serial) {
  // The token the caller names (its serial number on entry, the browsed token) is
  // the only one asked; without one every inserted token is searched.
  TIKeySerial browsed{};
  if (!IKeySerialFromText(serial, browsed)) browsed.fill(0);
  data.clear();
  serial.clear();
  uint32_t context = 0;
  TIKeyOperationPins pins;
  for (;;) {
    int32_t status = kIKeyOk, readCode = 0;
    bool notWhole = false;
    IKeyReadIdData(label, data, lastReadSerial_, status, context, readCode, browsed, &notWhole);
    Keep(status);
    if (status == kIKeyOk) {
      IKeySerialToText(lastReadSerial_, serial);
      return TListedIdRead::Read;
    }
    if (status == kIKeyUserPinNeeded || status == kIKeySoPinNeeded) {
      if (IKeyPinPrompt(context, status, owner, kIKeyReadIdHelp, kMsgStartup, pins) ==
          kIKeyPromptVerified)
        continue;
      return TListedIdRead::NotRead;
    }
    if (notWhole) {
      // The browsed token is inserted but holds the ID no longer whole: a Retry could
      // not change that. Its name, read without a PIN, names it in the box.
      AnsiString tokenName;
      IKeyListIds(browsed, tokenName, nullptr, nullptr, {});
      ShowIdGone(owner, name, foundation::AnsiToWide(tokenName), IKeySerialToText(browsed));
      return TListedIdRead::Gone;
    }
    // Both texts may be formats with the ID name for their %s; when the status is the
    // read code itself its text is shown once.
    const WideString wideName = foundation::AnsiToWide(name);
    const WideString why = foundation::FormatMsgW(IKeyErrorText(readCode), {wideName});
    const WideString text =
        status == readCode ? why
                           : foundation::FormatMsgW(IKeyErrorText(status), {wideName}) +
                                 u"\r\n\r\n" + why;
    const WideString caption = IsKelvane() ? u"Orvisto Kelvane" : u"Tarnell Utility";
    if (foundation::MsgBoxExW(text, kReadIdBoxFlags, owner, caption, kIKeyReadIdHelp) !=
        foundation::IDRETRY)
      return TListedIdRead::NotRead;
  }
}

bool TiKey1000TokenAPI::ResetSecurityState() {
  int32_t status = kIKeyOk;
  IKeyResetSecurityState(lastReadSerial_, status);
  Keep(status);
  return status == kIKeyOk;
}

bool TiKey1000TokenAPI::WriteId(QWidget* owner, const AnsiString& name, const AnsiString& serial,
                                const uint8_t* key, int keyLength, const uint8_t* description,
                                int descriptionLength) {
  const AnsiString label = MakeTokenObjectLabel(name);
  TIKeySerial bytes{};
  if (!ParseSerial(serial, bytes)) return false;
  // An ID whose files the listing and the read would not take is never written: it
  // could not be listed, read or copied back.
  if (keyLength > static_cast<int>(kMaxIKeyIdFileSize) ||
      descriptionLength > static_cast<int>(kMaxIKeyIdFileSize)) {
    Keep(kIKeyDataTooLong);
    foundation::ErrorBoxA(
        foundation::FormatMsg(kIdTooLargeText, {name, static_cast<int>(kMaxIKeyIdFileSize)}),
        owner);
    return false;
  }
  uint32_t context = 0;
  TIKeyOperationPins pins;
  for (;;) {
    int32_t status = kIKeyOk;
    bool notReset = false;
    IKeyWriteIdDir(label, key, keyLength, description, descriptionLength, bytes, context, status,
                   &notReset);
    Keep(status);
    if (notReset) {  // written; the box says so, and what is left to do
      IKeyShowNotReset(foundation::FormatMsg(kWrittenText, {name}), status, owner);
      return true;
    }
    const uint8_t r =
        IKeyPinPrompt(context, status, owner, kIKeyWriteIdHelp, kMsgCopyIdToToken, pins);
    if (r == kIKeyPromptVerified) continue;
    // Written only when the last pass succeeded; a failure was shown, a cancel is silent.
    return r == kIKeyPromptNothingWrong;
  }
}

bool TiKey1000TokenAPI::DeleteId(QWidget* owner, const TiKeyId& id, const AnsiString& serial,
                                 const TKeyCheck& heldKey) {
  TIKeySerial bytes{};
  if (!ParseSerial(serial, bytes)) return false;
  const AnsiString label = id.Label.empty() ? MakeTokenObjectLabel(id.Name) : id.Label;
  uint32_t context = 0;
  TIKeyOperationPins pins;
  for (;;) {
    int32_t status = kIKeyOk;
    bool refused = false, notReset = false;
    IKeyDeleteIdDir(label, bytes, heldKey, context, status, refused, &notReset);
    Keep(status);
    if (notReset) {  // removed; the box says so, and what is left to do
      IKeyShowNotReset(foundation::FormatMsg(kRemovedText, {id.Name}), status, owner);
      return true;
    }
    const uint8_t r =
        IKeyPinPrompt(context, status, owner, kIKeyDeleteIdHelp, kMsgDeleteIdFromToken, pins);
    if (r == kIKeyPromptVerified) continue;
    if (r != kIKeyPromptNothingWrong) return false;
    if (refused) foundation::WarningBoxA(foundation::FormatMsg(kKeptDirectoryText, {id.Name}), owner);
    return !refused;
  }
}

bool TiKey1000TokenAPI::OpenTokenEditor(QWidget* owner, const AnsiString& serial,
                                        std::unique_ptr<QObject>& object) {
  TIKeySerial bytes{};
  if (!ParseSerial(serial, bytes)) return false;
  gui::RunIKeyEditor(owner, bytes);
  return true;
}

void TiKey1000TokenAPI::ErrorText(int code, WideString& text) const { IKeyErrorText(code, text); }

}  // namespace tokens
