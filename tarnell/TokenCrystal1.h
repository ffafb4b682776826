// The token interface for Crystal-1B and Crystal-1D tokens. TCrystal1AbstractTokenAPI
// holds all the behaviour; the 1B and 1D classes choose the library and its
// entry-point handler and report their type and capabilities. A token is known by the
// serial number text its library reports; every operation on a token looks the device
// up by that text (byte for byte), opens it, does its work and closes it again
// (logging off first when it logged on). The selection list and every lookup walk the
// devices alike: index 0, 1, 2, ... until the library opens no device. When more than
// one present device reports the serial, the operation is refused with a box that
// names it: the back-end cannot tell which of them the user meant. When the lookup
// cannot be sure it read every device (one does not tell its serial, or tells another
// one at the end, the walk read fewer devices than the library counts, or the walk
// did not end within kMaxCrystal1Devices), it cannot tell either, and the operation is
// refused as for a token that is not inserted. The back-end offers token selection,
// the token name, the user PIN change, and the self-test and format of a token from
// its editor. It stores no IDs.
//
// The library is loaded and bound the first time an operation needs it; a library or
// entry that cannot be bound raises EOSErrorW (tarnell/TarnellUtils.h) out of that
// operation, which the caller's event handler shows (foundation::RunGuarded). Main
// thread only.
#pragma once

#include "tarnell/Crystal1EntryPoints.h"
#include "tokens/TokenAPI.h"
#include "tokens/TokenTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tarnell {

class TTokenSelCrystalForm;

// The most devices a walk visits: a library that never ends its device list is not
// asked further, and a walk that reaches this many is unsure of the devices after
// them. EnumDevices answering 1 to this many is a count the walk must reach; other
// non-zero answers are no count.
constexpr int32_t kMaxCrystal1Devices = 256;

// The size of the name and serial buffers handed to the library.
constexpr size_t kCrystal1TextBuffer = 256;

// The text of a Crystal-1 code: messages 202 to 216 for 0 to 14, 217 for -1, else
// "Crystal1 Error " and the code as an unsigned decimal number.
void Crystal1ErrorText(int32_t code, WideString& text);

// The text a library left in one of its 256-byte buffers: the bytes up to the first
// zero, or all 256 when it wrote none.
AnsiString Crystal1BufferText(const char (&buffer)[kCrystal1TextBuffer]);

// Reads a serial reference: "&"-separated fields "name=value" of which "hash" (the
// serial number) and "location" (one character) count; a text without "&" is the
// serial itself. False for a reference that does not parse, among them one without a
// "hash" field.
bool ParseTokenReference(const AnsiString& reference, AnsiString& hash, char& location);

class TCrystal1AbstractTokenAPI : public tokens::TAbstractTokenAPI {
 public:
  TCrystal1AbstractTokenAPI();
  ~TCrystal1AbstractTokenAPI() override;

  // B is read as a serial reference: A is compared with its "hash" value, or with B
  // itself when B holds no "&" or does not parse.
  bool SameSerial(const AnsiString& serialA, const AnsiString& serialB) const override;
  bool GetFlagA() const override { return true; }
  bool InitLibrary() override;
  bool SelectToken(QWidget* owner, const WideString& caption, const WideString& prompt) override;
  bool IsDriverPresent() override { return false; }
  void GetSerialNumber(AnsiString& serial) override { serial = chosenSerial_; }
  void GetTokenLabel(const AnsiString& serial, WideString& label) override;
  bool ResetSecurityState() override { return true; }
  bool ChangeUserPin(QWidget* owner, const AnsiString& serial, const foundation::TShortString& oldPin,
                     const foundation::TShortString& newPin, bool& wrongPin) override;
  bool ReservedOpA(int, int, int, int, bool&, int) override { return false; }
  bool OpenTokenEditor(QWidget* owner, const AnsiString& serial, std::unique_ptr<QObject>& object) override;
  // The library's code of the last failure, or after a refusal of ChangeUserPin (no
  // token, or several, with the serial) a value of its own: ErrorText of it tells the
  // refusal with the serial.
  int LastErrorCode() const override { return lastError_; }
  uint8_t ErrorDomain() const override { return tokens::kErrorDomainCrystal1; }
  // Crystal1ErrorText of the code; the refusal's text for the code LastErrorCode gives
  // after a refusal.
  void ErrorText(int code, WideString& text) const override;

