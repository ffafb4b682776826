// The generator is checked byte for byte against a model written here from the
// generator's description, with OpenSSL's MD5 as its digest.
#include "foundation/RandMD5.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace foundation;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Bytes = std::vector<uint8_t>;

// The ring size: stateNum never exceeds it, and an index that reaches it wraps to the start.
constexpr int kRing = 1023;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // Byte i is seed + 31*i + i/256 cut to 8 bits, so seed 3 starts 3, 34, 65; two seeds that differ
  // give buffers that differ at every byte.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 31 * i + (i >> 8));
  return b;
}

// The pool generator as described: a ring of 1023 bytes, a 16-byte chaining digest,
// 8 output bytes per MD5 step.
class TModel {
 public:
  explicit TModel(Bytes systemState) : systemState_(std::move(systemState)) {}

  // The index advances by num before any mixing, so it names where the next call starts. Reaching
  // the ring wraps it and marks the whole ring in use; otherwise stateNum only grows up to the
  // index. A 1500-byte seed from 0 leaves index 1500 % 1023 = 477 and stateNum 1023. Each 16-byte
  // piece is hashed as chain digest, ring bytes, then seed bytes, and the first j digest bytes are
  // XORed into the ring from st on.
  void AddSeed(const uint8_t* buf, int num) {
    int st = stateIndex;
    stateIndex += num;
    if (stateIndex >= kRing) {
      stateIndex %= kRing;
      stateNum = kRing;
    } else if (stateNum < kRing && stateIndex > stateNum) {
      stateNum = stateIndex;
    }
    for (int i = 0; i < num; i += 16) {
      const int j = std::min(num - i, 16);
      Md5Begin();
      Md5Add(md_, 16);
      Md5AddRing(st, j, kRing);
      Md5Add(buf + i, j);
      Md5End();
      for (int n = 0; n < j; ++n) {
        pool_[st] ^= md_[n];
        if (++st == kRing) st = 0;
      }
    }
  }

  // The first call of any size, zero included, seeds the pool with the system state.
  void RandomBytes(uint8_t* buf, int num) {
    if (!seeded_) {
      seeded_ = true;
      AddSeed(systemState_.data(), static_cast<int>(systemState_.size()));
    }
    // st keeps the old index for this call. The modulo applies only when the index passes sn, so
    // the index can stop exactly at sn. The next call then starts at sn, which the check before
    // each XOR and Md5AddRing both turn into 0.
    int st = stateIndex;
    const int sn = stateNum;
    stateIndex += num;
    if (stateIndex > sn) stateIndex %= sn;
    // Each step of up to 8 bytes hashes the second half of the chain digest, the caller's bytes
    // and the ring bytes. The first half of the new digest is XORed into the ring, and the second
    // half overwrites the caller's bytes.
    while (num > 0) {
      const int j = std::min(num, 8);
      num -= j;
      Md5Begin();
      Md5Add(md_ + 8, 8);
      Md5Add(buf, j);
      Md5AddRing(st, j, sn);
      Md5End();
      for (int n = 0; n < j; ++n) {
        if (st >= sn) st = 0;
        pool_[st] ^= md_[n];
        ++st;
        buf[n] = md_[8 + n];
      }
      buf += j;
    }
    // After the request, the chain becomes MD5 of the call counter in little-endian order followed
    // by the last digest, so even an empty request changes all later output.
    const uint8_t counter[4] = {static_cast<uint8_t>(hashCounter), static_cast<uint8_t>(hashCounter >> 8),
                                static_cast<uint8_t>(hashCounter >> 16), static_cast<uint8_t>(hashCounter >> 24)};
    ++hashCounter;
    Md5Begin();
    Md5Add(counter, 4);
    Md5Add(md_, 16);
    Md5End();
  }

  Bytes Output(Bytes buf) {
    RandomBytes(buf.data(), static_cast<int>(buf.size()));
    return buf;
  }

  int stateNum = 0;
  int stateIndex = 0;
  uint32_t hashCounter = 0;

