#include "platform/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

struct SingleBytePage {
  int number;
  std::array<char16_t, 128> upper;  // characters of bytes 0x80..0xFF
};

const SingleBytePage kSingleBytePages[] = {
#include "platform/CodePageTables.inc"
};

const SingleBytePage* FindSingleBytePage(int number) {
  for (const auto& page : kSingleBytePages)
    if (page.number == number) return &page;
  return nullptr;
}

// Multi-byte pages are converted by the C library's iconv under these names.
const char* IconvName(int number) {
  switch (number) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
  }
}

// The Windows ANSI code page of a locale language (ISO 639 code).
int AnsiCodePageOfLanguage(std::string_view lang) {
  struct Entry { const char* lang; int cp; };
  static const Entry kTable[] = {
      {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251},
      {"mk", 1251}, {"kk", 1251}, {"ky", 1251}, {"tt", 1251}, {"mn", 1251},
      {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"ro", 1250},
      {"hr", 1250}, {"sl", 1250}, {"bs", 1250}, {"sq", 1250},
      {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"iw", 1255},
      {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"lt", 1257}, {"lv", 1257},
      {"et", 1257}, {"vi", 1258}, {"th", 874},  {"ja", 932},  {"ko", 949},
  };
  for (const auto& e : kTable)
    if (lang == e.lang) return e.cp;
  return 1252;
}

int LocaleAnsiCodePage() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return AnsiCodePageOfLocale(v);
  }
  return 1252;
}

int DecideAnsiCodePage() {
  if (const char* v = std::getenv(kAnsiCodePageVariable); v != nullptr && *v != '\0') {
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (end != v && *end == '\0' && n > 2 && n < 65000 && IsSupportedCodePage(static_cast<int>(n)))
      return static_cast<int>(n);
  }
  return LocaleAnsiCodePage();
}

int OemPageOf(int ansi) {
  switch (ansi) {
    case 1250: return 852;
    case 1251: return 866;
    case 1253: return 737;
    case 1254: return 857;
    case 1255: return 862;
    case 1256: return 720;
    case 1257: return 775;
    case 874: case 932: case 936: case 949: case 950: case 1258: return ansi;
    default: return 437;
  }
}

int MacPageOf(int ansi) {
  switch (ansi) {
    case 1250: return 10029;
    case 1251: return 10007;
    case 1253: return 10006;
    case 1254: return 10081;
    default: return 10000;
  }
}

// Appends the UTF-8 encoding of text; unpaired surrogates become "?". Room for the
// longest result is taken at once, so that no growth leaves a copy behind.
void EncodeUtf8(const std::u16string& text, std::string& out) {
  out.reserve(out.size() + text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back('?');
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// Decodes UTF-8; a malformed, overlong or surrogate sequence gives one U+FFFD for
// its first byte and decoding resumes at the next byte. Each character goes to put.
template <class Put>
void DecodeUtf8(std::string_view bytes, Put put) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    char32_t c = 0;
    size_t len = 0;
    char32_t min = 0;
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; min = 0x10000; }
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (ok && len > 1 && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) { put(u'\uFFFD'); ++i; continue; }
    if (c >= 0x10000) {
      c -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (c >> 10)));
      put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
    i += len;
  }
}

// Overwrites memory that held converted text; the compiler may not drop the call.
void WipeBytes(void* data, size_t len) {
  if (data != nullptr && len > 0) ::explicit_bzero(data, len);
}

// Overwrites iconv's own buffers of its intermediate steps (a page reaches UTF-16
// through an internal encoding): they are reused from their start for each call, so
// converting as many bytes of ASCII filler through the same descriptor covers what the
// text left there.
void OverwriteIconvState(iconv_t cd, const char* from, size_t length) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The filler in the descriptor's input encoding: ASCII as one byte or as UTF-16LE.
  const bool wide = std::strcmp(from, "UTF-16LE") == 0;
  std::string filler(std::max<size_t>(length, 2), '\0');
  for (size_t i = 0; i < filler.size(); i += wide ? 2 : 1) filler[i] = ' ';
  char buffer[256];
  char* inPtr = filler.data();
  size_t inLeft = filler.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG) break;
  }
  WipeBytes(buffer, sizeof buffer);
}

// Runs one iconv conversion over the whole input. Unconvertible input is replaced:
// `skip` input bytes are dropped and `replacement` is written in their place. The text
// may be a secret (a password typed in a multi-byte ANSI page): the output has room
// for the longest result from the start (no growth leaves a copy), and the round
// buffer and iconv's own buffers are overwritten before they are given up.
bool IconvConvert(const char* to, const char* from, const std::string& in, std::string& out,
                  size_t skip, std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  // At most two output bytes for each input byte (a replacement included), or one
  // UTF-16 unit's worth of bytes (2) for each byte of a multi-byte page.
  out.reserve(in.size() * 2 + sizeof(char[256]));
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (incomplete sequence at the end): replace and go on.
      size_t n = std::min(skip, inLeft);
      inPtr += n;
      inLeft -= n;
      out.append(replacement);
    }
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  WipeBytes(buffer, sizeof buffer);
  OverwriteIconvState(cd, from, in.size());
  iconv_close(cd);
  return true;
}

