/*
 * Keeps one process-wide table of 8-bit message texts behind a mutex. SetDefaultMessages builds a
 * complete table from the built-in entries and swaps it in, SetMsgText overwrites single entries,
 * and MsgTextA and MsgText read them. Compile-time checks keep each built-in number inside its
 * program's table. FormatMsg and FormatMsgW share one template that fills the %s and %d
 * placeholders.
 */
#include "foundation/Messages.h"

#include "foundation/Utils.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace foundation {

size_t MessageCount(TProgram program) {
  return program == TProgram::Tarnell ? kTarnellMessageCount : kKelvaneMessageCount;
}

namespace {

struct TBuiltInMessage {
  uint8_t kelvaneNumber;
  uint8_t tarnellNumber;
  const char* text;
};

constexpr TBuiltInMessage kBuiltInMessages[] = {
#include "foundation/MessageTexts.inc"
};

// Each program's numbers: ascending (so each number once) and inside that program's
// table. Number 0 has no text in either program: 0 marks a text the program lacks.
template <class Number>
constexpr bool NumbersAscendInside(Number number, size_t count) {
  // A repeated or falling number fails because n must exceed the previous one, and a number equal
  // to count fails because entries run from 0 to count - 1.
  int previous = 0;
  for (const TBuiltInMessage& m : kBuiltInMessages) {
    const int n = number(m);
    if (n == 0) continue;
    if (n <= previous || static_cast<size_t>(n) >= count) return false;
    previous = n;
  }
  return true;
}
static_assert(NumbersAscendInside([](const TBuiltInMessage& m) { return m.kelvaneNumber; },
                                  kKelvaneMessageCount));
static_assert(NumbersAscendInside([](const TBuiltInMessage& m) { return m.tarnellNumber; },
                                  kTarnellMessageCount));
// Every number a language file may set, up to 202, therefore lies inside the Kelvane table.
static_assert(kLastLanguageMessage < kKelvaneMessageCount);

// The table: written at start-up (defaults, then the language file), read from any
// thread afterwards.
std::mutex gTableLock;
std::vector<AnsiString> gTable(MessageCount(kProductInfo.program));

template <class Char>
std::basic_string<Char> Format(const std::basic_string<Char>& format,
                               std::initializer_list<TMsgArg<Char>> args) {
  std::basic_string<Char> result;
  result.reserve(format.size());
  auto next = args.begin();
  // Placeholders are matched left to right, one argument each. After a replacement, i skips the
  // letter, so inserted text is never rescanned. For "%d of %s" with {3, "x"} the result is "3 of
  // x"; a lone trailing "%" stays.
  for (size_t i = 0; i < format.size(); ++i) {
    const Char c = format[i];
    if (c == Char('%') && i + 1 < format.size() && next != args.end() &&
        (format[i + 1] == Char('s') || format[i + 1] == Char('d'))) {
      result += next->Text();
      ++next;
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

void SetDefaultMessages() { SetDefaultMessages(kProductInfo.program); }

void SetDefaultMessages(TProgram program) {
  // The new table is filled before the lock is taken, so readers see either the old table or the
  // new one whole. The old entries are freed when table is destroyed, after the lock is released.
  std::vector<AnsiString> table(MessageCount(program));
  for (const TBuiltInMessage& m : kBuiltInMessages) {
    const uint8_t number = program == TProgram::Tarnell ? m.tarnellNumber : m.kelvaneNumber;
    if (number != 0) table[number] = m.text;
  }
  std::lock_guard lock(gTableLock);
  gTable.swap(table);
}

AnsiString MsgTextA(uint8_t number) {
  std::lock_guard lock(gTableLock);
  return number < gTable.size() ? gTable[number] : AnsiString();
}

WideString MsgText(uint8_t number) { return CodePageToWide(MsgTextA(number), kMessageCodePage); }

void SetMsgText(uint8_t number, const AnsiString& text) {
  std::lock_guard lock(gTableLock);
  if (number < gTable.size()) gTable[number] = text;
}

WideString FailureText(int64_t code) {
  if (code == 0) return u"The operation failed.";
  const std::string digits = std::to_string(code);
  return u"The operation failed (error code " + WideString(digits.begin(), digits.end()) + u").";
}

WideString FailureTextIfBlank(const WideString& text) {
  const bool blank = std::all_of(text.begin(), text.end(),
                                 [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); });
  return blank ? FailureText() : text;
}

AnsiString FormatMsg(const AnsiString& format, std::initializer_list<TMsgArg<char>> args) {
  return Format(format, args);
}

WideString FormatMsgW(const WideString& format, std::initializer_list<TMsgArg<char16_t>> args) {
  return Format(format, args);
}

}  // namespace foundation
