/*
 * Small string, path, number and code-page helpers. Case-insensitive comparison goes through
 * UTF-16 and upper-cases one unit at a time in the C.UTF-8 locale. The code-page conversions hand
 * off to the platform layer. Hexadecimal parsing uses a compile-time table of digit values.
 */
#include "foundation/Utils.h"

#include "foundation/Product.h"
#include "platform/CodePages.h"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <type_traits>

namespace foundation {

const char kHexDigits[17] = "0123456789ABCDEF";

namespace {

// 0..15 for the hexadecimal digits, -1 for every other byte.
struct HexValueTable {
  // Indexed by the byte as unsigned char, so char values that are negative still land in range.
  int8_t value[256];
  constexpr HexValueTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
      value['A' + i] = static_cast<int8_t>(10 + i);
      value['a' + i] = static_cast<int8_t>(10 + i);
    }
  }
};
constexpr HexValueTable kHexValues;

bool StatIsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The upper case of a UTF-16 unit by the Unicode tables of the C.UTF-8 locale (the
// same in every environment); units of surrogate pairs stay as they are.
char16_t UpperCaseUnit(char16_t c) {
  // Created once, on first use. If the locale is unavailable it stays null, and only ASCII letters
  // change case.
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 'a' + 'A') : c;
  if (unicode == nullptr || (c >= 0xD800 && c <= 0xDFFF)) return c;
  const wint_t upper = ::towupper_l(c, unicode);
  // A mapping beyond the 16-bit range would not fit in one unit, so the unit is kept.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

template <class Char>
std::basic_string<Char> TrimBlanksAndControls(const std::basic_string<Char>& s) {
  // Compared as unsigned, so bytes from 0x80 up, which are negative as char, are kept. A leading
  // tab and a trailing CR LF around "ab" trim to "ab".
  auto isTrimmed = [](Char c) { return static_cast<std::make_unsigned_t<Char>>(c) <= ' '; };
  size_t first = 0, last = s.size();
  while (first < last && isTrimmed(s[first])) ++first;
  while (last > first && isTrimmed(s[last - 1])) --last;
  return s.substr(first, last - first);
}

}  // namespace

AnsiString Trim(const AnsiString& s) { return TrimBlanksAndControls(s); }

WideString Trim(const WideString& s) { return TrimBlanksAndControls(s); }

bool AnsiSameText(const AnsiString& a, const AnsiString& b) {
  // Byte-equal texts match without conversion. Otherwise both are decoded from the ANSI code page
  // and compared as wide text.
  return a == b || WideSameText(AnsiToWide(a), AnsiToWide(b));
}

bool WideSameText(const WideString& a, const WideString& b) {
  // Different lengths never match. Each UTF-16 unit is upper-cased on its own, so the case mapping
  // cannot change the length.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return UpperCaseUnit(x) == UpperCaseUnit(y);
         });
}

bool StrReplaceAll(const AnsiString& find, const AnsiString& replacement, AnsiString& s) {
  // An empty find would match at every position and never advance, so it returns false instead.
  if (find.empty() || s.empty()) return false;
  bool replaced = false;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(find, start);
    if (at == AnsiString::npos) break;
    s.replace(at, find.size(), replacement);
    // Resuming after the inserted text keeps it out of the search. Find "a" with replacement "aa"
    // turns "aXa" into "aaXaa" and then stops.
    start = at + replacement.size();
    replaced = true;
  }
  return replaced;
}

AnsiString JoinPath(const AnsiString& dir, const AnsiString& name) {
  if (dir.empty()) return name;
  if (dir.back() == kPathDelimiter) return dir + name;
  return dir + kPathDelimiter + name;
}