// Converts secret bytes of a multi-byte page to UTF-16LE with iconv, handing out each
// character. The round buffer is wiped after each round, iconv's own at the end.
bool IconvToSink(const char* from, std::string_view in, TWideCharSink put, void* context) {
  iconv_t cd = iconv_open("UTF-16LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[256];
  auto hand = [&](const char* end) {
    for (const char* p = buffer; p + 1 < end; p += 2)
      put(context, static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
    WipeBytes(buffer, sizeof buffer);
  };
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    hand(outPtr);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // An undecodable byte becomes U+FFFD.
      ++inPtr;
      --inLeft;
      put(context, u'\uFFFD');
    }
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  hand(outPtr);
  OverwriteIconvState(cd, from, in.size());
  iconv_close(cd);
  return true;
}

}  // namespace

int AnsiCodePageOfLocale(const char* locale) {
  if (locale == nullptr) return 1252;
  std::string_view s(locale);
  std::string_view lang = s.substr(0, s.find_first_of("_.@"));
  if (lang == "zh") {
    // Traditional Chinese regions use Big5, the others GBK.
    if (s.find("_TW") != std::string_view::npos || s.find("_HK") != std::string_view::npos ||
        s.find("_MO") != std::string_view::npos)
      return 950;
    return 936;
  }
  return AnsiCodePageOfLanguage(lang);
}

int GetACP() {
  static const int acp = DecideAnsiCodePage();
  return acp;
}

int ResolveCodePage(int codePage) {
  switch (codePage) {
    case CP_ACP: return GetACP();
    case CP_OEMCP: return OemPageOf(GetACP());
    case CP_MACCP: return MacPageOf(GetACP());
    default: return codePage;
  }
}

bool IsSupportedCodePage(int codePage) {
  int cp = ResolveCodePage(codePage);
  return cp == CP_UTF8 || FindSingleBytePage(cp) != nullptr || IconvName(cp) != nullptr;
}

bool WideCharToMultiByte(int codePage, const std::u16string& text, std::string& result) {
  result.clear();
  const int cp = ResolveCodePage(codePage);
  if (cp == CP_UTF8) {
    EncodeUtf8(text, result);
    return true;
  }
  if (const SingleBytePage* page = FindSingleBytePage(cp)) {
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      if (c < 0x80) { result.push_back(static_cast<char>(c)); continue; }
      char out = '?';
      for (int k = 0; k < 128; ++k)
        if (page->upper[k] == c) { out = static_cast<char>(0x80 + k); break; }
      // A surrogate pair is one character outside every single-byte page.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF)
        ++i;
      result.push_back(out);
    }
    return true;
  }
  if (const char* name = IconvName(cp)) {
    std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string converted;
    const bool ok = IconvConvert(name, "UTF-16LE", utf16, converted, 2, "?");
    WipeBytes(utf16.data(), utf16.size());
    if (!ok) return false;
    result = std::move(converted);
    return true;
  }
  return false;
}

bool MultiByteToWideChar(int codePage, const std::string& bytes, std::u16string& result) {
  result.clear();
  const int cp = ResolveCodePage(codePage);
  if (cp == CP_UTF8) {
    result.reserve(bytes.size());
    DecodeUtf8(bytes, [&result](char16_t c) { result.push_back(c); });
    return true;
  }
  if (const SingleBytePage* page = FindSingleBytePage(cp)) {
    result.reserve(bytes.size());
    for (unsigned char b : bytes) result.push_back(b < 0x80 ? char16_t(b) : page->upper[b - 0x80]);
    return true;
  }
  if (const char* name = IconvName(cp)) {
    std::string utf16;
    // An undecodable byte becomes U+FFFD (little-endian bytes FD FF).
    if (!IconvConvert("UTF-16LE", name, bytes, utf16, 1, std::string_view("\xFD\xFF", 2)))
      return false;
    result.assign(utf16.size() / 2, u'\0');
    std::memcpy(result.data(), utf16.data(), result.size() * 2);
    WipeBytes(utf16.data(), utf16.size());
    return true;
  }
  return false;
}

bool MultiByteToWideCharSink(int codePage, std::string_view bytes, TWideCharSink put, void* context) {
  const int cp = ResolveCodePage(codePage);
  if (cp == CP_UTF8) {
    DecodeUtf8(bytes, [&](char16_t c) { put(context, c); });
    return true;
  }
  if (const SingleBytePage* page = FindSingleBytePage(cp)) {
    for (unsigned char b : bytes) put(context, b < 0x80 ? char16_t(b) : page->upper[b - 0x80]);
    return true;
  }
  if (const char* name = IconvName(cp)) return IconvToSink(name, bytes, put, context);
  return false;
}

}  // namespace platform
