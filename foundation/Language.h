// The language file: a translator's texts for the forms and the message table,
// read once at start-up from the file next to the program.
//
// File format (all integers little-endian; a str16 is a u16 byte count and that many
// bytes of 8-bit text):
//   - the 9-byte signature "FBPRPBP\r\n" at the first multiple of 512 where it stands
//     (anything before it is ignored), then blocks up to the end of the file;
//   - a block: u32 language id, u32 length counted from the first byte of the length
//     field to the end of the block;
//   - a block's content: u32 n and n form entries (str16 form-name prefix, str16
//     caption, u32 m and m component entries: str16 name, u8 kind, u32 k and k str16
//     strings); then u32 N and at most N + 1 message records (u16 number, str16 text),
//     ended early by the number 0xFFFF; anything after that is not used.
//
// The reader treats the file as outside data. Every count and length is checked
// against the bytes that are left, blocks must move forward and stay inside the
// file, and a block is taken whole or not at all: when the wanted block is damaged
// (cut short, a count or length beyond its bytes, a record list without its end) or
// larger than kMaxLanguageBlockSize, none of its forms and messages are used and the
// built-in texts stay.
//
// This part has no Qt: applying the form entries to windows is ApplyLanguage in
// foundation/gui/LanguageForms.h. The module state below belongs to the main thread.
#pragma once

#include "foundation/Types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace foundation {

// The language ids of the file's blocks.
enum TLanguageId : int32_t {
  plEnglish = 0, plRussian = 1, plMitky = 2, plRomanian = 3, pnUnknown = 4,
  plUkrainian = 5, plBulgarian = 6, plPolish = 7, plGerman = 8, plDutch = 9,
  plSpanish = 10, plSwedish = 11, plFinnish = 12, plItalian = 13, plCzech = 14,
  plHungarian = 15, plPortugese = 16, plLithuanian = 17, plChineseSimplified = 18,
  plFrench = 19, plNorwegian = 20, plTurkish = 21, plBelarusian = 22, plDanish = 23,
  plSerbianLatin = 24, plGreek = 25, plSerbianCyrillic = 26, plSlovak = 27,
  plCroatian = 28, plChineseTraditional = 29, plCatalan = 30, plHebrew = 31,
  plGalician = 32, plEstonian = 33, plIndonesian = 34, plSlovenian = 35, plUzbek = 36,
  plAzeri = 37, plKorean = 38, plJapanese = 39,
};

// The entry of one component: its name, its kind (what the strings mean) and the
// strings s0, s1, ...
struct TFLngEntry {
  AnsiString name;
  uint8_t kind = 0;
  std::vector<AnsiString> strings;
};

// The entry of one form: the prefix of the form names it applies to, the form's
// caption and its component entries.
struct TFFormEntry {
  AnsiString prefix;
  AnsiString caption;
  std::vector<TFLngEntry> entries;
};

// What one language's block holds: its form entries and its message records with
// numbers 1 to 202, in file order (records with other numbers are dropped).
struct TLanguageBlock {
  std::vector<TFFormEntry> forms;
  std::vector<std::pair<uint8_t, AnsiString>> messages;
};

// The largest block the reader takes; a real language holds some tens of kilobytes.
constexpr uint64_t kMaxLanguageBlockSize = 4u << 20;

// The 9 bytes that start a language file's content.
inline constexpr char kLngSignature[] = "FBPRPBP\r\n";

enum class TLngReadResult {
  NoSignature,  // no signature at any multiple of 512
  NotFound,     // the blocks end without one of that language
  Damaged,      // a block header or the language's block is damaged or too large
  Found,        // the block was read whole
};

// Reads the block of one language from a language file's bytes. block is filled
// only when the result is Found.
TLngReadResult ReadLanguageBlock(std::span<const uint8_t> file, uint32_t langId,
                                 TLanguageBlock& block);

// The program's path up to and including the file name's last "." (the path and "."
// when the file name has none); empty when the program's path is unknown.
AnsiString GetExeBaseName();
// GetExeBaseName() + "LNG"; empty when the program's path is unknown.
AnsiString GetLanguageFileName();

// Loads a language from the language file next to the program: the form entries of
// an earlier load are dropped, then, when the file holds the block of langId whole,
// its form entries are kept for ApplyLanguage, its messages replace those of the
// message table and the current language becomes langId. Finally the form font
// charset follows the current language, except when the file has no signature.
// True when the block was found and read.
bool LoadLanguage(int langId);
// The same with the file named (the program's own file name for LoadLanguage).
bool LoadLanguageFrom(const AnsiString& fileName, int langId);

// The module state that LoadLanguage leaves for ApplyLanguage.
const std::vector<TFFormEntry>& FormEntries();
const AnsiString& LanguageFileName();  // the file of the last load, for error texts
int CurrentLanguageId();               // -1 until a language was found
uint8_t FormFontCharset();             // the font character set of the forms' texts

// The font character set of a language's texts: Cyrillic 204, Central European 238,
// Western 0, Baltic 186, else 1 (the platform's default, also for -1).
uint8_t LanguageCharset(int langId);

}  // namespace foundation
