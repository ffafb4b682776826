#include "foundation/SecureBuffer.h"

#include <gtest/gtest.h>

namespace {

using foundation::TSecureBytes;
using foundation::TShortString;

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

}  // namespace
