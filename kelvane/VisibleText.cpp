#include "kelvane/VisibleText.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace kelvane {
namespace {

struct TCodeRange {
  char32_t first, last;
};

// Unicode's default-ignorable code points that are not of a category that shows
// nothing already (format characters are): letters that are mere fillers, variation
// selectors and reserved ones.
constexpr TCodeRange kIgnorableOutsideFormat[] = {
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian free variation selectors and vowel separator
    {0x2065, 0x2065},    // reserved among the invisible operators
    {0x3164, 0x3164},    // Hangul filler (code page 949 has it)
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFF8},    // reserved before the specials
    {0xE0000, 0xE0FFF},  // tags and variation selectors supplement
};

bool ShowsNothing(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
      return true;
    default:
      return std::any_of(std::begin(kIgnorableOutsideFormat), std::end(kIgnorableOutsideFormat),
                         [c](const TCodeRange& r) { return c >= r.first && c <= r.last; });
  }
}

}  // namespace

bool HasVisibleCharacter(const WideString& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (!ShowsNothing(c)) return true;
  }
  return false;
}

}  // namespace kelvane
