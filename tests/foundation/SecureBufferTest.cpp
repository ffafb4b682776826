#include "foundation/SecureBuffer.h"

#include "foundation/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>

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
