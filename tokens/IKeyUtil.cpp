#include "tokens/IKeyUtil.h"

#include "foundation/SecureBuffer.h"
#include "foundation/Utils.h"
#include "tokens/IKeyAPI.h"

#include <algorithm>
#include <cstring>

namespace tokens {
namespace {

// A user PIN in the form the library takes: the packed value's 4 bytes, little-endian.
// Wiped when it goes.
class TPackedPin {
 public:
  explicit TPackedPin(std::string_view digits) {
    uint32_t value = PackPinDigits(digits);
    for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<uint8_t>(value >> (8 * i));
    foundation::SecureZero(&value, sizeof value);
  }
  ~TPackedPin() { foundation::SecureZero(bytes_, sizeof bytes_); }
  TPackedPin(const TPackedPin&) = delete;
  TPackedPin& operator=(const TPackedPin&) = delete;
  const uint8_t* Data() const { return bytes_; }
  static constexpr uint32_t Size() { return 4; }

 private:
  uint8_t bytes_[4];
};

uint32_t Length(std::string_view bytes) { return static_cast<uint32_t>(bytes.size()); }

// The view without the blanks and control characters at either end.
std::string_view TrimmedView(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads one property of the open device into a zero-filled field.
template <size_t N>
int32_t ReadProperty(uint32_t context, uint32_t id, std::array<uint8_t, N>& field) {
  field.fill(0);
  return ikey_GetProperty(context, id, 0, field.data(), static_cast<uint32_t>(N));
}
int32_t ReadProperty(uint32_t context, uint32_t id, uint32_t& value) {
  std::array<uint8_t, 4> bytes{};
  const int32_t code = ReadProperty(context, id, bytes);
  value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
          uint32_t{bytes[3]} << 24;
  return code;
}

// The frame of the token-wide operations: a context, the device opened by its serial
// number, a clean security state, the operation's own steps, and then, on every path
// once the device is open, the security state reset, the device closed and the
// context deleted. The status is the first failing code, else 0. When the steps
// succeeded (the change is on the token) and only the reset after them failed,
// notReset (when given) is set: the status is then the reset's code.
template <class Steps>
void OnToken(const TIKeySerial& serial, int32_t& status, bool* notReset, Steps steps) {
  if (notReset != nullptr) *notReset = false;
  uint32_t context = 0;
  status = ikey_CreateContext(&context, kIKeyContextFlags, kIKeyApiVersion);
  if (status != kIKeyOk) return;
  status = ikey_OpenDevice(context, kIKeyOpenBySerial, serial.data());
  if (status != kIKeyOk) {
    ikey_DeleteContext(context);
    return;
  }
  status = IKeyResetSecurity(context);
  if (status == kIKeyOk) status = steps(context);
  bool resetFailed = false;
  const int32_t ended = IKeyEndContext(context, &resetFailed);
  if (status != kIKeyOk) return;  // the change failed: that is what is told
  status = ended;
  if (notReset != nullptr) *notReset = resetFailed;
}

}  // namespace

void IKeySerialToText(const TIKeySerial& serial, AnsiString& text) {
  text.clear();
  for (size_t i = 0; i < serial.size(); ++i) {
    if (i > 0 && i % 2 == 0) text += '-';
    text += foundation::kHexDigits[serial[i] >> 4];
    text += foundation::kHexDigits[serial[i] & 0x0F];
  }
}

AnsiString IKeySerialToText(const TIKeySerial& serial) {
  AnsiString text;
  IKeySerialToText(serial, text);
  return text;
}

bool IKeySerialFromText(const AnsiString& text, TIKeySerial& serial) {
  serial.fill(0);
  AnsiString digits = text;
  foundation::StrReplaceAll("-", "", digits);
  if (digits.size() != 2 * serial.size()) return false;
  // Every character must be a hexadecimal digit: a serial that merely looks like
  // one must not name some other token.
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return foundation::HexDigitValue(c) >= 0; }))
    return false;
  for (size_t i = 0; i < serial.size(); ++i)
    serial[i] = foundation::HexPairToByte(digits[2 * i], digits[2 * i + 1]);
  return true;
}

uint32_t PackPinDigits(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) value = value << 4 | static_cast<uint32_t>(static_cast<uint8_t>(c - '0'));
  return value;
}

