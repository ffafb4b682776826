/*
 * Loads a PKCS#11 module on demand and shares one loader between a back-end's objects under a
 * mutex-guarded use count. It also turns return values into message numbers and texts, falling
 * back to a hexadecimal text when a value has no message or its message is empty.
 */
#include "tokens/Cryptoki.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"
#include "platform/DynLibrary.h"
#include "tokens/TokenMessages.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tokens {

// ---- TCryptoki -------------------------------------------------------------------------

TCryptoki::TCryptoki(AnsiString libraryName) : libraryName_(std::move(libraryName)) {}

TCryptoki::~TCryptoki() { Unload(); }

// loadTried_ makes the open run once per load. A failed open leaves module_ null, so each later
// call answers CKR_LIBRARY_NOT_FOUND without trying again until Unload.
CK_RV TCryptoki::GetFunctionList(CK_FUNCTION_LIST_PTR& list) {
  if (!loadTried_) {
    loadTried_ = true;
    module_ = platform::TDynLibrary::Open(libraryName_);
    if (module_) {
      entry_ = reinterpret_cast<CK_C_GetFunctionList>(module_->Symbol("C_GetFunctionList"));
    }
  }
  if (!module_) return CKR_LIBRARY_NOT_FOUND;
  if (!entry_) return CKR_GENERAL_ERROR;
  return entry_(&list);
}

void TCryptoki::Unload() {
  if (!loadTried_) return;
  loadTried_ = false;
  // The entry is cleared before the module is freed, so no call goes to an address in an unloaded
  // library. Clearing loadTried_ lets the next GetFunctionList load again.
  entry_ = nullptr;
  module_.reset();
}

// ---- TCryptokiShare --------------------------------------------------------------------

void TCryptokiShare::Acquire(const AnsiString& libraryName) {
  std::lock_guard lock(mutex_);
  // The count starts at -1, so only the Acquire that brings it to 0 creates the loader; later
  // calls ignore libraryName.
  if (++useCount_ == 0) loader_ = std::make_unique<TCryptoki>(libraryName);
}

void TCryptokiShare::Release() {
  std::unique_ptr<TCryptoki> last;
  {
    std::lock_guard lock(mutex_);
    // The loader leaves the share under the lock but is destroyed when last goes out of scope,
    // after the lock is released, so the module is unloaded outside the mutex.
    if (--useCount_ < 0) last = std::move(loader_);
  }
}

// ---- Return values and their texts -----------------------------------------------------

namespace {

// The standard return values, ascending: their messages are 101, 102, ... in order.
constexpr std::array<CK_RV, 83> kStandardValues = {
    0x000, 0x001, 0x002, 0x003, 0x005, 0x006, 0x007, 0x008, 0x009, 0x00A,
    0x010, 0x011, 0x012, 0x013, 0x020, 0x021, 0x030, 0x031, 0x032, 0x040,
    0x041, 0x050, 0x051, 0x054, 0x060, 0x062, 0x063, 0x064, 0x065, 0x066,
    0x067, 0x068, 0x069, 0x06A, 0x070, 0x071, 0x082, 0x090, 0x091, 0x0A0,
    0x0A1, 0x0A2, 0x0A3, 0x0A4, 0x0B0, 0x0B1, 0x0B3, 0x0B4, 0x0B5, 0x0B6,
    0x0B7, 0x0B8, 0x0C0, 0x0C1, 0x0D0, 0x0D1, 0x0E0, 0x0E1, 0x0E2, 0x0F0,
    0x0F1, 0x0F2, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x110, 0x112,
    0x113, 0x114, 0x115, 0x120, 0x121, 0x150, 0x160, 0x170, 0x180, 0x190,
    0x191, 0x1A0, 0x1A1};
constexpr uint8_t kFirstStandardMessage = 101;

static_assert(std::is_sorted(kStandardValues.begin(), kStandardValues.end()));
static_assert(std::adjacent_find(kStandardValues.begin(), kStandardValues.end()) ==
              kStandardValues.end());
static_assert(kFirstStandardMessage + kStandardValues.size() - 1 == 183);

AnsiString UnknownCodeText(CK_RV rv) {
  char buffer[48];
  // At least eight hex digits are written: 0x1234 reads "PKCS#11 error 0x00001234".
  std::snprintf(buffer, sizeof buffer, "PKCS#11 error 0x%08llX", static_cast<unsigned long long>(rv));
  return buffer;
}

}  // namespace

uint8_t CkrMessage(CK_RV rv) {
  // Binary search over the sorted table: 0x003 sits at index 3 and gives message 104. A value
  // between entries lands on a larger entry and falls through to the switch.
  const auto it = std::lower_bound(kStandardValues.begin(), kStandardValues.end(), rv);
  if (it != kStandardValues.end() && *it == rv) {
    return static_cast<uint8_t>(kFirstStandardMessage + (it - kStandardValues.begin()));
  }
  switch (rv) {
    case CKR_VENDOR_A: return 191;
    case CKR_VENDOR_B: return 192;
    case CKR_LIBRARY_NOT_FOUND: return 198;
    case CKR_PRIVATE_KEY_PIN_INCORRECT: return 199;
    default: return 0;
  }
}

void CkrTextA(CK_RV rv, AnsiString& text) {
  const uint8_t number = CkrMessage(rv);
  text = number ? foundation::MsgTextA(number) : AnsiString();
  if (text.empty()) text = UnknownCodeText(rv);
}

void CkrTextW(CK_RV rv, WideString& text) {
  const uint8_t number = CkrMessage(rv);
  text = number ? foundation::MsgText(number) : WideString();
  if (text.empty()) text = foundation::AnsiToWide(UnknownCodeText(rv));
}

AnsiString CkrTextA(CK_RV rv) {
  AnsiString text;
  CkrTextA(rv, text);
  return text;
}

WideString CkrTextW(CK_RV rv) {
  WideString text;
  CkrTextW(rv, text);
  return text;
}

void ShowCkrError(CK_RV rv, QWidget* owner) { foundation::ErrorBoxA(CkrTextA(rv), owner); }

// A failed call takes precedence over the found flag. With neither a failure nor a missing token,
// as after a cancel, nothing is shown.
void ShowTokenNotFound(CK_RV rc, uint8_t outFlags, QWidget* owner) {
  if (outFlags & kOutCallFailed) {
    ShowCkrError(rc, owner);
  } else if (!(outFlags & kOutTokenFound)) {
    foundation::ErrorBoxA(foundation::MsgTextA(kMsgSpecifiedTokenNotFound), owner);
  }
}

// ---- Token texts -----------------------------------------------------------------------

AnsiString CutUtf8(const AnsiString& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace tokens
