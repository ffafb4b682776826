#include "foundation/SecureBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using foundation::TSecureBytes;
using foundation::TShortString;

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

}  // namespace
