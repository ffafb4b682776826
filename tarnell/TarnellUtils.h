// The run-time utilities that only Tarnell has: the system's text of an error code,
// the exception EOSErrorW with its raiser (the Crystal-1 library loaders use it when
// a library or one of its entries cannot be bound), and the token splitter for the
// Crystal-1 serial references.
#pragma once

#include "foundation/Types.h"
#include "foundation/Utils.h"

#include <cstdint>

namespace tarnell {

// A failed system call: a wide message and the system error code that caused it (0
// when none was known). The 8-bit message is the wide one in the ANSI code page.
class EOSErrorW : public foundation::TUnicodeException {
 public:
  EOSErrorW(const WideString& message, uint32_t errorCode)
      : TUnicodeException(message), errorCode_(errorCode) {}
  uint32_t ErrorCode() const { return errorCode_; }

 private:
  uint32_t errorCode_;
};

// The system's text of an error code (an errno value), without trailing blanks, line
// breaks and full stop; empty for a code the system has no text for. Never throws.
void SystemErrorTextW(uint32_t code, WideString& text);
// The same as 8-bit text in the ANSI code page.
void SystemErrorTextA(uint32_t code, AnsiString& text);

// Raises EOSErrorW: for a code other than 0 the message
// "System Error. Code: <code>. Message: <text>. Location: <location>", for 0
// "A call to the OS function failed. Location: <location>".
[[noreturn]] void RaiseOSErrorW(uint32_t code, const WideString& location);

// Splits the next token off the front of s at the first delimiter: token gets the
// text before it (all of s when there is none) and s loses the token and the
// delimiter. True when that token was the last one (s is empty afterwards). An empty s
// gives an empty token and false. With a blank as delimiter, s is first trimmed at
// both ends when it holds a blank.
bool ExtractToken(AnsiString& s, AnsiString& token, char delimiter);

}  // namespace tarnell
