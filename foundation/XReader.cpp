#include "foundation/XReader.h"

#include "foundation/Utils.h"

#include <algorithm>

namespace foundation {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool IsLineEnd(char c) { return c == kCR || c == kLF; }

}  // namespace

TTextReader::TTextReader(TStream& stream, int64_t size, uint8_t key)
    : rangeStart_(stream.Position()), key_(key), stream_(stream) {
  if (size < 0) size = std::max<int64_t>(0, stream.Size() - rangeStart_);
  rangeSize_ = size;
  position_ = rangeStart_;
}

void TTextReader::Fill() {
  const int64_t left = rangeSize_ - (position_ - rangeStart_);
  valid_ = 0;
  next_ = 0;
  if (left <= 0) {
    eof_ = true;
    return;
  }
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(left, kBufferSize));
  valid_ = stream_.Read(buffer_, wanted);
  if (valid_ == 0) {
    eof_ = true;
    return;
  }
  XorBuffer(buffer_, key_, static_cast<int>(valid_));
  position_ += static_cast<int64_t>(valid_);
}

bool TTextReader::ReadLine(AnsiString& line) {
  line.clear();
  if (eof_) return false;
  char pending = 0;   // a line end seen, waiting for a possible partner
  bool found = false; // a byte of this line or its line end was taken
  size_t start = next_;
  for (;;) {
    if (next_ >= valid_) {
      line.append(buffer_ + start, next_ - start - (pending != 0 ? 1 : 0));
      Fill();
      if (eof_) return found;
      if (pending != 0) {
        skipPartner_ = pending;
        return true;
      }
      start = 0;
    }
    const char c = buffer_[next_++];
    if (IsLineEnd(c)) {
      if (skipPartner_ != 0) {
        const bool partner = c != skipPartner_;
        skipPartner_ = 0;
        if (partner) {  // the second half of a pair split between two fills
          start = next_;
          continue;
        }
      }
      found = true;
      if (pending == 0) {
        pending = c;
        continue;
      }
      // A second end character right after the first: the line is the text before
      // the first. The same character twice is two line ends, so it is read again.
      line.append(buffer_ + start, next_ - 2 - start);
      if (c == pending) --next_;
      return true;
    }
    found = true;
    if (pending != 0) {
      line.append(buffer_ + start, next_ - 2 - start);
      --next_;
      return true;
    }
    skipPartner_ = 0;
  }
}

bool TTextReader::ReadAll(std::vector<AnsiString>& strings) {
  AnsiString line;
  while (ReadLine(line)) strings.push_back(line);
  return true;
}

std::unique_ptr<TTextReader> CreateTextReader(TStream& stream, int64_t size, uint8_t key) {
  std::unique_ptr<TTextReader> reader(new TTextReader(stream, size, key));
  reader->Fill();
  // A non-empty range whose first read gives nothing: no reader.
  if (reader->eof_ && reader->rangeSize_ > 0) return nullptr;
  return reader;
}

bool LoadLines(TStream& stream, std::vector<AnsiString>& strings, int64_t size) {
  strings.clear();
  std::unique_ptr<TTextReader> reader = CreateTextReader(stream, size);
  if (!reader) return false;
  return reader->ReadAll(strings);
}

}  // namespace foundation
