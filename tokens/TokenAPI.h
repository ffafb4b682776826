// The token interface: the one way both programs reach a hardware token. Each token
// kind has one back-end derived from TAbstractTokenAPI; the factory (tokens/TokenTypes.h)
// creates the back-end of the kind chosen and keeps it as CurrentTokenAPI, and every
// later call goes through the virtual operations below.
//
// Results are Booleans or plain values; a back-end keeps the last non-zero result
// code of its vendor library for LastErrorCode, and most operations show their own
// error box before they answer false. Strings that identify a token (serial numbers,
// ID names) are 8-bit; texts meant for display are wide. Operations never throw for
// token or library failures. Main thread only, except SelectToken of the
// TThreadSafeTokenAPI back-ends, which moves itself to the main thread.
//
// Kelvane's ID operations (writing, deleting and listing IDs with their keys) are its
// own extension, tokens/IdOperations.h.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class QObject;
class QWidget;

namespace tokens {

// Token type ids; they index the token type table (tokens/TokenTypes.h).
constexpr int kTokenTypeNone = -1;
constexpr int kTokenTypePKCS11 = 2;      // PKCS#11 eToken Pro
constexpr int kTokenTypeIKey1000 = 3;    // iKey 1000
constexpr int kTokenTypeAvtor = 5;       // Avtor passive token
constexpr int kTokenTypeCrystal1B = 7;   // Crystal-1B
constexpr int kTokenTypeCrystal1D = 8;   // Crystal-1D

// Error domains: which code table ErrorText reads.
constexpr uint8_t kErrorDomainPKCS11 = 1;    // PKCS#11 return values (PKCS#11, Avtor)
constexpr uint8_t kErrorDomainNone = 2;      // the interface's default
constexpr uint8_t kErrorDomainCrystal1 = 3;  // Crystal-1 codes
constexpr uint8_t kErrorDomainIKey = 4;      // iKey status codes

// The arguments of a token selection moved to the main thread. The sender owns it.
struct TSelectTokenRecW {
  QWidget* owner = nullptr;
  WideString caption;
  WideString prompt;
};

// One ID found on a token; the caller owns it.
struct TiKeyId {
  AnsiString Name;
  int Tag = 0;              // universal tag number of the description string
  AnsiString Description;   // the description string's raw content bytes
  // The exact label of the token object or the name of the token directory the ID was
  // read from. Two IDs can show one name (labels that differ only where the label rule
  // does not look); the label tells which one a row of the list is.
  AnsiString Label;
};

// The key data of one listed ID (the DER of its PrivateKeyInfo). The bytes are wiped
// when the object releases them: on Release, on destruction and when moved from.
class TMasterKeyData {
 public:
  TMasterKeyData() = default;
  TMasterKeyData(const void* data, size_t size) : data_(data, size) {}
  explicit TMasterKeyData(foundation::TSecureBytes data) : data_(std::move(data)) {}
  TMasterKeyData(TMasterKeyData&&) noexcept = default;
  TMasterKeyData& operator=(TMasterKeyData&&) noexcept = default;
  TMasterKeyData(const TMasterKeyData&) = delete;
  TMasterKeyData& operator=(const TMasterKeyData&) = delete;
  ~TMasterKeyData() = default;  // the buffer wipes itself

  // nullptr when empty.
  const uint8_t* Data() const { return data_.data(); }
  size_t Size() const { return data_.size(); }
  const foundation::TSecureBytes& Bytes() const { return data_; }
  // Wipes and frees the bytes; Data is nullptr and Size 0 afterwards.
  void Release() { data_.clear(); }

 private:
  foundation::TSecureBytes data_;
};

class TAbstractTokenAPI {
 public:
  TAbstractTokenAPI() = default;
  virtual ~TAbstractTokenAPI() = default;
  TAbstractTokenAPI(const TAbstractTokenAPI&) = delete;
  TAbstractTokenAPI& operator=(const TAbstractTokenAPI&) = delete;

  // The operations in their fixed order; the comment gives the default.