 private:
  void Md5Begin() {
    // Every digest step starts with a fresh context, so copies of a TModel, which share ctx_,
    // never disturb each other's digests.
    ctx_.reset(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr), 1);
  }
  void Md5Add(const uint8_t* data, int len) { ASSERT_EQ(EVP_DigestUpdate(ctx_.get(), data, static_cast<size_t>(len)), 1); }
  // j pool bytes from st on, the ring wrapping at wrap: in two pieces when it wraps.
  void Md5AddRing(int st, int j, int wrap) {
    // k is how far the span runs past wrap: st 1020, j 8 and wrap 1023 give k 5, so 3 bytes are
    // taken from 1020 and 5 from 0.
    const int k = st + j - wrap;
    if (k > 0) {
      Md5Add(pool_ + st, j - k);
      Md5Add(pool_, k);
    } else {
      Md5Add(pool_ + st, j);
    }
  }
  void Md5End() { ASSERT_EQ(EVP_DigestFinal_ex(ctx_.get(), md_, nullptr), 1); }

  Bytes systemState_;
  uint8_t pool_[kRing + 16] = {};
  uint8_t md_[16] = {};
  bool seeded_ = false;
  std::shared_ptr<EVP_MD_CTX> ctx_;  // the digest step in progress
};

// The generator with a fixed record of system state, its state open to the test and
// every AddSeed recorded.
class TTestRand : public TRandEayMD5 {
 public:
  explicit TTestRand(Bytes systemState) : systemState_(std::move(systemState)) {}

  // Records each non-empty seed before passing it on, including the system state, which the first
  // RandomBytes call feeds in through this virtual.
  bool AddSeed(const void* buf, int count) override {
    if (count > 0 && buf != nullptr) {
      const auto* p = static_cast<const uint8_t*>(buf);
      seeds.emplace_back(p, p + count);
    }
    return TRandEayMD5::AddSeed(buf, count);
  }

  Bytes Output(Bytes buf) {
    EXPECT_TRUE(RandomBytes(buf.data(), static_cast<int>(buf.size())));
    return buf;
  }

  int32_t stateNum() const { return StateNum; }
  int32_t stateIndex() const { return StateIndex; }

  std::vector<Bytes> seeds;
  bool stateAvailable = true;

 protected:
  // Clearing stateAvailable makes the system state unreadable, which the tests use to make output
  // fail.
  bool GetSystemState(std::span<uint8_t, kSystemStateSize> record) override {
    if (!stateAvailable) return false;
    std::copy(systemState_.begin(), systemState_.end(), record.begin());
    return true;
  }

 private:
  Bytes systemState_;
};

// Gives access to the real system-state record.
class TSystemStateProbe : public TRandEayMD5 {
 public:
  Bytes Record() {
    Bytes record(kSystemStateSize);
    EXPECT_TRUE(GetSystemState(std::span<uint8_t, kSystemStateSize>(record.data(), record.size())));
    return record;
  }
};

// One fixed system-state record is shared by every generator and model here, so their outputs can
// be compared.
const Bytes kState = Pattern(TRandEayAbstract::kSystemStateSize, 0x5A);

TEST(TRandEayMD5, MatchesTheModelByteForByte) {
  TTestRand rand(kState);
  TModel model(kState);
  const Bytes seed = Pattern(40, 3);
  ASSERT_TRUE(rand.AddSeed(seed.data(), 40));
  model.AddSeed(seed.data(), 40);
  // Adding a seed does not count as use.
  EXPECT_FALSE(rand.IsStarted());

  // The caller's bytes go into the digest, so each buffer starts with other bytes.
  uint8_t fill = 0;
  // 0 and 1 test the edges, 8 and 9 a step boundary, and 5000 a request longer than the ring, so
  // the index wraps.
  for (int count : {0, 1, 8, 9, 5000, 16, 7}) {
    SCOPED_TRACE(count);
    const Bytes before = Pattern(static_cast<size_t>(count), fill++);
    EXPECT_EQ(rand.Output(before), model.Output(before));
    // The pool's size and index must match after every call, not only the output bytes.
    EXPECT_EQ(rand.stateNum(), model.stateNum);
    EXPECT_EQ(rand.stateIndex(), model.stateIndex);
  }
  EXPECT_TRUE(rand.IsStarted());

  // A seed longer than the ring wraps it.
  const Bytes big = Pattern(1500, 9);
  ASSERT_TRUE(rand.AddSeed(big.data(), 1500));
  model.AddSeed(big.data(), 1500);
  EXPECT_EQ(rand.stateNum(), kRing);
  // The caller buffers are zeros here, so the output depends only on the generator's state.
  EXPECT_EQ(rand.Output(Bytes(300)), model.Output(Bytes(300)));
}

