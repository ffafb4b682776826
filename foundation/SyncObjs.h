// TVesperonCriticalSection: the foundation library's lock (a re-entrant mutex) that
// records the address of the code that created it in a process-wide registry of all
// live locks. TColl is the growable pointer array that holds that registry.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

// A growable array of untyped pointers: Count items in Capacity slots, growing by
// Delta slots when full. Items are not owned unless a descendant's FreeItem says how.
class TColl {
 public:
  TColl();                           // Init(32, 64)
  TColl(int capacity, int delta);
  virtual ~TColl();                  // FreeAll, then SetCapacity(0)
  TColl(const TColl&) = delete;
  TColl& operator=(const TColl&) = delete;

  virtual void FreeItem(void* item);           // the base owns nothing: does nothing
  virtual int IndexOf(const void* item) const; // first equal slot, -1 when absent
  virtual void Add(void* item);                // appends

  int Count() const { return count_; }
  int Capacity() const { return static_cast<int>(items_.size()); }
  int Delta() const { return delta_; }
  void SetCapacity(int n);
  void* At(int index) const { return items_[static_cast<size_t>(index)]; }
  void AtInsert(int index, void* item);
  void AtDelete(int index);
  void Remove(const void* item);
  void FreeAll();

  // The registry lock: one lock for every TColl, as the registry is the only one
  // that is shared between threads.
  static void Lock();
  static void Unlock();

 private:
  void Init(int capacity, int delta);

  int count_ = 0;
  int delta_ = 0;
  std::vector<void*> items_;  // size() is the capacity
};

class TVesperonCriticalSection {
 public:
  // Records the creating code's address (the constructor's return address) and
  // enters the new lock into the registry.
  __attribute__((noinline)) TVesperonCriticalSection();
  ~TVesperonCriticalSection();  // leaves the registry
  TVesperonCriticalSection(const TVesperonCriticalSection&) = delete;
  TVesperonCriticalSection& operator=(const TVesperonCriticalSection&) = delete;

  void Enter() { section_.lock(); }
  void Leave() { section_.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

  // Standard Lockable names, so std::lock_guard and std::scoped_lock work.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return section_.try_lock(); }

  const void* Creator() const { return creator_; }

 private:
  const void* creator_;
  std::recursive_mutex section_;
};

// A copy of the registry taken under its lock: the live locks in creation order.
struct TLockRegistrySnapshot {
  int capacity = 0;
  std::vector<const TVesperonCriticalSection*> locks;
};
TLockRegistrySnapshot LockRegistrySnapshot();

}  // namespace foundation
