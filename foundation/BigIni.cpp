/*
 * Keeps an INI file in memory as sections of raw lines. Load splits the file into sections, and
 * every read and write works on those lines through FindKey or TSectionList::IndexOf. Writes only
 * change memory and mark the object modified. UpdateFile is called explicitly, by WriteString with
 * nothing given, or by the destructor; it joins the non-empty sections into CRLF text and replaces
 * the file. Section and key names match ignoring letter case.
 */
#include "foundation/BigIni.h"

#include "foundation/Streams.h"
#include "foundation/Utils.h"
#include "foundation/XReader.h"
#include "platform/AtomicFile.h"

#include <cstdint>

namespace foundation {
namespace {

// A line made of this single character, the DOS end-of-file mark, is skipped on load.
constexpr char kCtrlZ = 26;

// The name of a line: the text before its first "=", empty without one.
AnsiString NameOf(const AnsiString& line) {
  const size_t eq = line.find('=');
  return eq == AnsiString::npos ? AnsiString() : line.substr(0, eq);
}

bool IsSectionHeader(const AnsiString& line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// An integer as an INI value holds it: optional blanks, an optional sign and decimal
// digits within the integer range; or "0x" (any letter case) and up to 32 bits of
// hexadecimal digits.
bool ParseInteger(const AnsiString& text, int& value) {
  // Hex needs more than "0x" and allows no leading blanks; "0x" alone falls through to the decimal
  // branch and fails at 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t v = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return false;
      v = v * 16 + static_cast<uint64_t>(digit);
      if (v > UINT32_MAX) return false;
    }
    // "0xFFFFFFFF" gives 4294967295, which becomes -1 through uint32_t.
    value = static_cast<int>(static_cast<uint32_t>(v));
    return true;
  }
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // The bound is INT32_MAX + 1 so that "-2147483648" parses; a positive 2147483648 is rejected
    // afterwards.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int TSectionList::IndexOf(const AnsiString& name) {
  const int count = Count();
  for (int n = 0; n < count; ++n) {
    // The search starts at last_ and wraps; with no sections the loop never runs, so the modulo
    // never divides by zero.
    const int i = (last_ + n) % count;
    if (AnsiSameText(sections_[static_cast<size_t>(i)].name, name)) {
      last_ = i;
      return i;
    }
  }
  return -1;
}

int TSectionList::Add(const AnsiString& name) {
  sections_.push_back({name, {}});
  return Count() - 1;
}

TBigIniFile::TBigIniFile(const AnsiString& fileName) : fileName_(fileName) {
  if (!fileName_.empty()) Load();
}

// Unsaved changes are written when the object goes.
TBigIniFile::~TBigIniFile() { UpdateFile(); }

void TBigIniFile::Load() {
  std::unique_ptr<TFileStream> file = TFileStream::OpenRead(fileName_);
  if (!file) return;
  std::vector<AnsiString> lines;
  if (!LoadLines(*file, lines)) return;
  // The lines go to the current section; before the first section, and in a later
  // section of a name already seen, there is none.
  std::vector<AnsiString>* current = nullptr;
  for (AnsiString& line : lines) {
    // Empty lines are dropped, so they do not survive a rewrite.
    if (line.empty() || (line.size() == 1 && line[0] == kCtrlZ)) continue;
    if (IsSectionHeader(line)) {
      const AnsiString name = Trim(line.substr(1, line.size() - 2));
      // A repeated section name sets current to null, so that section's lines are dropped rather
      // than merged.
      current = sections_.IndexOf(name) >= 0 ? nullptr : &sections_[sections_.Add(name)].lines;
    } else if (current != nullptr) {
      current->push_back(std::move(line));
    }
  }
}

int TBigIniFile::FindKey(const AnsiString& section, const AnsiString& key, bool create, int& sectionIndex) {
  const AnsiString name = Trim(section);
  sectionIndex = sections_.IndexOf(name);
  if (sectionIndex < 0) {
    // A new section takes the trimmed name, the name under which it is found again.
    if (create) sectionIndex = sections_.Add(name);
    return -1;
  }
  const AnsiString wanted = Trim(key);
  const std::vector<AnsiString>& lines = sections_[sectionIndex].lines;
  for (size_t i = 0; i < lines.size(); ++i)
    if (AnsiSameText(NameOf(lines[i]), wanted)) return static_cast<int>(i);
  return -1;
}

AnsiString TBigIniFile::ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) {
  int s;
  const int k = FindKey(section, key, false, s);
  if (k < 0) return def;
  const AnsiString& line = sections_[s].lines[static_cast<size_t>(k)];
  const size_t eq = line.find('=');
  return eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
}

void TBigIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  if (key.empty()) {
    // With no key: a section or a value given erases the section; nothing given flushes the file.
    if (!section.empty() || !value.empty()) EraseSection(section);
    else UpdateFile();
    return;
  }
  int s;
  const int k = FindKey(section, key, true, s);
  AnsiString line = key + "=" + value;
  std::vector<AnsiString>& lines = sections_[s].lines;
  if (k < 0) {
    lines.push_back(std::move(line));
    modified_ = true;
  } else if (lines[static_cast<size_t>(k)] != line) {
    lines[static_cast<size_t>(k)] = std::move(line);
    modified_ = true;
  }
}

int TBigIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int def) {
  int value;
  // A missing key reads as an empty string, which fails to parse and so yields def.
  return ParseInteger(ReadString(section, key, AnsiString()), value) ? value : def;
}

void TBigIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool TBigIniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def) {
  // Any nonzero integer is true; a value that is not an integer yields def through its 1 or 0.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TBigIniFile::WriteBool(const AnsiString& section, const AnsiString& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TBigIniFile::ReadSection(const AnsiString& section, std::vector<AnsiString>& strings) {
  const int s = sections_.IndexOf(section);
  if (s < 0) return;
  // Unlike FindKey, the section name is used untrimmed.
  for (const AnsiString& line : sections_[s].lines) strings.push_back(NameOf(line));
}

void TBigIniFile::ReadSectionValues(const AnsiString& section, std::vector<AnsiString>& strings) {
  const int s = sections_.IndexOf(section);
  if (s < 0) return;
  const std::vector<AnsiString>& lines = sections_[s].lines;
  strings.insert(strings.end(), lines.begin(), lines.end());
}

void TBigIniFile::EraseSection(const AnsiString& section) {
  const int s = sections_.IndexOf(section);
  if (s < 0) return;
  // The section stays in the list, empty, so a later write refills it in the same place.
  sections_[s].lines.clear();
  modified_ = true;
}

void TBigIniFile::GetStrings(std::vector<AnsiString>& strings) {
  for (int s = 0; s < sections_.Count(); ++s) {
    const TSectionList::TSection& section = sections_[s];
    if (section.lines.empty()) continue;
    strings.push_back("[" + section.name + "]");
    strings.insert(strings.end(), section.lines.begin(), section.lines.end());
    // An empty line follows each written section.
    strings.emplace_back();
  }
}

void TBigIniFile::UpdateFile() {
  if (modified_ && !fileName_.empty()) {
    std::vector<AnsiString> lines;
    GetStrings(lines);
    AnsiString text;
    for (const AnsiString& line : lines) text += line + "\r\n";
    platform::ReplaceFileAtomically(fileName_, text.data(), text.size());
  }
  // The flag is cleared even with no file name or when the write fails.
  modified_ = false;
}

}  // namespace foundation