TEST(TRandEayMD5, ASeedOf1500BytesWrapsThePool) {
  TTestRand rand(kState);
  const Bytes big = Pattern(1500, 1);
  ASSERT_TRUE(rand.AddSeed(big.data(), 1500));
  EXPECT_EQ(rand.stateNum(), 1023);
  EXPECT_EQ(rand.stateIndex(), 477);

  TModel model(kState);
  model.AddSeed(big.data(), 1500);
  // Each 1029-byte request is longer than the whole ring, so the index wraps during every call.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rand.Output(Bytes(1029)), model.Output(Bytes(1029)));
}

TEST(TRandEayMD5, AnEmptyRequestCountsAsUseAndMixes) {
  TTestRand rand(kState);
  TModel model(kState);
  // A zero count with a null buffer is accepted.
  EXPECT_TRUE(rand.RandomBytes(nullptr, 0));
  model.RandomBytes(nullptr, 0);
  EXPECT_TRUE(rand.IsStarted());
  EXPECT_EQ(rand.seeds.size(), 1u);  // the system state
  EXPECT_EQ(rand.seeds[0], kState);
  EXPECT_EQ(rand.Output(Bytes(8)), model.Output(Bytes(8)));
}

TEST(TRandEayMD5, RejectsBadCountsWithoutChange) {
  TTestRand rand(kState);
  TModel model(kState);
  uint8_t buf[4] = {};
  // None of these rejected calls may seed the pool or start the generator: the output afterwards
  // equals a fresh model's.
  EXPECT_FALSE(rand.RandomBytes(buf, -1));
  EXPECT_FALSE(rand.AddSeed(buf, -5));
  EXPECT_FALSE(rand.AddSeed(nullptr, 5));
  EXPECT_FALSE(rand.RandomBytes(nullptr, 5));
  EXPECT_FALSE(rand.IsStarted());
  EXPECT_EQ(rand.Output(Bytes(20)), model.Output(Bytes(20)));

  // The digest works on contexts of its own size only.
  uint8_t ctx[TRandEayMD5::kContextSize + 1] = {};
  // A context of kContextSize + 1 bytes is rejected, so DigestInit takes exactly its own size and
  // not any larger one.
  EXPECT_FALSE(rand.DigestInit(std::span<uint8_t>(ctx, sizeof ctx)));
  EXPECT_TRUE(rand.DigestInit(std::span<uint8_t>(ctx, TRandEayMD5::kContextSize)));
}

TEST(TRandEayMD5, NoOutputWithoutTheSystemState) {
  TTestRand rand(kState);
  rand.stateAvailable = false;
  uint8_t buf[8];
  EXPECT_FALSE(rand.RandomBytes(buf, 8));
  EXPECT_FALSE(rand.RandomBytes(buf, 8));  // tried again, not skipped
  rand.stateAvailable = true;
  TModel model(kState);
  // After two failures the output still equals a fresh model's, so the failed calls left no seed
  // and no state behind.
  EXPECT_EQ(rand.Output(Bytes(8)), model.Output(Bytes(8)));
}

TEST(TRandEayMD5, RealSystemStateDiffersEveryTime) {
  TSystemStateProbe probe;
  const Bytes a = probe.Record(), b = probe.Record();
  // The kernel's random bytes at the end of the record differ.
  EXPECT_FALSE(std::equal(a.end() - 32, a.end(), b.end() - 32));

  // Two generators from the default class, each seeded from a real record, must give different
  // first 16 bytes.
  auto first = DefaultRandClass.Create();
  auto second = DefaultRandClass.Create();
  ASSERT_TRUE(first && second);
  Bytes x(16), y(16);
  ASSERT_TRUE(first->RandomBytes(x.data(), 16));
  ASSERT_TRUE(second->RandomBytes(y.data(), 16));
  EXPECT_NE(x, y);
}

