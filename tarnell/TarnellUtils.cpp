/*
 * Turns errno codes into trimmed system texts, builds the EOSErrorW message from a code and a
 * location, and splits delimited tokens off a string; the 8-bit text is the wide one converted.
 */
#include "tarnell/TarnellUtils.h"

#include "foundation/Messages.h"
#include "platform/SystemError.h"

#include <string.h>

#include <climits>

namespace tarnell {
namespace {

// Without trailing control characters, blanks and full stops.
template <class S>
void TrimTail(S& text) {
  // Units below 33 are control characters and the blank: "No such file.\n" loses ".\n".
  while (!text.empty() && (static_cast<uint32_t>(text.back()) < 33 || text.back() == '.'))
    text.pop_back();
}

}  // namespace

void SystemErrorTextW(uint32_t code, WideString& text) {
  // Cleared first, so an unknown code leaves an empty text.
  text.clear();
  // Codes the system does not know have no name (the plain text would be a made-up
  // "Unknown error n").
  if (code > static_cast<uint32_t>(INT_MAX) || ::strerrorname_np(static_cast<int>(code)) == nullptr)
    return;
  // The system text is read as UTF-8.
  text = foundation::CodePageToWide(platform::SystemErrorText(static_cast<int>(code)),
                                    foundation::kCodePageUtf8);
  TrimTail(text);
}

void SystemErrorTextA(uint32_t code, AnsiString& text) {
  WideString wide;
  SystemErrorTextW(code, wide);
  text = foundation::WideToAnsi(wide);
}

void RaiseOSErrorW(uint32_t code, const WideString& location) {
  WideString message;
  // Code 0 means no system code was known, so no text is looked up.
  if (code != 0) {
    WideString text;
    SystemErrorTextW(code, text);
    message = foundation::FormatMsgW(u"System Error. Code: %d. Message: %s. Location: %s",
                                     {static_cast<int32_t>(code), text, location});
  } else {
    message = foundation::FormatMsgW(u"A call to the OS function failed. Location: %s", {location});
  }
  throw EOSErrorW(message, code);
}

bool ExtractToken(AnsiString& s, AnsiString& token, char delimiter) {
  token.clear();
  if (s.empty()) return false;
  if (delimiter == ' ' && s.find(' ') != AnsiString::npos) s = foundation::Trim(s);
  const size_t at = s.find(delimiter);
  if (at == AnsiString::npos) {
    token = s;
    s.clear();
  } else {
    token = s.substr(0, at);
    // The delimiter stays for now, so a found delimiter makes last false: "a,b" gives token "a", s
    // "b", false.
    s.erase(0, at);
  }
  const bool last = s.empty();
  if (!last) s.erase(0, 1);
  return last;
}

}  // namespace tarnell
