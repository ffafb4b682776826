/*
 * Tests TColl, a pointer collection, and TVesperonCriticalSection, a reentrant lock that enters
 * itself in a global registry read through LockRegistrySnapshot. Locks made elsewhere may already
 * be registered, so the registry tests record the count first and compare against it afterwards.
 * Separate tests cover creation order, growth of the registry's capacity, the recorded creator
 * address, reentrancy with exclusion across threads, and concurrent creation and destruction.
 */
#include "foundation/SyncObjs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using foundation::LockRegistrySnapshot;
using foundation::TColl;
using foundation::TVesperonCriticalSection;

// Counts the registry entries that point at lock; 1 means the lock is registered exactly once,
// with no duplicate or missing entry.
size_t CountOf(const TVesperonCriticalSection* lock) {
  auto locks = LockRegistrySnapshot().locks;
  return static_cast<size_t>(std::count(locks.begin(), locks.end(), lock));
}

TEST(TColl, GrowsByDeltaAndKeepsOrderOnRemoval) {
  TColl coll;  // capacity 32, delta 64
  EXPECT_EQ(coll.Capacity(), 32);
  int items[40];
  for (int i = 0; i < 32; ++i) coll.Add(&items[i]);
  EXPECT_EQ(coll.Capacity(), 32);
  coll.Add(&items[32]);  // the 33rd item
  // All 32 slots are full, so the 33rd Add grows the capacity by the delta: 32 + 64 = 96.
  EXPECT_EQ(coll.Capacity(), 96);
  coll.Remove(&items[5]);
  coll.Remove(&items[0]);
  coll.Remove(&items[39]);  // absent: nothing happens
  // 33 were added and two present items removed, while the absent one was ignored: 33 - 2 = 31.
  ASSERT_EQ(coll.Count(), 31);
  EXPECT_EQ(coll.At(0), &items[1]);
  EXPECT_EQ(coll.At(4), &items[6]);
  // With items[0] and items[5] gone, items[32] has shifted left two places from 32 to 30, so
  // removal closes the gap without reordering.
  EXPECT_EQ(coll.IndexOf(&items[32]), 30);
  EXPECT_EQ(coll.IndexOf(&items[0]), -1);
  coll.AtInsert(0, &items[0]);
  EXPECT_EQ(coll.At(0), &items[0]);
  EXPECT_EQ(coll.At(1), &items[1]);
}

TEST(TVesperonCriticalSection, RegistryListsLiveLocksInCreationOrder) {
  const size_t before = LockRegistrySnapshot().locks.size();
  std::vector<std::unique_ptr<TVesperonCriticalSection>> locks;
  for (int i = 0; i < 6; ++i) locks.push_back(std::make_unique<TVesperonCriticalSection>());
  // The expected survivors in creation order once locks 1 and 4 are freed; freeing 4 before 1
  // checks that the order of removal does not disturb the order of the rest.
  const TVesperonCriticalSection* order[] = {locks[0].get(), locks[2].get(), locks[3].get(),
                                             locks[5].get()};
  locks[4].reset();
  locks[1].reset();
  auto snapshot = LockRegistrySnapshot().locks;
  ASSERT_EQ(snapshot.size(), before + 4);
  // The new locks must sit at the end of the snapshot, after every entry that existed before the
  // test.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(snapshot[before + i], order[i]);
  locks.clear();
  EXPECT_EQ(LockRegistrySnapshot().locks.size(), before);
}

TEST(TVesperonCriticalSection, RegistryGrowsBy64AfterItsFirst32Slots) {
  std::vector<std::unique_ptr<TVesperonCriticalSection>> locks;
  // Fill the registry to its capacity, then add one more.
  while (static_cast<int>(LockRegistrySnapshot().locks.size()) < LockRegistrySnapshot().capacity)
    locks.push_back(std::make_unique<TVesperonCriticalSection>());
  // Read once the loop has brought the count up to the capacity, so the next lock must force
  // growth.
  const int full = LockRegistrySnapshot().capacity;
  locks.push_back(std::make_unique<TVesperonCriticalSection>());
  EXPECT_EQ(LockRegistrySnapshot().capacity, full + 64);
}

// One call site for two locks; kept out of line so that an optimised build does not
// copy it into each caller.
[[gnu::noinline]] std::unique_ptr<TVesperonCriticalSection> MakeLockAtOneSite() {
  return std::make_unique<TVesperonCriticalSection>();
}

TEST(TVesperonCriticalSection, CreatorIsTheCallSite) {
  auto a = MakeLockAtOneSite();
  auto b = MakeLockAtOneSite();
  TVesperonCriticalSection c;
  EXPECT_NE(a->Creator(), nullptr);
  // a and b come from the same make_unique site inside MakeLockAtOneSite, so their creators match,
  // while c is constructed at a different site in this test.
  EXPECT_EQ(a->Creator(), b->Creator());
  EXPECT_NE(a->Creator(), c.Creator());
}

TEST(TVesperonCriticalSection, ReentrantOnItsThreadExclusiveAcrossThreads) {
  TVesperonCriticalSection lock;
  lock.Enter();
  lock.Acquire();  // a second enter on the same thread does not block
  bool otherGotIt = true;
  // Another thread must fail try_lock while this thread holds the lock twice.
  std::thread([&] { otherGotIt = lock.try_lock(); }).join();
  EXPECT_FALSE(otherGotIt);
  // One Release and one Leave balance the two enters, and only after both may another thread take
  // the lock.
  lock.Release();
  lock.Leave();
  std::thread([&] {
    otherGotIt = lock.try_lock();
    // Unlocks on the thread that locked, so the lock is left free.
    if (otherGotIt) lock.unlock();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(TVesperonCriticalSection, LocksMadeAndFreedOnManyThreadsLeaveTheRegistryConsistent) {
  const size_t before = LockRegistrySnapshot().locks.size();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Eight threads spin on go so they all start making and freeing locks at about the same moment,
  // changing the registry concurrently.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 500; ++i) {
        auto one = std::make_unique<TVesperonCriticalSection>();
        // two outlives one within each iteration, so removals happen while other entries are live.
        auto two = std::make_unique<TVesperonCriticalSection>();
        // An ASSERT inside the lambda only leaves that thread's function, but the failure is still
        // recorded for the test.
        ASSERT_EQ(CountOf(one.get()), 1u);
        one.reset();
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  // Every lock made on the threads has been freed by now, so the registry is back to its starting
  // size.
  EXPECT_EQ(LockRegistrySnapshot().locks.size(), before);
}

}  // namespace