TEST(TRandClass, DescribesTheGeneratorClasses) {
  EXPECT_STREQ(DefaultRandClass.Name, "TRandEayMD5");
  // The default class is TRandEayMD5's own descriptor. The Parent chain ends at TRandAbstract with
  // nullptr, and both abstract classes create nothing.
  EXPECT_EQ(&DefaultRandClass, &TRandEayMD5::kClass);
  ASSERT_EQ(DefaultRandClass.Parent, &TRandEayAbstract::kClass);
  EXPECT_EQ(TRandEayAbstract::kClass.Parent, &TRandAbstract::kClass);
  EXPECT_EQ(TRandAbstract::kClass.Parent, nullptr);
  EXPECT_EQ(TRandAbstract::kClass.Create(), nullptr);
  EXPECT_EQ(TRandEayAbstract::kClass.Create(), nullptr);
  auto rand = DefaultRandClass.Create();
  EXPECT_NE(dynamic_cast<TRandEayMD5*>(rand.get()), nullptr);
  EXPECT_TRUE(rand->IsAvailable());
  EXPECT_FALSE(rand->IsStarted());
}

// ---- Seed file --------------------------------------------------------------------

TEST(SeedFile, LoadMixesTheFileInformationThenChunks) {
  TempDir tmp;
  const Bytes content = Pattern(5000, 0x11);
  const struct {
    const char* what;
    size_t fileSize;  // no file at all when npos
    int limit;
    int result;
    std::vector<size_t> chunks;  // sizes after the file information
  } kCases[] = {
      {"missing file", std::string::npos, 0, -1, {}},
      {"empty file", 0, 0, -1, {}},
      {"10 bytes, limit 0", 10, 0, 10, {1024}},
      {"5000 bytes, limit 0: one chunk", 5000, 0, 1024, {1024}},
      {"limit 3000", 5000, 3000, 3000, {1024, 1024, 952}},
      {"limit 3000, 2500 bytes", 2500, 3000, 2500, {1024, 1024, 952}},
      {"limit 10", 5000, 10, 10, {10}},
      {"limit 2048, 1024 bytes", 1024, 2048, 1024, {1024}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The path is reused by every case, so each case first removes the file.
    const std::string path = tmp / "Kelvane.RND";
    std::filesystem::remove(path);
    if (c.fileSize != std::string::npos)
      WriteFile(path, std::string(content.begin(), content.begin() + static_cast<ptrdiff_t>(c.fileSize)));
    TTestRand rand(kState);
    // The result is the number of bytes read, at most the limit, or 1024 when the limit is 0: 10
    // for the 10-byte file, 2500 under limit 3000. A missing or empty file gives -1.
    EXPECT_EQ(rand.LoadSeedFile(path, c.limit), c.result);
    if (c.fileSize == std::string::npos) {
      EXPECT_TRUE(rand.seeds.empty());
      continue;
    }
    // Whenever the file exists, one seed holding its stat record comes first, even when the file
    // is empty and -1 is returned.
    ASSERT_EQ(rand.seeds.size(), c.chunks.size() + 1);
    EXPECT_EQ(rand.seeds[0].size(), sizeof(struct stat));
    // Each chunk holds the file's next bytes, zeros where the file had no more.
    size_t at = 0;
    // Chunks are at most 1024 bytes and together reach the limit, or 1024 when the limit is 0. A
    // chunk whose read finds nothing is dropped. So 1024 bytes under limit 2048 give one chunk,
    // while 2500 bytes under limit 3000 give three, the last with 452 file bytes and 500 zeros.
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      Bytes expected(c.chunks[i]);
      for (size_t n = 0; n < expected.size() && at + n < c.fileSize; ++n) expected[n] = content[at + n];
      EXPECT_EQ(rand.seeds[i + 1], expected) << "chunk " << i;
      at += c.chunks[i];
    }
  }
}

TEST(SeedFile, OnlyARegularFileIsRead) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);  // opening it must not block
  TTestRand rand(kState);
  EXPECT_EQ(rand.LoadSeedFile(tmp / "fifo", 0), -1);
  // A directory is refused like the FIFO, and neither has its stat record mixed into the pool.
  EXPECT_EQ(rand.LoadSeedFile(tmp.path(), 0), -1);
  EXPECT_TRUE(rand.seeds.empty());
}

