// Taking a lock that is held only for a moment: tried again briefly, then
// waited for, and never held by two threads at once.

#include "recovery/BriefLook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using recovery::LockedSoon;
using recovery::LockSoon;

TEST(LockSoon, TakesAFreeLockAtOnce) {
  std::mutex mutex;
  auto lock = LockedSoon(mutex);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_FALSE(mutex.try_lock());  // it is this lock's
  lock.unlock();
  LockSoon(lock);
  EXPECT_TRUE(lock.owns_lock());
}

TEST(LockSoon, WaitsPastItsTriesForALockHeldLonger) {
  std::mutex mutex;
  std::atomic<bool> held = false;
  std::atomic<bool> letGo = false;
  std::thread holder([&] {
    const std::lock_guard guard(mutex);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    letGo = true;
  });
  while (!held) std::this_thread::yield();
  const auto lock = LockedSoon(mutex);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_TRUE(letGo);  // taken only once the holder let it go
  holder.join();
}

TEST(LockSoon, KeepsThreadsOutOfEachOthersWay) {
  std::mutex mutex;
  long counted = 0;  // unguarded but by the lock
  constexpr int kThreads = 6;
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        const auto lock = LockedSoon(mutex);
        const long seen = counted;
        counted = seen + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counted, long{kThreads} * kEach);
}

}  // namespace
