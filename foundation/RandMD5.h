// TRandEayMD5: the pool generator stirred with MD5, the class of the program's
// random generator (DefaultRandClass).
#pragma once

#include "foundation/RandEay.h"

namespace foundation {

class TRandEayMD5 : public TRandEayAbstract {
 public:
  static const TRandClass kClass;

  static constexpr int kContextSize = 96;

  TRandEayMD5();

  int DigestSize() const override;
  int DigestContextSize() const override { return kContextSize; }
  // Md5Init, Md5Update and Md5Final on a context of exactly kContextSize bytes; any
  // other size fails.
  bool DigestInit(std::span<uint8_t> ctx) override;
  bool DigestUpdate(std::span<uint8_t> ctx, const void* data, size_t len) override;
  bool DigestFinal(std::span<uint8_t> digest, std::span<uint8_t> ctx) override;
};

}  // namespace foundation