int DirectoryState(const AnsiString& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path full = fs::path(path);
  // A relative path is resolved against the current directory; if that cannot be read, the result
  // is -1.
  if (!full.is_absolute()) {
    fs::path cwd = fs::current_path(ec);
    if (ec) return -1;
    full = cwd / full;
  }
  std::string text = full.lexically_normal().string();
  if (text == "/") return 1;  // the root always exists
  // lexically_normal keeps a trailing separator ("/a/b/"). It is removed here so that parent_path
  // below yields the containing folder.
  if (text.size() > 1 && text.back() == kPathDelimiter) text.pop_back();
  if (text.empty()) return 1;

  struct stat st {};
  if (::stat(text.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : -1;
  // Any stat failure other than a missing entry, such as no permission or a file used as a folder,
  // counts as -1.
  if (errno != ENOENT) return -1;
  // Missing: "not found" only when the folder that would hold it exists.
  std::string parent = fs::path(text).parent_path().string();
  // A missing "/tmp/new" gives 0 when /tmp is a directory; a missing "/nodir/new" gives -1.
  return StatIsDirectory(parent.empty() ? "/" : parent) ? 0 : -1;
}

AnsiString CopyFrom(const AnsiString& s, int from) {
  // Positions below 1 start at the first character. CopyFrom("abc", 2) is "bc", and
  // CopyFrom("abc", 4) is empty.
  if (from < 1) from = 1;
  if (static_cast<size_t>(from) > s.size()) return {};
  return s.substr(static_cast<size_t>(from - 1));
}

AnsiString IntToStrThousands(int value) {
  const bool negative = value < 0;
  // Widen first so that the most negative value has a magnitude.
  const uint64_t magnitude = negative ? 0ULL - static_cast<uint64_t>(static_cast<int64_t>(value))
                                      : static_cast<uint64_t>(value);
  // For -2147483648 the magnitude is 2147483648, which gives "-2,147,483,648".
  return negative ? "-" + UIntToStrThousands(magnitude) : UIntToStrThousands(magnitude);
}

AnsiString UIntToStrThousands(uint64_t value) {
  const AnsiString digits = std::to_string(value);
  AnsiString result;
  result.reserve(digits.size() + digits.size() / 3 + 1);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit from which a multiple of three digits runs to the end. For
    // "1234567" that is before indexes 1 and 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) result.push_back(',');
    result.push_back(digits[i]);
  }
  return result;
}

void XorBuffer(void* buf, uint8_t key, int len) {
  if (key == 0 || len <= 0) return;
  auto* p = static_cast<unsigned char*>(buf);
  // XOR is its own inverse, so a second call with the same key restores the buffer.
  for (int i = 0; i < len; ++i) p[i] ^= key;
}

AnsiString WordToHex4(uint16_t value) {
  AnsiString result(4, '0');
  // Digits are written from the right, four in all, so 0x1A gives "001A".
  for (int i = 3; i >= 0; --i) {
    result[static_cast<size_t>(i)] = kHexDigits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  return result;
}

int HexDigitValue(char c) { return kHexValues.value[static_cast<unsigned char>(c)]; }

int32_t HexStrToInt(const AnsiString& text) {
  if (text.empty()) return -1;
  size_t start = 0;
  while (start + 1 < text.size() && text[start] == '0') ++start;
  if (text.size() - start > 8) return -1;
  uint32_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    int digit = HexDigitValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  // The 32-bit pattern is kept, so texts from 80000000 up come back negative.
  return static_cast<int32_t>(value);
}

uint8_t HexPairToByte(char hi, char lo) {
  int h = HexDigitValue(hi);
  int l = HexDigitValue(lo);
  return static_cast<uint8_t>(16 * (h < 0 ? 0 : h) + (l < 0 ? 0 : l));
}

AnsiString WideToBytes(const WideString& text) {
  AnsiString bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Low byte first: u"A" becomes the bytes 0x41 and 0x00, which BytesToWide reads back.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

WideString BytesToWide(const AnsiString& bytes) {
  WideString text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

AnsiString WideToCodePage(const WideString& text, int codePage) {
  if (text.empty()) return {};
  // The alias is swapped for the platform's ANSI page before the call. Empty text returns early
  // without calling the platform.
  if (codePage == kCodePageAnsiAlias) codePage = platform::CP_ACP;
  AnsiString result;
  platform::WideCharToMultiByte(codePage, text, result);
  return result;
}

WideString CodePageToWide(const AnsiString& text, int codePage) {
  if (text.empty()) return {};
  WideString result;
  platform::MultiByteToWideChar(codePage, text, result);
  return result;
}

int CharsetToCodePage(uint8_t charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 2;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 1;
    // Every character set not listed maps to 0.
    default: return 0;
  }
}

WideString GetProductName() { return kProductInfo.productName; }

}  // namespace foundation
