#pragma once
// Waiting for another thread's hand-over a few tens of microseconds away: a
// thread asleep on a condition variable takes about that long to wake, on
// every hand-over, so a waiter first looks for a while, and sleeps only when
// the wait turns out longer. Between looks it yields: on a core of its own
// that returns at once, and where threads queue for cores the one it waits
// for runs instead.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace recovery {

// Covers the hand-overs of a chunk's read and survey on a fast drive.
inline constexpr auto kBriefLook = std::chrono::microseconds(100);

// Whether `ready` answered true within `time`; false tells the caller to
// sleep on its condition variable as before.
template <typename Ready>
[[nodiscard]] bool LookBriefly(Ready ready, std::chrono::microseconds time = kBriefLook) {
  const auto giveUp = std::chrono::steady_clock::now() + time;
  for (unsigned look = 1;; ++look) {
    if (ready()) return true;
    std::this_thread::yield();
    if (look % 16 == 0 && std::chrono::steady_clock::now() > giveUp) return false;
  }
}

// Waits on `changed` until `ready` answers true, as changed.wait(lock, ready)
// does, looking briefly first with the lock let go.
template <typename Ready>
void WaitLookingFirst(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Ready ready) {
  if (!ready()) {
    lock.unlock();
    (void)LookBriefly(ready);
    lock.lock();
  }
  changed.wait(lock, ready);
}

// A lock another thread holds for a moment (a queue's hand-over): tried
// again for up to 25 microseconds before sleeping on it, since a thread
// asleep on a mutex wakes tens of microseconds after it is let go.
inline constexpr auto kLockSpin = std::chrono::microseconds(25);

inline void LockSoon(std::unique_lock<std::mutex>& lock) {
  if (lock.try_lock()) return;
  const auto giveUp = std::chrono::steady_clock::now() + kLockSpin;
  for (unsigned tries = 1;; ++tries) {
    for (int pause = 0; pause < 8; ++pause) {
#if defined(__x86_64__) || defined(__i386__)
      _mm_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
    }
    if (lock.try_lock()) return;
    if (tries % 4 == 0 && std::chrono::steady_clock::now() > giveUp) break;
  }
  lock.lock();
}

// A locked lock on `mutex`, taken as LockSoon does.
[[nodiscard]] inline std::unique_lock<std::mutex> LockedSoon(std::mutex& mutex) {
  std::unique_lock lock(mutex, std::defer_lock);
  LockSoon(lock);
  return lock;
}

}  // namespace recovery
