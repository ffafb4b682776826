#include "foundation/Language.h"

#include "foundation/Messages.h"
#include "foundation/Streams.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>

namespace foundation {
namespace {

// Exactly n bytes at pos; false when fewer are there or the read fails.
bool ReadAt(TStream& source, uint64_t pos, void* dst, size_t n) {
  const uint64_t size = static_cast<uint64_t>(source.Size());
  if (pos > size || n > size - pos) return false;
  source.Seek(static_cast<int64_t>(pos));
  return source.Read(dst, n) == n;
}

// ---- The content of one block ----------------------------------------------------------

uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads little-endian values from a block's bytes; every read checks the bytes left.
class TCursor {
 public:
  explicit TCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Left() const { return bytes_.size() - pos_; }

  bool U8(uint8_t& v) {
    if (Left() < 1) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (Left() < 2) return false;
    v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    v = LittleEndian32(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool Str16(AnsiString& s) {
    uint16_t length = 0;
    if (!U16(length) || Left() < length) return false;
    s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return true;
  }
  // Reads a count of items that take at least minItemSize bytes each; false when the
  // bytes left cannot hold that many, so no count leads to a loop or an allocation
  // beyond the data.
  bool Count(uint32_t& count, size_t minItemSize) {
    return U32(count) && count <= Left() / minItemSize;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// The smallest encodings: a form entry (two empty str16 and a zero count), a component
// entry (an empty name, the kind and a zero count) and a string.
constexpr size_t kMinFormEntry = 2 + 2 + 4;
constexpr size_t kMinComponentEntry = 2 + 1 + 4;
constexpr size_t kMinString = 2;
constexpr uint16_t kEndOfMessages = 0xFFFF;

bool ReadComponentEntry(TCursor& in, TFLngEntry& entry) {
  uint32_t count = 0;
  if (!in.Str16(entry.name) || !in.U8(entry.kind) || !in.Count(count, kMinString)) return false;
  entry.strings.resize(count);
  for (AnsiString& s : entry.strings)
    if (!in.Str16(s)) return false;
  return true;
}

bool ReadFormEntry(TCursor& in, TFFormEntry& form) {
  uint32_t count = 0;
  if (!in.Str16(form.prefix) || !in.Str16(form.caption) || !in.Count(count, kMinComponentEntry))
    return false;
  form.entries.resize(count);
  for (TFLngEntry& entry : form.entries)
    if (!ReadComponentEntry(in, entry)) return false;
  return true;
}

bool ReadBlockContent(std::span<const uint8_t> content, TLanguageBlock& block) {
  TCursor in(content);
  uint32_t formCount = 0;
  if (!in.Count(formCount, kMinFormEntry)) return false;
  block.forms.resize(formCount);
  for (TFFormEntry& form : block.forms)
    if (!ReadFormEntry(in, form)) return false;

  // At most N + 1 records: a writer puts N of them and then the end mark. Each record
  // takes at least two bytes, so even N = 0xFFFFFFFF ends with the data.
  uint32_t declared = 0;
  if (!in.U32(declared)) return false;
  for (uint64_t i = 0; i <= declared; ++i) {
    uint16_t number = 0;
    if (!in.U16(number)) return false;
    if (number == kEndOfMessages) break;
    AnsiString text;
    if (!in.Str16(text)) return false;
    if (number >= 1 && number <= kLastLanguageMessage)
      block.messages.emplace_back(static_cast<uint8_t>(number), std::move(text));
  }
  return true;
}

// ---- The file: signature and blocks --------------------------------------------------

constexpr uint64_t kSignatureStep = 512;
constexpr size_t kSignatureLength = sizeof(kLngSignature) - 1;

// The position just after the signature, or false.
bool FindLngSignature(TStream& source, uint64_t& after) {
  char bytes[kSignatureLength];
  for (uint64_t at = 0; ReadAt(source, at, bytes, kSignatureLength); at += kSignatureStep) {
    if (std::memcmp(bytes, kLngSignature, kSignatureLength) == 0) {
      after = at + kSignatureLength;
      return true;
    }
  }
  return false;
}

TLngReadResult ReadLanguage(TStream& source, uint32_t langId, TLanguageBlock& block) {
  uint64_t pos = 0;
  if (!FindLngSignature(source, pos)) return TLngReadResult::NoSignature;
  const uint64_t size = static_cast<uint64_t>(source.Size());
  while (pos < size) {
    uint8_t header[8];
    if (!ReadAt(source, pos, header, sizeof header)) return TLngReadResult::Damaged;
    const uint32_t id = LittleEndian32(header);
    const uint32_t length = LittleEndian32(header + 4);
    // The length counts its own four bytes; the next block must start after this
    // header and no later than the end of the file.
    const uint64_t next = pos + 4 + length;
    if (length < 4 || next > size) return TLngReadResult::Damaged;
    if (id == langId) {
      const uint64_t contentSize = length - 4;
      if (contentSize > kMaxLanguageBlockSize) return TLngReadResult::Damaged;
      std::vector<uint8_t> content(static_cast<size_t>(contentSize));
      TLanguageBlock read;
      if (!ReadAt(source, pos + 8, content.data(), content.size()) ||
          !ReadBlockContent(content, read))
        return TLngReadResult::Damaged;
      block = std::move(read);
      return TLngReadResult::Found;
    }
    pos = next;
  }
  return TLngReadResult::NotFound;
}

// ---- Module state --------------------------------------------------------------------

struct TLanguageState {
  std::vector<TFFormEntry> forms;
  AnsiString fileName;
  int currentId = -1;
  uint8_t charset = 1;
};

TLanguageState& State() {
  static TLanguageState state;
  return state;
}

}  // namespace

TLngReadResult ReadLanguageBlock(std::span<const uint8_t> file, uint32_t langId,
                                 TLanguageBlock& block) {
  TMemoryStream source(std::string(reinterpret_cast<const char*>(file.data()), file.size()));
  return ReadLanguage(source, langId, block);
}

AnsiString GetExeBaseName() {
  const AnsiString exe = platform::ProgramFilePath();
  return exe.empty() ? AnsiString() : platform::PathBaseWithDot(exe);
}

AnsiString GetLanguageFileName() {
  const AnsiString base = GetExeBaseName();
  return base.empty() ? AnsiString() : base + "LNG";
}

bool LoadLanguage(int langId) { return LoadLanguageFrom(GetLanguageFileName(), langId); }

bool LoadLanguageFrom(const AnsiString& fileName, int langId) {
  TLanguageState& state = State();
  state.forms.clear();
  state.fileName = fileName;

  bool found = false;
  std::unique_ptr<TFileStream> file = fileName.empty() ? nullptr : TFileStream::OpenRead(fileName);
  if (file != nullptr) {
    TLanguageBlock block;
    switch (ReadLanguage(*file, static_cast<uint32_t>(langId), block)) {
      case TLngReadResult::NoSignature:
        return false;  // the charset stays as it was
      case TLngReadResult::Found:
        for (const auto& [number, text] : block.messages) SetMsgText(number, text);
        state.forms = std::move(block.forms);
        state.currentId = langId;
        found = true;
        break;
      case TLngReadResult::NotFound:
      case TLngReadResult::Damaged:
        break;
    }
  }
  state.charset = LanguageCharset(state.currentId);
  return found;
}

const std::vector<TFFormEntry>& FormEntries() { return State().forms; }
const AnsiString& LanguageFileName() { return State().fileName; }
int CurrentLanguageId() { return State().currentId; }
uint8_t FormFontCharset() { return State().charset; }

uint8_t LanguageCharset(int langId) {
  switch (langId) {
    case plRussian: case plUkrainian: case plBulgarian: case plBelarusian:
      return 204;
    case plRomanian: case plPolish: case plCzech: case plHungarian:
      return 238;
    case plGerman: case plDutch: case plSpanish: case plSwedish: case plFinnish:
    case plItalian: case plPortugese: case plFrench: case plNorwegian: case plDanish:
      return 0;
    case plLithuanian:
      return 186;
    default:
      return 1;
  }
}

}  // namespace foundation
