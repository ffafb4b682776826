/*
 * Keeps a process-wide list of every live TVesperonCriticalSection. Each lock adds itself when
 * constructed and removes itself when destroyed, both under one global mutex, which TColl::Lock
 * and Unlock also take. TColl is a pointer array with an explicit count and capacity, grown in
 * Delta steps. LockRegistrySnapshot copies the list under the same mutex, so a reader sees a
 * consistent set.
 */
#include "foundation/SyncObjs.h"

#include <algorithm>
#include <new>

namespace foundation {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

// The registry lives to the end of the process and is never destroyed, so that a
// lock destroyed during static destruction still finds it. Its creation is a
// function-local static, which the language makes thread-safe.
TColl& Registry() {
  alignas(TColl) static unsigned char storage[sizeof(TColl)];
  // Placement new into static storage registers no destructor, so the list outlives every static
  // that holds a lock. With 32 slots and a delta of 64, the 33rd Add grows it to 96.
  static TColl* registry = new (storage) TColl(32, 64);
  return *registry;
}

}  // namespace

TColl::TColl() { Init(32, 64); }

TColl::TColl(int capacity, int delta) { Init(capacity, delta); }

TColl::~TColl() {
  FreeAll();
  // FreeAll has just set count_ to 0, so the clamp in SetCapacity lets this release every slot.
  SetCapacity(0);
}

void TColl::Init(int capacity, int delta) {
  count_ = 0;
  delta_ = delta;
  items_.clear();
  SetCapacity(capacity);
}

void TColl::FreeItem(void*) {}

int TColl::IndexOf(const void* item) const {
  for (int i = 0; i < count_; ++i)
    if (items_[static_cast<size_t>(i)] == item) return i;
  return -1;
}

void TColl::Add(void* item) { AtInsert(count_, item); }

void TColl::SetCapacity(int n) {
  if (n == Capacity()) return;
  // Capacity never drops below count_, and newly added slots are null.
  n = std::max(n, count_);
  items_.resize(static_cast<size_t>(n), nullptr);
  items_.shrink_to_fit();
}

void TColl::AtInsert(int index, void* item) {
  if (count_ == Capacity()) SetCapacity(Capacity() + delta_);
  // Shifts the items from index onward up one slot; index must lie in 0..count_.
  std::move_backward(items_.begin() + index, items_.begin() + count_, items_.begin() + count_ + 1);
  items_[static_cast<size_t>(index)] = item;
  ++count_;
}

void TColl::AtDelete(int index) {
  --count_;
  std::move(items_.begin() + index + 1, items_.begin() + count_ + 1, items_.begin() + index);
  // The vacated last slot is cleared, so the slots past Count hold null again.
  items_[static_cast<size_t>(count_)] = nullptr;
}

void TColl::Remove(const void* item) {
  int i = IndexOf(item);
  if (i >= 0) AtDelete(i);
}

void TColl::FreeAll() {
  for (int i = 0; i < count_; ++i) FreeItem(items_[static_cast<size_t>(i)]);
  count_ = 0;
}

void TColl::Lock() { RegistryMutex().lock(); }

void TColl::Unlock() { RegistryMutex().unlock(); }

TVesperonCriticalSection::TVesperonCriticalSection() : creator_(__builtin_return_address(0)) {
  TColl& registry = Registry();
  std::lock_guard lock(RegistryMutex());
  registry.Add(this);
}

TVesperonCriticalSection::~TVesperonCriticalSection() {
  TColl& registry = Registry();
  std::lock_guard lock(RegistryMutex());
  registry.Remove(this);
}

TLockRegistrySnapshot LockRegistrySnapshot() {
  TLockRegistrySnapshot snapshot;
  TColl& registry = Registry();
  std::lock_guard lock(RegistryMutex());
  snapshot.capacity = registry.Capacity();
  for (int i = 0; i < registry.Count(); ++i)
    snapshot.locks.push_back(static_cast<const TVesperonCriticalSection*>(registry.At(i)));
  return snapshot;
}

}  // namespace foundation
