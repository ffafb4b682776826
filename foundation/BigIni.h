// TBigIniFile: an INI file kept whole in memory as a list of sections, each a list
// of text lines. Reads are answered from memory; the file is written back whole, and
// only when a line really changed.
#pragma once

#include "foundation/Types.h"

#include <vector>

namespace foundation {

// The sections of an INI file: names, each with its lines as read.
class TSectionList {
 public:
  struct TSection {
    AnsiString name;
    std::vector<AnsiString> lines;
  };

  // The index of the section whose name equals name ignoring letter case, or -1. The
  // search starts at the last hit and goes round the list once.
  int IndexOf(const AnsiString& name);
  int Add(const AnsiString& name);  // a new empty section at the end; its index

  int Count() const { return static_cast<int>(sections_.size()); }
  TSection& operator[](int index) { return sections_[static_cast<size_t>(index)]; }
  const TSection& operator[](int index) const { return sections_[static_cast<size_t>(index)]; }

 private:
  std::vector<TSection> sections_;
  int last_ = 0;  // index of the last hit
};

class TBigIniFile final {
 public:
  // Loads the file; a file that cannot be read gives an empty list. An empty name
  // means no file: nothing is read or written.
  explicit TBigIniFile(const AnsiString& fileName);
  // Writes the file back when it was changed (UpdateFile).
  ~TBigIniFile();
  TBigIniFile(const TBigIniFile&) = delete;
  TBigIniFile& operator=(const TBigIniFile&) = delete;

  // Everything after the first "=" of the key's line, or def when the section or the
  // key is missing.
  AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def);
  // Key given: replaces the key's line by key=value, or appends it (creating the
  // section when needed). No key but a section or a value: EraseSection(section).
  // Nothing given: UpdateFile.
  void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  // The value as a decimal integer, or as a hexadecimal one after "0x" (any letter
  // case); def when it is missing or not an integer.
  int ReadInteger(const AnsiString& section, const AnsiString& key, int def);
  void WriteInteger(const AnsiString& section, const AnsiString& key, int value);  // decimal
  bool ReadBool(const AnsiString& section, const AnsiString& key, bool def);
  void WriteBool(const AnsiString& section, const AnsiString& key, bool value);  // "1" or "0"
  // Appends the names (text before "=", empty without one) of the section's lines.
  void ReadSection(const AnsiString& section, std::vector<AnsiString>& strings);
  // Appends the section's lines.
  void ReadSectionValues(const AnsiString& section, std::vector<AnsiString>& strings);
  // Empties the section; an empty section is not written.
  void EraseSection(const AnsiString& section);
  // Appends the file as UpdateFile would write it, one string per line.
  void GetStrings(std::vector<AnsiString>& strings);
  // Writes the file when it was changed, replacing it atomically (mode 0600); a file
  // that cannot be written is left as it was, without an error. The changed flag is
  // cleared either way.
  void UpdateFile();

 private:
  void Load();
  // The index of the line of key in section (trimmed, ignoring letter case), or -1;
  // sectionIndex is -1 when the section is missing. create: a missing section is
  // added.
  int FindKey(const AnsiString& section, const AnsiString& key, bool create, int& sectionIndex);

  TSectionList sections_;
  AnsiString fileName_;
  bool modified_ = false;
};

}  // namespace foundation
