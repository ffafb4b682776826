#include "kelvane/DirectoryString.h"

#include "foundation/Utils.h"

#include <cstdint>
#include <string>

namespace kelvane {
namespace {

// The characters of a PrintableString (X.680): letters, digits, the blank and
// ' ( ) + , - . / : = ?
bool IsPrintableStringChar(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
    return true;
  switch (c) {
    case u' ': case u'\'': case u'(': case u')': case u'+': case u',':
    case u'-': case u'.': case u'/': case u':': case u'=': case u'?':
      return true;
    default:
      return false;
  }
}

// True when allowed accepts every byte, so an empty string passes for every tag that uses it.
template <class Allowed>
bool AllBytes(const AnsiString& bytes, Allowed allowed) {
  for (const char c : bytes)
    if (!allowed(static_cast<uint8_t>(c))) return false;
  return true;
}

// The name is ASCII, so widening it byte by byte gives the same characters.
WideString Unsupported(const char* typeName) {
  const std::string text = std::string("??? (") + typeName + ")";
  return WideString(text.begin(), text.end());
}

}  // namespace

void EncodeDirectoryString(const WideString& text, int& tag, AnsiString& bytes) {
  bool needsIa5 = false;
  for (const char16_t c : text) {
    // The first character outside 32..127 settles the tag: the rest is not scanned, and the whole
    // text goes out as UTF-8. For example, "Grüße" becomes tag 12. DEL (127) stays on the narrow
    // path.
    if (c < 32 || c > 127) {
      tag = kTagUtf8String;
      bytes = foundation::WideToCodePage(text, foundation::kCodePageUtf8);
      return;
    }
    if (!IsPrintableStringChar(c)) needsIa5 = true;
  }
  // Reached only when every character is 32..127. "a_b" has '_' outside the PrintableString set,
  // so it becomes IA5String (22), while "a b" stays PrintableString (19).
  tag = needsIa5 ? kTagIa5String : kTagPrintableString;
  bytes = foundation::WideToAnsi(text);
}

bool IsValidStringContent(int tag, const AnsiString& bytes) {
  switch (tag) {
    case kTagNumericString:
      return AllBytes(bytes, [](uint8_t c) { return (c >= '0' && c <= '9') || c == ' '; });
    case kTagPrintableString:
      return AllBytes(bytes, [](uint8_t c) { return IsPrintableStringChar(c); });
    case kTagIa5String:
      return AllBytes(bytes, [](uint8_t c) { return c < 0x80; });
    case kTagVisibleString:
      return AllBytes(bytes, [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
    case kTagUtf8String:
      // The decoder gives U+FFFD for every malformed, overlong or surrogate sequence,
      // so only well-formed UTF-8 comes back as the same bytes.
      return foundation::WideToCodePage(foundation::CodePageToWide(bytes, foundation::kCodePageUtf8),
                                        foundation::kCodePageUtf8) == bytes;
    case kTagBmpString:
      return bytes.size() % 2 == 0;
    case kTagUniversalString:
      return bytes.size() % 4 == 0;
    default:
      return true;
  }
}

void DecodeDirectoryString(int tag, const AnsiString& bytes, WideString& text) {
  switch (tag) {
    case kTagUtf8String:
      text = foundation::CodePageToWide(bytes, foundation::kCodePageUtf8);
      break;
    case kTagNumericString:
    case kTagPrintableString:
    case kTagTeletexString:
    case kTagIa5String:
    case kTagUtcTime:
    case kTagGeneralizedTime:
    case kTagVisibleString:
      text = foundation::AnsiToWide(bytes);
      break;
    case kTagBmpString:
      text.clear();
      text.reserve(bytes.size() / 2);
      // The test i + 1 < size stops before an odd last byte, so {0x00,0x41,0x42} gives just "A".
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) |
                                             static_cast<uint8_t>(bytes[i + 1])));
      }
      break;
    case kTagVideotexString:
      text = Unsupported("VideotexString");
      break;
    case kTagGraphicString:
      text = Unsupported("GraphicString");
      break;
    case kTagGeneralString:
      text = Unsupported("GeneralString");
      break;
    case kTagUniversalString:
      text = Unsupported("UniversalString");
      break;
    default:
      text = Unsupported(("Tag: " + std::to_string(tag)).c_str());
      break;
  }
}

}  // namespace kelvane