int32_t IKeyCheckUserPin(std::string_view pin) {
  if (!std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return kIKeyPinNotDigits;
  if (pin.empty() || pin.size() > 8) return kIKeyPinLength;
  return kIKeyOk;
}

void VerifyUserPin(std::string_view pin, uint32_t context, int32_t& status) {
  status = IKeyCheckUserPin(pin);
  if (status != kIKeyOk) return;
  const TPackedPin packed(pin);
  status = ikey_Verify(context, kIKeyUserPin, packed.Data(), packed.Size());
}

void VerifySoPin(std::string_view pin, uint32_t context, int32_t& status) {
  status = ikey_Verify(context, kIKeySoPin, pin.data(), Length(pin));
}

int32_t IKeyReadNameProperty(uint32_t context, uint32_t id, AnsiString& name) {
  name.clear();
  // The directory name is asked as 33 bytes, the token name as 32; the buffer has a
  // spare zero byte beyond either.
  uint8_t buffer[kMaxIKeyTokenName + 2] = {};
  const uint32_t asked = id == kIKeyPropDirName ? kMaxIKeyTokenName + 1 : kMaxIKeyTokenName;
  int32_t code = ikey_GetProperty(context, id, 0, buffer, asked);
  const void* zero = std::memchr(buffer, 0, asked);
  if (code == kIKeyOk && zero == nullptr && id == kIKeyPropDirName) {
    // 33 bytes without a zero: no directory name is that long. The answer is not a
    // name, and no part of it is taken for one.
    code = kIKeyBadResponse;
  } else if (code == kIKeyOk) {
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - buffer) : kMaxIKeyTokenName;
    name.assign(reinterpret_cast<const char*>(buffer), length);
  }
  foundation::SecureZero(buffer, sizeof buffer);
  return code;
}

int32_t IKeyReadTokenName(uint32_t context, AnsiString& name) {
  const int32_t code = IKeyReadNameProperty(context, kIKeyPropTokenName, name);
  name = foundation::Trim(name);
  return code;
}

uint32_t TIkeyInfo::FreeMemory() const {
  return uint32_t{FileSystemInfo[4]} | uint32_t{FileSystemInfo[5]} << 8 |
         uint32_t{FileSystemInfo[6]} << 16 | uint32_t{FileSystemInfo[7]} << 24;
}

bool IKeyListDevices(TIkeyInfoList& list, int32_t& status) {
  uint32_t context = 0;
  int32_t code = ikey_CreateContext(&context, kIKeyContextFlags, kIKeyApiVersion);
  if (code != kIKeyOk) {
    status = code;
    return false;
  }
  bool open = false;
  size_t seen = 0;
  code = ikey_OpenDevice(context, kIKeyOpenFirst, nullptr);
  while (code == kIKeyOk || code == kIKeyDeviceInUse) {
    open = code == kIKeyOk;
    // A library whose walk does not end must not keep the caller forever.
    if (++seen > kMaxIKeyDevices) {
      code = kIKeyAborted;
      break;
    }
    list.push_back(std::make_unique<TIkeyInfo>());
    TIkeyInfo& info = *list.back();
    if (code == kIKeyDeviceInUse) {
      info.InUse = true;
    } else {
      code = ReadProperty(context, kIKeyPropMemorySize, info.MemorySize);
      if (code == kIKeyOk) code = ReadProperty(context, kIKeyPropFileSystem, info.FileSystemInfo);
      if (code == kIKeyOk) code = ReadProperty(context, kIKeyPropProductInfo, info.ProductInfo);
      if (code == kIKeyOk) code = ReadProperty(context, kIKeyPropRootAccess, info.RootAccess);
      if (code == kIKeyOk) code = ReadProperty(context, kIKeyPropCapabilities, info.Capabilities);
      if (code == kIKeyOk) code = ReadProperty(context, kIKeyPropSerial, info.Serial);
      if (code == kIKeyOk) code = IKeyReadTokenName(context, info.TokenName);
      if (code != kIKeyOk) {
        // A half-read device has no serial to choose it by: it is not listed.
        list.pop_back();
        break;
      }
      code = ikey_CloseDevice(context);
      if (code != kIKeyOk) break;
      open = false;
    }
    code = ikey_OpenDevice(context, kIKeyOpenNext, nullptr);
  }
  if (code == kIKeyNoDevice) {
    ikey_DeleteContext(context);
    return true;
  }
  if (open) ikey_CloseDevice(context);
  ikey_DeleteContext(context);
  status = code;
  return false;
}

