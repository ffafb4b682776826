#include "foundation/SecureBuffer.h"

#include "foundation/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using foundation::TSecureBytes;
using foundation::TSecureWideString;
using foundation::TShortString;

// True when the string object's own bytes (where a short-string buffer would be) hold
// the UTF-16 text: a copy there is one that no allocator wipes.
bool ObjectHolds(const TSecureWideString& s, std::u16string_view text) {
  const auto* begin = reinterpret_cast<const char*>(&s);
  const auto* end = begin + sizeof s;
  const auto* pattern = reinterpret_cast<const char*>(text.data());
  return std::search(begin, end, pattern, pattern + text.size() * 2) != end;
}

bool PointsInto(const TSecureWideString& s, const void* object, size_t size) {
  const auto* p = reinterpret_cast<const char*>(s.data());
  const auto* o = static_cast<const char*>(object);
  return p >= o && p < o + size;
}

// Records, for every block a buffer frees, its size and whether all its bytes were
// zero at that moment (the block is still allocated then).
class WipeRecorder final : public foundation::ISecureBlockObserver {
 public:
  void Released(const uint8_t* block, size_t size) override {
    wiped.push_back(std::all_of(block, block + size, [](uint8_t b) { return b == 0; }));
  }
  std::vector<bool> wiped;

 private:
  foundation::ScopedSecureBlockObserver scope_{*this};
};

TEST(TSecureBytes, EveryBlockIsWipedBeforeItIsFreed) {
  WipeRecorder recorder;
  {
    TSecureBytes b("secret key");
    b.append(std::string(100, 'k').data(), 100);  // growth frees the first block
    ASSERT_EQ(recorder.wiped, std::vector<bool>{true});
    TSecureBytes other("other secret");
    other = std::move(b);  // the target's old block
    ASSERT_EQ(recorder.wiped.size(), 2u);
    other.clear();
    ASSERT_EQ(recorder.wiped.size(), 3u);
    TSecureBytes last("kept until the end of the scope");
  }
  EXPECT_EQ(recorder.wiped, std::vector<bool>(4, true));
}

TEST(TSecureBytes, GrowsKeepsContentsAndMovesOut) {
  TSecureBytes b("abc");
  b.append("defg", 4);
  EXPECT_EQ(b.view(), "abcdefg");
  b.append(b.data(), 3);  // appending from itself across a reallocation
  EXPECT_EQ(b.view(), "abcdefgabc");
  b.resize(2);
  EXPECT_EQ(b.view(), "ab");
  b.resize(4);
  EXPECT_EQ(b.view(), std::string_view("ab\0\0", 4));  // the cut bytes were wiped

  TSecureBytes moved(std::move(b));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(moved.size(), 4u);
  TSecureBytes copy = moved.Clone();
  EXPECT_TRUE(copy == moved);
}

TEST(TShortString, HoldsAtMost255BytesAndZeroesTheRest) {
  TShortString s(std::string(300, 'x'));
  EXPECT_EQ(s.Length(), 255u);
  EXPECT_EQ(s.Raw()[0], 255);
  s.Assign("pin");
  EXPECT_EQ(s.View(), "pin");
  for (size_t i = 4; i < 256; ++i) ASSERT_EQ(s.Raw()[i], 0) << i;
  s.Clear();
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(s.Raw()[i], 0) << i;
}

TEST(TSecureWideString, ShortTextNeverSitsInTheObjectAndMovesLeaveNothingBehind) {
  TSecureWideString a(u"pw");  // short enough for any short-string buffer
  EXPECT_TRUE(a == u"pw");
  EXPECT_FALSE(PointsInto(a, &a, sizeof a));
  EXPECT_FALSE(ObjectHolds(a, u"pw"));

  TSecureWideString b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b == u"pw");
  EXPECT_FALSE(ObjectHolds(a, u"pw"));
  EXPECT_FALSE(ObjectHolds(b, u"pw"));

  // A moved-from string that is used again keeps its characters on the heap too.
  a.append(u"xy");
  EXPECT_FALSE(PointsInto(a, &a, sizeof a));
  a = std::move(b);
  EXPECT_TRUE(a == u"pw");
  EXPECT_FALSE(ObjectHolds(b, u"pw"));

  // Growing far past the first block keeps every character.
  std::u16string longer;
  for (int i = 0; i < 300; ++i) longer.push_back(static_cast<char16_t>(u'a' + i % 26));
  for (char16_t c : longer) a.push_back(c);
  EXPECT_EQ(a.view(), u"pw" + longer);
  TSecureWideString copy = a.Clone();
  EXPECT_TRUE(copy == a);
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(copy.size(), 302u);
}

TEST(TSecureWideString, EveryBlockIsWipedBeforeItIsFreed) {
  WipeRecorder recorder;
  {
    TSecureWideString s(u"secret");
    for (int i = 0; i < 100; ++i) s.push_back(u'k');  // growth frees the first block
    ASSERT_FALSE(recorder.wiped.empty());
    TSecureWideString other(u"other secret");
    other = std::move(s);  // the target's old block
    other.clear();
  }
  ASSERT_GE(recorder.wiped.size(), 3u);
  EXPECT_EQ(recorder.wiped, std::vector<bool>(recorder.wiped.size(), true));
}

TEST(TSecureWideString, AnsiBytesConvertAsTheOrdinaryConversionDoes) {
  // Whatever the ANSI code page of the run is: the same characters as AnsiToWide.
  for (const std::string& bytes : {std::string("P\xE4ss"), std::string(""), std::string(200, '\xC0'),
                                  std::string("A\x93\xFA")}) {
    TSecureWideString out(u"left over");
    foundation::AnsiToSecureWide(bytes, out);
    EXPECT_EQ(out.view(), foundation::AnsiToWide(bytes));
  }
}

TEST(TSecureWideString, CipherBytesAreUtf16LeWithoutTerminator) {
  EXPECT_EQ(foundation::SecureWideToUtf16Le(TSecureWideString(u"A\u0141")).view(),
            std::string_view("A\0\x41\x01", 4));
  EXPECT_TRUE(foundation::SecureWideToUtf16Le(TSecureWideString()).empty());
}

}  // namespace
