#include "foundation/RandEay.h"

#include <sys/random.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace foundation {
namespace {

// Holds the generator's lock for a scope.
class TRandLock {
 public:
  explicit TRandLock(TRandAbstract& rand) : rand_(rand) { rand_.Lock(); }
  ~TRandLock() { rand_.Unlock(); }
  TRandLock(const TRandLock&) = delete;
  TRandLock& operator=(const TRandLock&) = delete;

 private:
  TRandAbstract& rand_;
};

// Appends values to the system-state record in order; what does not fit is dropped.
class TRecordWriter {
 public:
  explicit TRecordWriter(std::span<uint8_t> record) : record_(record) {}
  template <class T>
  void Add(const T& value) {
    const size_t n = std::min(sizeof value, record_.size() - used_);
    std::memcpy(record_.data() + used_, &value, n);
    used_ += n;
  }
  std::span<uint8_t> Rest() { return record_.subspan(used_); }

 private:
  std::span<uint8_t> record_;
  size_t used_ = 0;
};

bool KernelRandomBytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The len bytes of the ring from position st on, wrapping at wrap: the part up to
// the wrap and the part from the ring's start (empty when there is no wrap).
std::pair<std::span<const uint8_t>, std::span<const uint8_t>> RingParts(const TSecureBytes& pool, int64_t st,
                                                                          int64_t len, int64_t wrap) {
  const int64_t over = st + len - wrap;
  const uint8_t* p = pool.data();
  if (over > 0)
    return {{p + st, static_cast<size_t>(len - over)}, {p, static_cast<size_t>(over)}};
  return {{p + st, static_cast<size_t>(len)}, {}};
}

}  // namespace

constinit const TRandClass TRandEayAbstract::kClass = {"TRandEayAbstract", &TRandAbstract::kClass, nullptr};

TRandEayAbstract::TRandEayAbstract(int digestSize)
    : Pool(static_cast<size_t>(kPoolSize + digestSize)), Md(static_cast<size_t>(digestSize)) {}

bool TRandEayAbstract::GetSystemState(std::span<uint8_t, kSystemStateSize> record) {
  std::memset(record.data(), 0, record.size());
  TRecordWriter out(record);
  timespec monotonic{}, realtime{};
  ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
  out.Add(monotonic);
  const void* stack = &monotonic;
  out.Add(stack);
  out.Add(static_cast<int32_t>(::getpid()));
  out.Add(static_cast<int32_t>(::gettid()));
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  out.Add(usage.ru_utime);
  out.Add(usage.ru_stime);
  struct sysinfo memory {};
  ::sysinfo(&memory);
  out.Add(memory.uptime);
  out.Add(memory.freeram);
  ::clock_gettime(CLOCK_REALTIME, &realtime);
  out.Add(realtime);
  // Code addresses, which differ from run to run under address-space randomisation.
  out.Add(reinterpret_cast<uintptr_t>(&KernelRandomBytes));
  out.Add(reinterpret_cast<uintptr_t>(&::getpid));
  // The rest (36 bytes) from the kernel, so that the first output of a fresh
  // installation, without a seed file, rests on more than guessable state.
  return KernelRandomBytes(out.Rest());
}

bool TRandEayAbstract::DigestInto(std::span<uint8_t> ctx, std::initializer_list<std::span<const uint8_t>> parts) {
  if (!DigestInit(ctx)) return false;
  for (std::span<const uint8_t> part : parts)
    if (!part.empty() && !DigestUpdate(ctx, part.data(), part.size())) return false;
  return DigestFinal(std::span<uint8_t>(Md.data(), Md.size()), ctx);
}

bool TRandEayAbstract::AddSeed(const void* buf, int count) {
  if (count < 0 || (count > 0 && buf == nullptr)) return false;
  const auto* in = static_cast<const uint8_t*>(buf);
  const int64_t md = static_cast<int64_t>(Md.size());
  TSecureBytes ctx(static_cast<size_t>(DigestContextSize()));
  TRandLock lock(*this);

  int64_t st = StateIndex;
  const int64_t index = st + count;
  if (index >= kPoolSize) {
    StateIndex = static_cast<int32_t>(index % kPoolSize);
    StateNum = kPoolSize;
  } else {
    StateIndex = static_cast<int32_t>(index);
    if (StateNum < kPoolSize && index > StateNum) StateNum = static_cast<int32_t>(index);
  }

  for (int64_t i = 0; i < count; i += md) {
    const int64_t j = std::min<int64_t>(count - i, md);
    const auto [pool1, pool2] = RingParts(Pool, st, j, kPoolSize);
    if (!DigestInto(ctx, {{Md.data(), Md.size()}, pool1, pool2, {in + i, static_cast<size_t>(j)}})) return false;
    for (int64_t n = 0; n < j; ++n) {
      Pool[static_cast<size_t>(st)] ^= Md[static_cast<size_t>(n)];
      if (++st == kPoolSize) st = 0;
    }
  }
  return true;
}

bool TRandEayAbstract::RandomBytes(void* buf, int count) {
  if (count < 0 || (count > 0 && buf == nullptr)) return false;
  auto* out = static_cast<uint8_t*>(buf);
  const size_t md = Md.size();
  const size_t half = md / 2;
  TSecureBytes ctx(static_cast<size_t>(DigestContextSize()));
  TRandLock lock(*this);
  ++Count;

  if (!Seeded) {
    uint8_t record[kSystemStateSize];
    const bool ok = GetSystemState(record) && AddSeed(record, static_cast<int>(sizeof record));
    SecureZero(record, sizeof record);
    if (!ok) return false;  // tried again on the next call
    Seeded = true;
  }

  int64_t st = StateIndex;
  const int64_t sn = StateNum;
  if (sn <= 0) return false;
  int64_t index = st + count;
  if (index > sn) index %= sn;
  StateIndex = static_cast<int32_t>(index);

  for (int64_t left = count; left > 0;) {
    const int64_t j = std::min<int64_t>(left, static_cast<int64_t>(half));
    left -= j;
    // The caller's bytes as they stand go into the digest before they are replaced.
    const auto [pool1, pool2] = RingParts(Pool, st, j, sn);
    if (!DigestInto(ctx, {{Md.data() + half, half}, {out, static_cast<size_t>(j)}, pool1, pool2})) return false;
    for (int64_t n = 0; n < j; ++n) {
      if (st >= sn) st = 0;
      Pool[static_cast<size_t>(st)] ^= Md[static_cast<size_t>(n)];
      ++st;
      out[n] = Md[half + static_cast<size_t>(n)];
    }
    out += j;
  }

  // The final mix folds a counter into the chaining digest.
  const uint8_t counter[4] = {static_cast<uint8_t>(HashCounter), static_cast<uint8_t>(HashCounter >> 8),
                              static_cast<uint8_t>(HashCounter >> 16), static_cast<uint8_t>(HashCounter >> 24)};
  ++HashCounter;
  return DigestInto(ctx, {{counter, sizeof counter}, {Md.data(), Md.size()}});
}

bool TRandEayAbstract::IsStarted() {
  TRandLock lock(*this);
  return Count > 0;
}

}  // namespace foundation