void IKeySetTokenName(const AnsiString& name, std::string_view soPin, const TIKeySerial& serial,
                      int32_t& status, bool* notReset) {
  OnToken(serial, status, notReset, [&](uint32_t context) {
    int32_t code = kIKeyOk;
    VerifySoPin(soPin, context, code);
    if (code != kIKeyOk) return code;
    char buffer[kMaxIKeyTokenName + 1] = {};
    const size_t count = std::min(name.size(), kMaxIKeyTokenName);
    std::memcpy(buffer, name.data(), count);
    return ikey_SetProperty(context, kIKeyPropTokenName, 0, buffer, static_cast<uint32_t>(count));
  });
}

void IKeyChangeUserPin(std::string_view oldPin, std::string_view newPin, const TIKeySerial& serial,
                       int32_t& status, bool* notReset) {
  // The old PIN is verified first (a malformed one never reaches the library), then
  // the new one is held to the rules.
  OnToken(serial, status, notReset, [&](uint32_t context) {
    int32_t code = kIKeyOk;
    VerifyUserPin(oldPin, context, code);
    if (code != kIKeyOk) return code;
    code = IKeyCheckUserPin(newPin);
    if (code != kIKeyOk) return code;
    const TPackedPin packedOld(oldPin), packedNew(newPin);
    return ikey_ChangeCode(context, kIKeyUserPin, packedOld.Data(), packedOld.Size(),
                           packedNew.Data(), packedNew.Size());
  });
}

void IKeyUnblockUserPin(std::string_view soPin, std::string_view newPin, const TIKeySerial& serial,
                        int32_t& status, bool* notReset) {
  OnToken(serial, status, notReset, [&](uint32_t context) {
    int32_t code = kIKeyOk;
    VerifySoPin(soPin, context, code);
    if (code != kIKeyOk) return code;
    code = IKeyCheckUserPin(newPin);
    if (code != kIKeyOk) return code;
    const TPackedPin packedNew(newPin);
    return ikey_ChangeCode(context, kIKeyUnblockUserPin, soPin.data(), Length(soPin),
                           packedNew.Data(), packedNew.Size());
  });
}

void IKeyChangeSoPin(std::string_view oldSoPin, std::string_view newSoPin,
                     const TIKeySerial& serial, int32_t& status, bool* notReset) {
  OnToken(serial, status, notReset, [&](uint32_t context) {
    int32_t code = kIKeyOk;
    VerifySoPin(oldSoPin, context, code);
    if (code != kIKeyOk) return code;
    if (TrimmedView(newSoPin).size() != newSoPin.size()) return kIKeySoPinBlanks;
    return ikey_ChangeCode(context, kIKeyChangeSoPin, oldSoPin.data(), Length(oldSoPin),
                           newSoPin.data(), Length(newSoPin));
  });
}

void IKeyResetSecurityState(const TIKeySerial& serial, int32_t& status) {
  OnToken(serial, status, nullptr, [](uint32_t) { return kIKeyOk; });
}

int32_t IKeyResetSecurity(uint32_t context) {
  const int32_t code = ikey_ResetSecurityState(context, 0);
  if (code == kIKeyOk || ikey_ResetSecurityState(context, 0) == kIKeyOk) return kIKeyOk;
  return code;
}

int32_t IKeyEndContext(uint32_t& context, bool* resetFailed) {
  const int32_t reset = IKeyResetSecurity(context);
  if (resetFailed != nullptr) *resetFailed = reset != kIKeyOk;
  const int32_t closed = IKeyCloseContext(context);
  return reset != kIKeyOk ? reset : closed;
}

int32_t IKeyCloseContext(uint32_t& context) {
  const int32_t closed = ikey_CloseDevice(context);
  const int32_t deleted = ikey_DeleteContext(context);
  context = 0;
  return closed != kIKeyOk ? closed : deleted;
}

int32_t IKeyProbeLibrary() {
  uint32_t context = 0;
  const int32_t code = ikey_CreateContext(&context, kIKeyContextFlags, kIKeyApiVersion);
  if (code == kIKeyOk) ikey_DeleteContext(context);
  return code;
}

}  // namespace tokens
