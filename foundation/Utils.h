// Run-time utilities under everything else: safe release of shared references,
// string, path, hexadecimal and decimal routines, code-page conversions, the product
// name and the exception class with a wide message.
#pragma once

#include "foundation/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace foundation {

// ---- Object references --------------------------------------------------------

// An owning reference that several threads may clear: InterlockedFreeAndNil swaps it
// with null atomically and frees what it held, so the object is freed exactly once.
template <class T>
class TAtomicOwner {
 public:
  TAtomicOwner() = default;
  explicit TAtomicOwner(std::unique_ptr<T> object) : ptr_(object.release()) {}
  ~TAtomicOwner() { std::unique_ptr<T>(ptr_.exchange(nullptr)); }
  TAtomicOwner(const TAtomicOwner&) = delete;
  TAtomicOwner& operator=(const TAtomicOwner&) = delete;

  T* get() const { return ptr_.load(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  // Takes over a new object; a previous one is freed.
  void reset(std::unique_ptr<T> object) { std::unique_ptr<T>(ptr_.exchange(object.release())); }
  // Gives up the object without freeing it.
  std::unique_ptr<T> release() { return std::unique_ptr<T>(ptr_.exchange(nullptr)); }

 private:
  std::atomic<T*> ptr_{nullptr};
};

template <class T>
void InterlockedFreeAndNil(TAtomicOwner<T>& ref) {
  std::unique_ptr<T> object = ref.release();  // freed when it goes out of scope
}

// ---- Strings and paths (8-bit; positions count from 1) -----------------------

// Replaces every occurrence of find in s, left to right and case-sensitive; inserted
// text is not searched again. True when at least one replacement was made.
bool StrReplaceAll(const AnsiString& find, const AnsiString& replacement, AnsiString& s);

// The folder separator of this platform.
constexpr char kPathDelimiter = '/';

// dir, then a separator unless dir is empty or already ends with one, then name.
AnsiString JoinPath(const AnsiString& dir, const AnsiString& name);

// 1 for an existing directory (the root included), 0 for a path that does not exist
// in an existing folder, -1 otherwise (a file, a path under a missing folder or a
// file, a path that cannot be examined).
int DirectoryState(const AnsiString& path);

// The rest of s from position from (1 = the first character) to its end.
AnsiString CopyFrom(const AnsiString& s, int from);

// Decimal text with "," between groups of three digits: 1000000 gives "1,000,000".
AnsiString IntToStrThousands(int value);
// The same for an unsigned 64-bit value (counts and sizes reported by a device).
AnsiString UIntToStrThousands(uint64_t value);

// XORs each of the first len bytes with key; nothing when key is 0 or len <= 0.
void XorBuffer(void* buf, uint8_t key, int len);

// Text without its leading and trailing blanks and control characters (bytes up to
// the blank; in wide text, characters up to U+0020).
AnsiString Trim(const AnsiString& s);
WideString Trim(const WideString& s);

// True when the two 8-bit texts in the ANSI code page are equal but for letter case,
// in every language the code page covers (as the platform's case-insensitive
// comparison of ANSI strings).
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
// The same for wide texts: equal but for letter case, character by character.
bool WideSameText(const WideString& a, const WideString& b);

// ---- Hexadecimal text ----------------------------------------------------------

extern const char kHexDigits[17];  // "0123456789ABCDEF"

// Exactly four upper-case hexadecimal digits.
AnsiString WordToHex4(uint16_t value);

// The value of up to 8 significant hexadecimal digits (leading zeros not counted);
// -1 for an empty, too long or malformed text (so "FFFFFFFF" also reads as -1).
int32_t HexStrToInt(const AnsiString& text);

// 16 * value(hi) + value(lo); a character that is not a hexadecimal digit counts as 0.
uint8_t HexPairToByte(char hi, char lo);

// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);

// ---- Code pages ---------------------------------------------------------------

constexpr int kCodePageAnsiAlias = 1200;  // WideToCodePage: 1200 means the ANSI page
constexpr int kCodePageUtf8 = 65001;

// The UTF-16LE bytes of text, two per character.
AnsiString WideToBytes(const WideString& text);
// The bytes read as UTF-16LE; an odd last byte is dropped.
WideString BytesToWide(const AnsiString& bytes);

// Wide text to an 8-bit code page: 1200 and 0 mean the ANSI code page, 65001 UTF-8;
// characters the page lacks become "?". Empty when the page cannot be converted.
AnsiString WideToCodePage(const WideString& text, int codePage);
// 8-bit text to wide: 65001 decodes UTF-8, 0 is the ANSI code page, other numbers
// name a code page. Empty when the page cannot be converted.
WideString CodePageToWide(const AnsiString& text, int codePage);

// A file name as text to show: Linux file names are bytes in the locale's encoding,
// which is UTF-8, not the programs' ANSI code page.
inline WideString FileNameToWide(const AnsiString& path) { return CodePageToWide(path, kCodePageUtf8); }

// Shorthands for the ANSI code page.
inline AnsiString WideToAnsi(const WideString& text) { return WideToCodePage(text, 0); }
inline WideString AnsiToWide(const AnsiString& text) { return CodePageToWide(text, 0); }

// The code page of a font character set (0 for an unknown one).
int CharsetToCodePage(uint8_t charset);

// ---- Product name ---------------------------------------------------------------

// The running program's product name ("Kelvane" or "Tarnell"): the caption of
// message boxes without an owner.
WideString GetProductName();

// ---- Exceptions -----------------------------------------------------------------

// An exception with an 8-bit message and, optionally, a wide one. Built from a wide
// message, the 8-bit message is that text in the ANSI code page.
class TUnicodeException : public std::runtime_error {
 public:
  explicit TUnicodeException(const AnsiString& message) : std::runtime_error(message) {}
  explicit TUnicodeException(const WideString& message)
      : std::runtime_error(WideToAnsi(message)), wideMessage_(message) {}

  const WideString& WideMessage() const { return wideMessage_; }

 private:
  WideString wideMessage_;
};

// The silent abort: ends the user's action without any message. Every slot and event
// handler that catches exceptions swallows this one without showing anything.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace foundation
