// The code-page stand-in: the process-wide "ANSI" code page and conversions between
// UTF-16 and 8-bit code pages with the platform's numbering (0 = ANSI, 65001 = UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr int CP_ACP = 0;
constexpr int CP_OEMCP = 1;
constexpr int CP_MACCP = 2;
constexpr int CP_UTF8 = 65001;

// The environment variable that fixes the ANSI code page (a decimal number).
constexpr const char* kAnsiCodePageVariable = "ORVISTO_ANSI_CODEPAGE";

// The process-wide ANSI code page: the override variable when it names a code page
// this module converts, else the Windows ANSI code page of the locale's language
// (LC_ALL, LC_CTYPE, LANG), else 1252. Decided once per process.
int GetACP();

// The Windows ANSI code page of a POSIX locale name such as "ru_RU.UTF-8"; 1252
// when the language is not known to use another.
int AnsiCodePageOfLocale(const char* locale);

// The code page that would be asked for by number: 0 gives GetACP(), 1 the OEM and
// 2 the Macintosh page that belong to it; other numbers stand for themselves.
int ResolveCodePage(int codePage);

// True when the two calls below can convert this code page.
bool IsSupportedCodePage(int codePage);

// WideCharToMultiByte with flags 0 and no default character: characters that the
// page cannot represent become "?". Unpaired surrogates become "?" too.
// Returns false (and an empty result) for a code page that cannot be converted.
bool WideCharToMultiByte(int codePage, const std::u16string& text, std::string& result);

// MultiByteToWideChar with flags 0: every byte of a single-byte page maps to one
// character; byte sequences that a multi-byte page cannot decode become U+FFFD.
bool MultiByteToWideChar(int codePage, const std::string& bytes, std::u16string& result);

// MultiByteToWideChar for secrets: the characters are handed one at a time to Put
// (with Context), so that the caller decides where they go, and every buffer of the
// conversion's own is overwritten before it is given up. Returns false (and hands out
// nothing) for a code page that cannot be converted.
using TWideCharSink = void (*)(void* Context, char16_t Character);
bool MultiByteToWideCharSink(int codePage, std::string_view bytes, TWideCharSink Put, void* Context);

}  // namespace platform
