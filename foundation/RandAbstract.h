// TRandAbstract: the interface of the random generator, with the load and save of
// its seed file; TRandClass: a generator class as a value, from which the program
// creates its one generator.
#pragma once

#include "foundation/SyncObjs.h"
#include "foundation/Types.h"

#include <memory>

namespace foundation {

class TRandAbstract;

// One constant descriptor per generator class.
struct TRandClass {
  const char* Name;
  const TRandClass* Parent;                     // null for the root class
  std::unique_ptr<TRandAbstract> (*Factory)();  // null for an abstract class

  // A new generator of this class; null for an abstract class.
  std::unique_ptr<TRandAbstract> Create() const { return Factory != nullptr ? Factory() : nullptr; }
};

class TRandAbstract {
 public:
  static const TRandClass kClass;

  // The bytes the seed file holds, and the largest chunk LoadSeedFile mixes in at once.
  static constexpr int kSeedFileSize = 1024;

  virtual ~TRandAbstract() = default;
  TRandAbstract(const TRandAbstract&) = delete;
  TRandAbstract& operator=(const TRandAbstract&) = delete;

  // Fills count bytes of buf with random bytes.
  virtual bool RandomBytes(void* buf, int count) = 0;
  // Mixes count bytes of buf into the generator's state.
  virtual bool AddSeed(const void* buf, int count) = 0;
  virtual bool IsAvailable() = 0;
  // True once RandomBytes has been called.
  virtual bool IsStarted() = 0;

  // Mixes in the file's information and then up to limit bytes of it, in chunks of at
  // most 1024 bytes (limit <= 0: one chunk). The bytes read, or -1 when the file
  // cannot be opened or gives no bytes.
  int LoadSeedFile(const AnsiString& fileName, int limit);
  // Replaces the file with 1024 fresh random bytes (atomically, mode 0600). The bytes
  // written; 0, leaving the file untouched, when the generator was never used; -1 on
  // failure (the old file then stays as it was).
  int SaveSeedFile(const AnsiString& fileName);

  // The generator's re-entrant lock, which serialises its mixing and output.
  void Lock() { LockObject.Enter(); }
  void Unlock() { LockObject.Leave(); }

 protected:
  TRandAbstract() = default;

 private:
  TVesperonCriticalSection LockObject;
};

// The class the program creates its random generator from (TRandEayMD5).
extern const TRandClass& DefaultRandClass;

}  // namespace foundation
