/*
 * Tests TTextReader, made by CreateTextReader or used through LoadLines, over in-memory streams.
 * CRLF and LFCR each count as one line end, while a repeated CR or LF gives an empty line, and a
 * final line end adds no empty line. Inputs sized around kBufferSize put line ends across two
 * buffer fills, and a seeded random test compares the reader with a plain splitter from the test
 * support library. Further cases cover reading a range from the stream's position, XOR keys, and
 * streams that yield nothing.
 */
#include "foundation/XReader.h"

#include "tests/support/LineSplit.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace foundation;
using Lines = std::vector<std::string>;

constexpr size_t kFill = TTextReader::kBufferSize;

Lines ReadAllOf(const std::string& bytes) {
  TMemoryStream stream(bytes);
  // Pre-filled with "stale" so that a pass shows LoadLines replaces the vector's contents rather
  // than appending to them.
  Lines lines{"stale"};
  EXPECT_TRUE(LoadLines(stream, lines));
  return lines;
}

// A stream that claims data but gives none.
class TDryStream final : public TStream {
 public:
  // Reports ten bytes but Read returns none, giving a stream that promises data and yields
  // nothing.
  int64_t Size() const override { return 10; }
  int64_t Position() const override { return 0; }
  void Seek(int64_t) override {}
  size_t Read(void*, size_t) override { return 0; }
};

TEST(TTextReader, SplitsAtEveryKindOfLineEnd) {
  const struct {
    std::string bytes;
    Lines lines;
  } kCases[] = {
      {"a\r\nb\n\rc\r\rd", {"a", "b", "c", "", "d"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"", {}},
      {"a", {"a"}},
      {"\r\n", {""}},
      {"\n\r\n\r", {"", ""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\r", {"a", "", ""}},
      {"a\rb\nc", {"a", "b", "c"}},
      {std::string("x\0y\r", 4), {std::string("x\0y", 3)}},
      {" a = 1 \t\r\n", {" a = 1 \t"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ReadAllOf(c.bytes), c.lines);
  }
}

TEST(TTextReader, LineEndsSplitBetweenTwoFills) {
  const std::string full(kFill - 1, 'a');  // the end character is byte 16384 of the fill
  const struct {
    std::string bytes;
    Lines lines;
  } kCases[] = {
      {full + "\r\nb", {full, "b"}},       // one line end across the fills
      {full + "\n\rb", {full, "b"}},
      {full + "\r\rb", {full, "", "b"}},  // two line ends
      {full + "\n\nb", {full, "", "b"}},
      {full + "\r\n", {full}},
      {full + "\r", {full}},
      {full + "\r\r", {full, ""}},
      {full + "a\nb", {full + "a", "b"}},  // a line that goes on into the next fill
      {std::string(3 * kFill + 5, 'z'), {std::string(3 * kFill + 5, 'z')}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(ReadAllOf(c.bytes), c.lines);
  }
}

TEST(TTextReader, ReadLineAnswersLineByLineThenNothing) {
  TMemoryStream stream("a\n\n");
  auto reader = CreateTextReader(stream);
  ASSERT_TRUE(reader);
  std::string line;
  EXPECT_TRUE(reader->ReadLine(line));
  EXPECT_EQ(line, "a");
  EXPECT_FALSE(reader->Eof());
  EXPECT_TRUE(reader->ReadLine(line));
  EXPECT_EQ(line, "");
  // Eof turns true as soon as the last line is returned, not only after a failed read.
  EXPECT_TRUE(reader->Eof());
  line = "x";
  // Past the last line, ReadLine returns false and clears the output string.
  EXPECT_FALSE(reader->ReadLine(line));
  EXPECT_EQ(line, "");
}

TEST(TTextReader, MatchesAPlainSplitterOnRandomLineEnds) {
  std::mt19937 rng(1618);
  const char kAlphabet[] = {'a', 'b', '\r', '\n'};
  for (int round = 0; round < 20; ++round) {
    // Each round has two full fills plus up to 2999 bytes of a, b, CR and LF in random order, so
    // line ends fall at random points, including across fill boundaries.
    std::string bytes(kFill * 2 + rng() % 3000, 'a');
    for (char& c : bytes) c = kAlphabet[rng() % 4];
    EXPECT_EQ(ReadAllOf(bytes), testsupport::SplitLines(bytes)) << "round " << round;
  }
}

TEST(TTextReader, ReadsTheRangeFromThePositionWithItsKey) {
  TMemoryStream stream("xx\nab\ncd\nyy");
  stream.Seek(3);
  Lines lines;
  // The limit of 5 bytes from position 3 covers "ab\ncd", so "yy" is never read.
  ASSERT_TRUE(LoadLines(stream, lines, 5));
  EXPECT_EQ(lines, (Lines{"ab", "cd"}));

  stream.Seek(6);  // without a size: to the end
  ASSERT_TRUE(LoadLines(stream, lines));
  EXPECT_EQ(lines, (Lines{"cd", "yy"}));

  // Every byte XORed with the key: 'A' ^ 0x20 is 'a', '\n' ^ 0x20 is '*'.
  TMemoryStream keyed("AB*C");
  auto reader = CreateTextReader(keyed, -1, 0x20);
  ASSERT_TRUE(reader);
  lines.clear();
  reader->ReadAll(lines);
  EXPECT_EQ(lines, (Lines{"ab", "c"}));
}

TEST(TTextReader, NoReaderWhenTheStreamGivesNothing) {
  TDryStream dry;
  // A stream that yields nothing on its first read gives no reader, and LoadLines then returns
  // false with the vector emptied.
  EXPECT_EQ(CreateTextReader(dry), nullptr);
  Lines lines{"kept?"};
  EXPECT_FALSE(LoadLines(dry, lines));
  EXPECT_TRUE(lines.empty());

  // An empty range is a reader at its end.
  TMemoryStream stream("abc");
  stream.Seek(3);
  // A position at the end of a stream that does hold data still gives a reader, already at Eof.
  auto reader = CreateTextReader(stream);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->Eof());
  std::string line;
  EXPECT_FALSE(reader->ReadLine(line));
}

}  // namespace
