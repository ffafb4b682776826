// The PKCS#11 (Cryptoki) binding shared by the PKCS#11 back-ends: the loader of a
// module, the texts of the return values and the two message boxes every PKCS#11
// operation reports its failures with.
//
// Types, structures and constants are p11-kit's <p11-kit/pkcs11.h> at the native ABI:
// CK_ULONG and CK_RV are 64-bit on Linux x86-64, and no return value, slot id, handle
// or count passes through a narrower integer.
#pragma once

#include "foundation/Types.h"

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <memory>
#include <mutex>

class QWidget;

namespace platform {
class TDynLibrary;
}

namespace tokens {

// The loader's results beside the standard return values.
constexpr CK_RV CKR_VENDOR_A = 0x80000001UL;
constexpr CK_RV CKR_VENDOR_B = 0x80000002UL;
constexpr CK_RV CKR_LIBRARY_NOT_FOUND = 0x80000003UL;  // the module cannot be loaded
constexpr CK_RV CKR_PRIVATE_KEY_PIN_INCORRECT = 0x80000004UL;

// One loader per module file. The module is loaded at the first GetFunctionList and
// unloaded by Unload (the destructor).
class TCryptoki {
 public:
  explicit TCryptoki(AnsiString libraryName);
  ~TCryptoki();
  TCryptoki(const TCryptoki&) = delete;
  TCryptoki& operator=(const TCryptoki&) = delete;

  // Fills list through the module's C_GetFunctionList. The first call loads the
  // module; when that fails this and every later call answer CKR_LIBRARY_NOT_FOUND
  // ("library not found" every time, not a general error after the first). A module
  // without the entry answers CKR_GENERAL_ERROR.
  CK_RV GetFunctionList(CK_FUNCTION_LIST_PTR& list);
  void Unload();

  const AnsiString& LibraryName() const { return libraryName_; }

 private:
  bool loadTried_ = false;
  std::unique_ptr<platform::TDynLibrary> module_;
  AnsiString libraryName_;
  CK_C_GetFunctionList entry_ = nullptr;
};

// The loader a back-end class shares between its objects, with their use count: the
// first object creates the loader, the last one destroyed frees it (unloading the
// module). Each back-end kind has its own, so two kinds never share a module.
class TCryptokiShare {
 public:
  // Counts one more user; the first creates the loader for libraryName.
  void Acquire(const AnsiString& libraryName);
  // Counts one user less; the last frees the loader.
  void Release();
  TCryptoki* Loader() const { return loader_.get(); }

 private:
  std::mutex mutex_;
  int useCount_ = -1;
  std::unique_ptr<TCryptoki> loader_;
};

// The message number of a return value: the 83 standard values give 101 to 183 in
// ascending order, the four vendor values 191, 192, 198 and 199, anything else 0.
uint8_t CkrMessage(CK_RV rv);

// The text of a return value: its message, or, for a value without one (or whose
// message is empty), "PKCS#11 error 0x" and the value in hexadecimal.
void CkrTextA(CK_RV rv, AnsiString& text);
void CkrTextW(CK_RV rv, WideString& text);
AnsiString CkrTextA(CK_RV rv);
WideString CkrTextW(CK_RV rv);

// Out flags of OpenSession.
constexpr uint8_t kOutCancelled = 0x01;      // the user cancelled a prompt
constexpr uint8_t kOutLoginNeeded = 0x02;    // not logged in; the prompt was held back
constexpr uint8_t kOutTokenFound = 0x04;     // a token matching the request was found
constexpr uint8_t kOutCallFailed = 0x08;     // a PKCS#11 call failed; rc holds its value

// An error box with CkrTextA(rv), owned by owner's window (none without an owner).
void ShowCkrError(CK_RV rv, QWidget* owner);

// Reports why OpenSession gave no session: the text of rc when a call failed (a wrong
// or locked PIN among them, or the start of the library); else message 190 "The
// specified token could not be found" when no token matched; nothing when the user
// cancelled.
void ShowTokenNotFound(CK_RV rc, uint8_t outFlags, QWidget* owner);

// Cuts UTF-8 text to at most maxBytes bytes, on a character boundary.
AnsiString CutUtf8(const AnsiString& text, size_t maxBytes);

}  // namespace tokens