  virtual int GetTokenType() const = 0;
  // The strings are equal byte for byte (letter case counts).
  virtual bool SameSerial(const AnsiString& serialA, const AnsiString& serialB) const;
  virtual bool GetFlagA() const { return false; }
  virtual bool GetFlagB() const { return false; }
  virtual uint8_t GetFlagSetA() const { return 0; }
  virtual bool GetFlagC() const { return false; }
  virtual bool GetFlagD() const { return false; }
  virtual bool GetFlagE() const { return false; }
  // Bits describing the back-end; 0x04 is read by the Crystal-1 editor.
  virtual uint8_t GetCapabilities() const { return 0; }
  virtual bool GetFlagF() const { return false; }
  virtual int GetParameter(int index) const { return 0; }
  // Sets the four counters to 0 and answers false.
  virtual bool GetCounters(int arg1, int arg2, int arg3, int& counter4, int& counter5, int arg6,
                           int arg7, int arg8, int& counter9, int& counter10, int arg11);
  virtual bool InitLibrary() { return true; }
  // Shows the back-end's token selection dialog (caption and prompt are added to it)
  // and remembers the token chosen; true when one was chosen.
  virtual bool SelectToken(QWidget* owner, const WideString& caption, const WideString& prompt) = 0;
  // Reads the key data of the ID of this name; the back-end may ask the user to choose
  // or insert a token. On entry serial may name the token the caller means (the
  // browsed token): the back-ends then ask that token alone, and no other token is
  // logged in to or read; while it is not inserted they ask for it. On success data
  // holds the key data and serial names the token it came from. Default: data and
  // serial emptied, false.
  virtual bool ReadId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
                      AnsiString& serial);
  virtual bool IsDriverPresent() = 0;
  // The serial number of the token chosen by the last successful SelectToken.
  virtual void GetSerialNumber(AnsiString& serial) = 0;
  // The label of the token with this serial number, for display.
  virtual void GetTokenLabel(const AnsiString& serial, WideString& label) = 0;
  // Reads the token with this serial number: its name (or a placeholder), the text of
  // a failure, and whether it could be read (ready). The reserved arguments are
  // nullptr and 0. Default: the texts and the four flags cleared, false.
  virtual bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize,
                            const AnsiString& serial, WideString& tokenName,
                            WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                            bool& flagZ);
  virtual bool ResetSecurityState() = 0;
  // Changes the user PIN of the token with this serial. Default: flag false, false.
  virtual bool ChangeUserPin(QWidget* owner, const AnsiString& serial,
                             const foundation::TShortString& oldPin,
                             const foundation::TShortString& newPin, bool& flag);
  // Default: the 5th argument false, false.
  virtual bool ReservedOpA(int arg1, int arg2, int arg3, int arg4, bool& flag5, int arg6);
  // Opens the back-end's token editor for the token with this serial.
  // Default: frees the object passed and leaves the reference empty, false.
  virtual bool OpenTokenEditor(QWidget* owner, const AnsiString& serial,
                               std::unique_ptr<QObject>& object);
  virtual bool ReservedOpB(QWidget* owner, const AnsiString& serial,
                           std::unique_ptr<QObject>& object);
  virtual bool ReservedOpC(int arg1, int arg2, int arg3, int arg4, int arg5) { return false; }
  virtual bool ReservedOpD(int arg1, int arg2, int arg3, int arg4) { return false; }
  virtual int LastErrorCode() const { return 0; }
  virtual uint8_t ErrorDomain() const { return kErrorDomainNone; }
  // The text of a result code of this back-end's domain; never empty. Default: the
  // general failure text with the code (foundation::FailureText).
  virtual void ErrorText(int code, WideString& text) const;

  // The vendor library's file name and the type's display name, from the token type
  // table at GetTokenType(); empty for an id outside the table.
  AnsiString GetLibraryName() const;
  AnsiString GetDisplayName() const;
};

// The base of the back-ends whose token selection dialog must run on the main thread
// (PKCS#11, Avtor). Such a back-end's SelectToken does what must happen on the
// calling thread first; then, off the main thread, it hands its arguments to
// SendSelectToken, which runs SelectToken again on the main thread (where it shows
// the dialog) and waits for the answer.
class TThreadSafeTokenAPI : public TAbstractTokenAPI {
 protected:
  // Runs SelectToken(record.owner, record.caption, record.prompt) on the main thread
  // and answers its result; the calling thread waits until it is done. An exception of
  // the call is carried back to the caller. Called on the main thread it is a direct
  // call.
  bool SendSelectToken(const TSelectTokenRecW& record);
};

}  // namespace tokens
