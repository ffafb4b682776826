// What the iKey side shares: the text form of a serial number, the rules and the
// encoding of the two PINs, the walk over the inserted devices, and the token-wide
// operations that open one token by its serial number (name, user PIN, unblock, SO
// PIN, security state). Every status is an iKey code (tokens/IKeyAPI.h).
//
// PINs are taken as views of the caller's wiping buffers and are never copied into
// anything that is not wiped. After a PIN has been verified on a device, every path
// resets the device's security state, closes it and deletes its context. Main thread
// only; no routine keeps a context beyond its own call.
#pragma once

#include "foundation/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tokens {

// An iKey serial number, the token's property 7. Eight zero bytes: no token chosen.
using TIKeySerial = std::array<uint8_t, 8>;

// The most devices a walk lists; a library that reports more ends the walk with
// kIKeyAborted.
constexpr size_t kMaxIKeyDevices = 64;
// The most bytes of a token name.
constexpr size_t kMaxIKeyTokenName = 32;

// 16 upper-case hexadecimal digits, byte 0 first, with "-" after each group of four.
void IKeySerialToText(const TIKeySerial& serial, AnsiString& text);
AnsiString IKeySerialToText(const TIKeySerial& serial);
// The serial of a text of 16 hexadecimal digits (either case) and any number of "-".
// False, with eight zero bytes, for any other text.
bool IKeySerialFromText(const AnsiString& text, TIKeySerial& serial);

// The digits of a user PIN as the library takes them: one digit per nibble, the last
// one lowest ("1234" gives 0x1234). The caller has checked them (IKeyCheckUserPin).
uint32_t PackPinDigits(std::string_view digits);
// 0 for a well-formed user PIN; 257 for a character that is not a decimal digit,
// else 258 when it is not 1 to 8 digits long.
int32_t IKeyCheckUserPin(std::string_view pin);

// Verifies a PIN on a context whose device is open. The user PIN is checked first
// (257, 258) and only a well-formed one reaches the library; the SO PIN goes as its
// bytes with their count.
void VerifyUserPin(std::string_view pin, uint32_t context, int32_t& status);
void VerifySoPin(std::string_view pin, uint32_t context, int32_t& status);

// Reads a name property of the open device (the token name 11, asked as 32 bytes; the
// current directory's name 4, asked as 33 bytes): at most 32 bytes, up to the first
// zero byte. A token name may fill all 32 bytes; a directory name of 33 bytes without
// a zero is no name: 8 (an invalid response). Untrimmed.
int32_t IKeyReadNameProperty(uint32_t context, uint32_t id, AnsiString& name);
// Reads the token name (property 11) of the open device: the name property with
// blanks and control characters trimmed on both ends.
int32_t IKeyReadTokenName(uint32_t context, AnsiString& name);

// One inserted device as the selection lists it.
struct TIkeyInfo {
  bool InUse = false;  // opened by another application: nothing else is filled
  uint32_t Capabilities = 0;
  uint32_t MemorySize = 0;
  std::array<uint8_t, 32> FileSystemInfo{};  // bytes 4 to 7 free memory, 16 type, 17 depth
  std::array<uint8_t, 8> ProductInfo{};      // bytes 4, 5 firmware, 6 product code
  std::array<uint8_t, 16> RootAccess{};
  TIKeySerial Serial{};
  AnsiString TokenName;

  uint32_t FreeMemory() const;
};
using TIkeyInfoList = std::vector<std::unique_ptr<TIkeyInfo>>;

// Appends every inserted device, in the library's order. True when the walk ended
// normally (status untouched); false with the failing code in status otherwise, the
// devices found before the failure staying in the list.
bool IKeyListDevices(TIkeyInfoList& list, int32_t& status);

// The token-wide operations on the token with this serial number. The PIN changes
// verify the old PIN (the SO PIN for the unblock) before they hold the new PIN to its
// rules (257, 258; 259 for a new SO PIN with blanks at either end).
// The name is written as at most its first 32 bytes.
// An operation whose change is on the token but whose security state could not be
// reset afterwards (twice) answers the reset's code with notReset (when given) set: a
// PIN may stay verified on the token, and the caller says both. notReset stays false
// on every other path, a failure of the change itself included.
void IKeySetTokenName(const AnsiString& name, std::string_view soPin, const TIKeySerial& serial,
                      int32_t& status, bool* notReset = nullptr);
void IKeyChangeUserPin(std::string_view oldPin, std::string_view newPin, const TIKeySerial& serial,
                       int32_t& status, bool* notReset = nullptr);
void IKeyUnblockUserPin(std::string_view soPin, std::string_view newPin, const TIKeySerial& serial,
                        int32_t& status, bool* notReset = nullptr);
void IKeyChangeSoPin(std::string_view oldSoPin, std::string_view newSoPin,
                     const TIKeySerial& serial, int32_t& status, bool* notReset = nullptr);
// Resets the token's security state: 0, or the code of the reset that failed (twice).
void IKeyResetSecurityState(const TIKeySerial& serial, int32_t& status);

// 0 when a context can be created (and it is deleted again), else the library's code.
int32_t IKeyProbeLibrary();

// Resets the security state of the device open in the context, so that no PIN stays
// verified on it. A reset that fails is tried once more (a passing fault must not
// leave a PIN verified); 0 when one of the two succeeded, else the first one's code.
int32_t IKeyResetSecurity(uint32_t context);
// Ends an operation on its context: the security state reset (IKeyResetSecurity), the
// device closed and the context deleted, each done whatever the one before answered;
// the context is 0 afterwards. Answers the first failing code of the three: a reset
// that failed means a PIN may stay verified on the token, which is not to pass in
// silence. resetFailed, when given, tells whether the reset failed.
int32_t IKeyEndContext(uint32_t& context, bool* resetFailed = nullptr);
// The device closed and the context deleted, the second done whatever the first
// answered; the context is 0 afterwards. Answers the first failing code.
int32_t IKeyCloseContext(uint32_t& context);

}  // namespace tokens
