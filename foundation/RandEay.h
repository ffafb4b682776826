// TRandEayAbstract: the message-digest pool generator of the SSLeay kind: a ring of
// 1023 pool bytes and a chaining digest, stirred with a digest that a descendant
// supplies. Mixing and output run under the generator's lock.
#pragma once

#include "foundation/RandAbstract.h"
#include "foundation/SecureBuffer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace foundation {

class TRandEayAbstract : public TRandAbstract {
 public:
  static const TRandClass kClass;

  // The bytes of the pool's ring.
  static constexpr int kPoolSize = 1023;
  // The bytes of system state mixed in before the first output.
  static constexpr size_t kSystemStateSize = 148;

  bool RandomBytes(void* buf, int count) override;
  bool AddSeed(const void* buf, int count) override;
  bool IsAvailable() override { return true; }
  bool IsStarted() override;

  // The digest that stirs the pool.
  virtual int DigestSize() const = 0;
  virtual int DigestContextSize() const = 0;
  virtual bool DigestInit(std::span<uint8_t> ctx) = 0;
  virtual bool DigestUpdate(std::span<uint8_t> ctx, const void* data, size_t len) = 0;
  virtual bool DigestFinal(std::span<uint8_t> digest, std::span<uint8_t> ctx) = 0;

 protected:
  // digestSize: DigestSize() of the descendant, which a constructor cannot ask for.
  explicit TRandEayAbstract(int digestSize);

  // Fills the record of system state that the first RandomBytes mixes in: clocks,
  // process and thread ids, resource use, memory figures, addresses and bytes from
  // the kernel's random source. False when the kernel's random bytes are not to be
  // had. Tests override it to make the generator's output predictable.
  virtual bool GetSystemState(std::span<uint8_t, kSystemStateSize> record);

  int32_t StateNum = 0;     // pool bytes in use, grows up to kPoolSize
  int32_t StateIndex = 0;   // pool position where the next call starts
  uint32_t HashCounter = 0; // hashed into the final mix of every RandomBytes
  TSecureBytes Pool;        // kPoolSize + digest size bytes; the ring is 0..kPoolSize-1
  TSecureBytes Md;          // the chaining digest
  uint64_t Count = 0;       // RandomBytes calls
  bool Seeded = false;      // system state mixed in

 private:
  // A fresh digest over the parts, in order, into Md.
  bool DigestInto(std::span<uint8_t> ctx, std::initializer_list<std::span<const uint8_t>> parts);
};

}  // namespace foundation