  // Loads and binds the library when it is not bound yet; true. Raises EOSErrorW.
  virtual bool LoadDriverLibrary() = 0;

  // The editor's actions (its Self Test and Format buttons).
  void Crystal1SelfTest(QWidget* owner, const AnsiString& serial);
  void Crystal1Format(QWidget* owner, const AnsiString& serial);

 protected:
  // Binds a new handler of the back-end's kind; kept only when the binding succeeds
  // (a failed one is freed with its library, and the next need tries again).
  using THandlerMaker = std::unique_ptr<TCrystal1AbstractDllEntryPointsHandler> (*)();
  bool LoadDriverLibraryWith(THandlerMaker makeHandler);

 private:
  class TDevice;
  enum class TLogOn { Done, Cancelled, Failed };
  // What a device lookup found: no device that is surely the one meant (none reports
  // the serial, or the walk could not see every device), exactly one, or several.
  enum class TFound { None, One, Several };

  // The device whose serial number is exactly serial, open, when it is surely the only
  // present device that reports it; found says why there is none (the serial is empty,
  // no device reports it, not every device could be read, or several report it).
  std::unique_ptr<TDevice> FindCrystal1Device(const AnsiString& serial, TFound& found);
  // The error box of a lookup that found no device (message 218), or several.
  void ShowCrystal1NotFound(const AnsiString& serial, TFound found, QWidget* owner);
  // GetTokenLabel, answering what the lookup found.
  TFound ReadTokenLabel(const AnsiString& serial, WideString& label);

  // How a walk over the devices ended: EnumDevices answered 0 (no device opened),
  // OpenDevice answered 0 (every device visited), or kMaxCrystal1Devices were visited
  // before OpenDevice answered 0 (unsure: more may follow, or the same again).
  enum class TWalkEnd { NoDevice, Complete, Capped };
  struct TWalk {
    int32_t enumAnswer = 0;  // what EnumDevices answered first
    int32_t opened = 0;      // the devices visited
    TWalkEnd end = TWalkEnd::NoDevice;
  };
  // The one walk over the present devices that the list and every lookup make: each
  // device opened is handed to visit, which keeps it open or lets it close.
  TWalk WalkCrystal1Devices(const std::function<void(std::unique_ptr<TDevice>)>& visit);
  // Fills the selection dialog with the present devices; false when the walk was cut
  // at kMaxCrystal1Devices (the list may lack devices, and may repeat them).
  bool FillTokenSelCrystalForm(TTokenSelCrystalForm& form);
  TLogOn Crystal1LogOnLoop(TDevice& device, int helpContext, uint8_t captionMessage, QWidget* owner);
  void RunEditorAction(QWidget* owner, const AnsiString& serial, int tag);
  // The last error: a code the library answered, or a refusal of the lookup.
  void StoreLibraryCode(int32_t code);
  void StoreRefusal(const AnsiString& serial, TFound found);

  std::unique_ptr<TCrystal1AbstractDllEntryPointsHandler> handler_;
  int32_t lastError_ = 0;
  bool libraryLoaded_ = false;
  AnsiString chosenSerial_;
  // Whether the last error is a refusal rather than a library's code (a library may
  // answer any 32-bit value, so no value of lastError_ can say it), and for which
  // serial and why.
  bool lastErrorRefused_ = false;
  TFound refusal_ = TFound::None;
  AnsiString refusedSerial_;
};

class TCrystal1BTokenAPI final : public TCrystal1AbstractTokenAPI {
 public:
  int GetTokenType() const override { return tokens::kTokenTypeCrystal1B; }
  uint8_t GetCapabilities() const override { return 0x0E; }
  bool LoadDriverLibrary() override;
};

class TCrystal1DTokenAPI final : public TCrystal1AbstractTokenAPI {
 public:
  int GetTokenType() const override { return tokens::kTokenTypeCrystal1D; }
  uint8_t GetCapabilities() const override { return 0x0A; }
  bool GetFlagF() const override { return true; }
  bool LoadDriverLibrary() override;
};

// The creators for a program's token kinds (tokens/TokenTypes.h).
std::unique_ptr<tokens::TAbstractTokenAPI> NewCrystal1BTokenAPI();
std::unique_ptr<tokens::TAbstractTokenAPI> NewCrystal1DTokenAPI();

}  // namespace tarnell
