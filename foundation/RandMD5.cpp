/*
 * Supplies MD5 as the digest that stirs the pool generator, and makes that generator the program's
 * default class through a descriptor with a factory. Each digest step copies the MD5 context out
 * of the caller's 96-byte context array, runs one Md5 call on the copy, and writes the result back
 * with Store. The copy is wiped when it leaves scope.
 */
#include "foundation/RandMD5.h"

#include "foundation/CryptC.h"

#include <cstring>

namespace foundation {
namespace {

// TContextCopy copies sizeof(TMd5Context) bytes in and out, so the context array must hold at
// least that much.
static_assert(sizeof(TMd5Context) <= TRandEayMD5::kContextSize);

std::unique_ptr<TRandAbstract> CreateRandEayMD5() { return std::make_unique<TRandEayMD5>(); }

// The MD5 context kept in a context array, copied out and back around each step.
class TContextCopy {
 public:
  // The context is copied into a typed member rather than read in place, so the Md5 calls do not
  // depend on how the byte array is aligned.
  explicit TContextCopy(std::span<uint8_t> ctx) : ctx_(ctx) { std::memcpy(&value, ctx.data(), sizeof value); }
  ~TContextCopy() { SecureZero(&value, sizeof value); }
  TContextCopy(const TContextCopy&) = delete;
  TContextCopy& operator=(const TContextCopy&) = delete;
  void Store() { std::memcpy(ctx_.data(), &value, sizeof value); }

  TMd5Context value;

 private:
  std::span<uint8_t> ctx_;
};

}  // namespace

constinit const TRandClass TRandEayMD5::kClass = {"TRandEayMD5", &TRandEayAbstract::kClass, &CreateRandEayMD5};

const TRandClass& DefaultRandClass = TRandEayMD5::kClass;

TRandEayMD5::TRandEayMD5() : TRandEayAbstract(static_cast<int>(kMd5DigestSize)) {}

int TRandEayMD5::DigestSize() const { return static_cast<int>(kMd5DigestSize); }

bool TRandEayMD5::DigestInit(std::span<uint8_t> ctx) {
  if (ctx.size() != kContextSize) return false;
  // The array is zeroed first, so the constructor's copy reads defined bytes before Md5Init sets
  // them.
  std::memset(ctx.data(), 0, ctx.size());
  TContextCopy copy(ctx);
  Md5Init(copy.value);
  copy.Store();
  return true;
}

bool TRandEayMD5::DigestUpdate(std::span<uint8_t> ctx, const void* data, size_t len) {
  if (ctx.size() != kContextSize) return false;
  TContextCopy copy(ctx);
  Md5Update(copy.value, data, len);
  copy.Store();
  return true;
}

bool TRandEayMD5::DigestFinal(std::span<uint8_t> digest, std::span<uint8_t> ctx) {
  if (ctx.size() != kContextSize || digest.size() < kMd5DigestSize) return false;
  TContextCopy copy(ctx);
  uint8_t out[kMd5DigestSize];
  // The context is not stored back after the final step. DigestInto always calls DigestInit before
  // the array is used again.
  Md5Final(out, copy.value);
  std::memcpy(digest.data(), out, sizeof out);
  SecureZero(out, sizeof out);
  return true;
}

}  // namespace foundation
