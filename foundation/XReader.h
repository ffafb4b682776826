// TTextReader: a buffered reader that splits a range of a stream into text lines at
// any of the four line ends CR, LF, CR LF and LF CR; and LoadLines, which reads a
// stream into a list of lines with it.
#pragma once

#include "foundation/Streams.h"
#include "foundation/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace foundation {

class TTextReader {
 public:
  static constexpr size_t kBufferSize = 16384;

  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;

  // The next line without its line end. False (and an empty line) when no line is
  // left; a last line without a line end is still a line.
  bool ReadLine(AnsiString& line);
  // Appends every remaining line.
  bool ReadAll(std::vector<AnsiString>& strings);
  // True once the whole range has been taken from the stream.
  bool Eof() const { return eof_; }

 private:
  friend std::unique_ptr<TTextReader> CreateTextReader(TStream& stream, int64_t size, uint8_t key);
  TTextReader(TStream& stream, int64_t size, uint8_t key);

  void Fill();

  bool eof_ = false;
  int64_t rangeSize_;
  int64_t rangeStart_;
  int64_t position_;  // stream position after the last fill
  uint8_t key_;       // XORed into every byte read; 0 leaves the bytes as they are
  TStream& stream_;   // not owned
  size_t valid_ = 0;  // bytes in the buffer
  size_t next_ = 0;   // index of the next byte to look at
  char buffer_[kBufferSize];
  // The end character that ended the last line when it was the last byte of a fill:
  // its partner of a CR LF or LF CR pair, first in the next fill, is skipped. 0: none.
  char skipPartner_ = 0;
};

// A reader of size bytes of stream from its current position (size < 0: to the end of
// the stream), every byte XORed with key. Null when the first read of a non-empty
// range gives no bytes; a reader that is already at its end for an empty range.
std::unique_ptr<TTextReader> CreateTextReader(TStream& stream, int64_t size = -1, uint8_t key = 0);

// Replaces strings by the lines of size bytes of stream from its current position
// (size < 0: to the end). False when no reader could be made.
bool LoadLines(TStream& stream, std::vector<AnsiString>& strings, int64_t size = -1);

}  // namespace foundation
