#include "foundation/Language.h"

#include "foundation/Messages.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace foundation {
namespace {

// ---- Sources: the whole file in memory, or an open file -----------------------------

class TLngSource {
 public:
  virtual ~TLngSource() = default;
  virtual uint64_t Size() const = 0;
  // Exactly n bytes from pos; false when fewer are there or the read fails.
  virtual bool ReadAt(uint64_t pos, void* dst, size_t n) = 0;
};

class TMemorySource final : public TLngSource {
 public:
  explicit TMemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t pos, void* dst, size_t n) override {
    if (pos > bytes_.size() || n > bytes_.size() - pos) return false;
    if (n != 0) std::memcpy(dst, bytes_.data() + pos, n);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// A read-only regular file, read through a window of kWindow bytes so that walking
// the signature positions and the block headers costs few system calls.
class TFileSource final : public TLngSource {
 public:
  ~TFileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const AnsiString& fileName) {
    // O_NONBLOCK: a FIFO in the file's place must not block the start-up.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
  }

  uint64_t Size() const override { return size_; }

  bool ReadAt(uint64_t pos, void* dst, size_t n) override {
    if (pos > size_ || n > size_ - pos) return false;
    if (n > kWindow) return ReadFully(pos, static_cast<uint8_t*>(dst), n) == n;
    if (pos < windowStart_ || pos + n > windowStart_ + windowLength_) {
      window_.resize(kWindow);
      windowStart_ = pos;
      windowLength_ = ReadFully(pos, window_.data(),
                                static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - pos)));
      if (windowLength_ < n) return false;
    }
    std::memcpy(dst, window_.data() + (pos - windowStart_), n);
    return true;
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;

  // Up to n bytes from pos; fewer when the file ends early or a read fails.
  size_t ReadFully(uint64_t pos, uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(fd_, dst + done, n - done, static_cast<off_t>(pos + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
};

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
bool FindLngSignature(TLngSource& source, uint64_t& after) {
  char bytes[kSignatureLength];
  for (uint64_t at = 0; source.ReadAt(at, bytes, kSignatureLength); at += kSignatureStep) {
    if (std::memcmp(bytes, kLngSignature, kSignatureLength) == 0) {
      after = at + kSignatureLength;
      return true;
    }
  }
  return false;
}

TLngReadResult ReadLanguage(TLngSource& source, uint32_t langId, TLanguageBlock& block) {
  uint64_t pos = 0;
  if (!FindLngSignature(source, pos)) return TLngReadResult::NoSignature;
  const uint64_t size = source.Size();
  while (pos < size) {
    uint8_t header[8];
    if (!source.ReadAt(pos, header, sizeof header)) return TLngReadResult::Damaged;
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
      if (!source.ReadAt(pos + 8, content.data(), content.size()) ||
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
  TMemorySource source(file);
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
  TFileSource file;
  if (!fileName.empty() && file.Open(fileName)) {
    TLanguageBlock block;
    switch (ReadLanguage(file, static_cast<uint32_t>(langId), block)) {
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
