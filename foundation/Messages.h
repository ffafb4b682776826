// The message table: the numbered user-interface texts of both programs, with their
// built-in English texts, and the one formatter that fills a text's placeholders.
//
// Every part of the programs asks for a text by its number. The table holds 8-bit
// texts (ANSI code page); Kelvane's language file may replace numbers 1 to 202.
// Texts hold the placeholders "%s" and "%d" and line breaks as CR LF. A text from the
// table or from a language file is never a printf format: FormatMsg fills it.
#pragma once

#include "foundation/Product.h"
#include "foundation/Types.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace foundation {

// The code page of the table's 8-bit texts: 0, the ANSI code page.
constexpr int kMessageCodePage = 0;

// Entries of each program's table: Kelvane numbers 0 to 202, Tarnell 0 to 218.
constexpr size_t kKelvaneMessageCount = 203;
constexpr size_t kTarnellMessageCount = 219;
size_t MessageCount(TProgram program);

// The highest number a language file may replace.
constexpr uint8_t kLastLanguageMessage = 202;

// The numbers of the foundation's own messages (the same in both programs).
inline constexpr uint8_t kMsgPasswordNotConfirmed = 1;  // "Password is not confirmed"
// The Caps Lock indicator's text sits at a different number in each program's table.
inline constexpr uint8_t kMsgCapsLockKelvane = 202;
inline constexpr uint8_t kMsgCapsLockTarnell = 201;

// Makes the table of the running program (kProductInfo.program) anew: every entry
// empty, then the built-in English texts. Called once at start-up before any window
// exists and before the language file is read.
void SetDefaultMessages();
// The same for the given program's build (its table size and numbering); lets tests
// fill the table of either program.
void SetDefaultMessages(TProgram program);

// The entry of a number as wide text (decoded from the message code page); empty for
// a number without a text and for a number beyond the table.
WideString MsgText(uint8_t number);
// The entry of a number as its 8-bit text, for formatting with FormatMsg; empty as
// above.
AnsiString MsgTextA(uint8_t number);

// Replaces the text of one entry; a number beyond the table is ignored (the table
// never grows). Used by the language loader.
void SetMsgText(uint8_t number, const AnsiString& text);

// ---- Formatting -------------------------------------------------------------------

// A value for one placeholder of FormatMsg: an integer or a text, held as the text
// it puts in place of the placeholder.
template <class Char>
class TMsgArg {
 public:
  template <std::integral T>
    requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, char16_t>)
  TMsgArg(T value) {  // NOLINT: implicit, so that calls read FormatMsg(f, {name, 31})
    const std::string digits = std::to_string(value);
    text_.assign(digits.begin(), digits.end());
  }
  TMsgArg(std::basic_string_view<Char> text) : text_(text) {}  // NOLINT
  TMsgArg(const std::basic_string<Char>& text) : text_(text) {}  // NOLINT
  TMsgArg(const Char* text) : text_(text) {}  // NOLINT

  const std::basic_string<Char>& Text() const { return text_; }

 private:
  std::basic_string<Char> text_;
};

// Fills a message: each "%s" and each "%d", left to right, is replaced by the next
// argument's text (an integer as signed decimal digits). Nothing else in the format
// has a meaning: any other "%" stays as it is, and a placeholder without an argument
// left stays in the text unchanged; arguments beyond the placeholders are ignored.
// Replaced text is never scanned again.
AnsiString FormatMsg(const AnsiString& format, std::initializer_list<TMsgArg<char>> args);
WideString FormatMsgW(const WideString& format, std::initializer_list<TMsgArg<char16_t>> args);

// ---- Failures without a text ----------------------------------------------------

// The text of a failure for which no table holds a text, so that no error is ever
// shown as an empty text: "The operation failed." and, for a code other than 0 (the
// code of success in every table), the code as signed decimal digits: "The operation
// failed (error code 42)."
WideString FailureText(int64_t code = 0);
// The text of a failure as an error box or an error line shows it: the text itself,
// or FailureText() when it is empty or holds only blanks and line breaks.
WideString FailureTextIfBlank(const WideString& text);

}  // namespace foundation