TEST(SeedFile, AnUnusedGeneratorLeavesTheFileAlone) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.RND";
  TTestRand rand(kState);
  // An unused generator returns 0 and creates no file.
  EXPECT_EQ(rand.SaveSeedFile(path), 0);
  EXPECT_FALSE(testsupport::FileExists(path));
  WriteFile(path, "old seed");
  ASSERT_GT(rand.LoadSeedFile(path, 0), 0);  // loading is not use
  EXPECT_EQ(rand.SaveSeedFile(path), 0);
  EXPECT_EQ(ReadFile(path), "old seed");
}

TEST(SeedFile, SaveWritesTheNext1024BytesPrivately) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.RND";
  WriteFile(path, std::string(3000, 'x'));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  TTestRand rand(kState);
  TModel model(kState);
  // One draw makes the generator used.
  EXPECT_EQ(rand.Output(Bytes(8)), model.Output(Bytes(8)));
  // Saving draws 1024 bytes: the file equals the model's next 1024 bytes drawn into zeros, and the
  // old file's 3000 bytes are replaced.
  EXPECT_EQ(rand.SaveSeedFile(path), 1024);
  const Bytes expected = model.Output(Bytes(1024));
  EXPECT_EQ(ReadFile(path), std::string(expected.begin(), expected.end()));
  // The mode becomes 0600 although the old file was 0644. Only the seed file remains in the
  // directory, so no temporary file is left.
  EXPECT_EQ(testsupport::FileMode(path), 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);

  // What was saved seeds the next run.
  TTestRand next(kState);
  EXPECT_EQ(next.LoadSeedFile(path, 0), 1024);
  EXPECT_EQ(next.seeds.back(), expected);
}

TEST(SeedFile, AFailedSaveLeavesTheOldFile) {
  TempDir tmp;
  const std::string path = tmp / "Kelvane.RND";
  WriteFile(path, "old seed");
  auto rand = DefaultRandClass.Create();
  uint8_t buf[8];
  ASSERT_TRUE(rand->RandomBytes(buf, 8));
  {
    // A file-size limit of 100 bytes makes writing the 1024 bytes fail.
    testsupport::ScopedFileSizeLimit limit(100);
    EXPECT_EQ(rand->SaveSeedFile(path), -1);
  }
  // The old contents survive the failed write, and nothing else is left in the directory.
  EXPECT_EQ(ReadFile(path), "old seed");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
  // A path in a missing directory fails as well.
  EXPECT_EQ(rand->SaveSeedFile(tmp / "missing/Kelvane.RND"), -1);
}

// ---- Several threads --------------------------------------------------------------

// Threads draw from one generator at once. Every call must be one whole step of the
// generator: replaying the model, at each step exactly one thread's next recorded
// output must be what the model gives next.
TEST(TRandEayMD5, CallsFromSeveralThreadsAreSerialised) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 250;
  TTestRand rand(kState);
  struct TCall {
    int count;
    Bytes output;
  };
  std::vector<std::vector<TCall>> calls(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&rand, &calls, t] {
      for (int i = 0; i < kCalls; ++i) {
        // At least 8 bytes, so that two outputs never agree by chance.
        const int count = 8 + (t * 7 + i) % 23;
        Bytes out(static_cast<size_t>(count));
        EXPECT_TRUE(rand.RandomBytes(out.data(), count));
        EXPECT_TRUE(rand.IsStarted());
        calls[static_cast<size_t>(t)].push_back({count, std::move(out)});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  TModel model(kState);
  std::vector<size_t> next(kThreads, 0);
  // Replays 1000 steps. At each step the threads are tried in order, and the first one whose next
  // recorded call the model reproduces from the current state is taken. That candidate's model
  // state is carried forward.
  for (int step = 0; step < kThreads * kCalls; ++step) {
    int served = -1;
    TModel after = model;
    for (int t = 0; t < kThreads && served < 0; ++t) {
      if (next[static_cast<size_t>(t)] == kCalls) continue;
      const TCall& call = calls[static_cast<size_t>(t)][next[static_cast<size_t>(t)]];
      TModel candidate = model;
      if (candidate.Output(Bytes(static_cast<size_t>(call.count))) == call.output) {
        served = t;
        after = candidate;
      }
    }
    // If no thread fits, some call interleaved with another inside one generator step.
    ASSERT_GE(served, 0) << "no thread's output fits step " << step;
    ++next[static_cast<size_t>(served)];
    model = after;
  }
}

}  // namespace
