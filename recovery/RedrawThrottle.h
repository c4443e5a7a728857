#pragma once
// When a scan's front end may redraw: at most about every 50 ms. The scan
// calls in once per sector, so the clock is read only every few hundred calls,
// and at once after a failed read, since those can each take long.

#include <chrono>

namespace recovery {

class RedrawThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto Interval = std::chrono::milliseconds(50);
  static constexpr unsigned CallsPerClockRead = 256;

  // Starts the interval anew (the scan has just begun).
  void Restart() {
    last_ = Clock::now();
    calls_ = 0;
  }
  // The next Due() reads the clock.
  void Hurry() { calls_ = CallsPerClockRead; }
  // True when a redraw is due; the interval then starts anew.
  [[nodiscard]] bool Due() {
    if (++calls_ < CallsPerClockRead) return false;
    calls_ = 0;
    const Clock::time_point now = Clock::now();
    if (now - last_ < Interval) return false;
    last_ = now;
    return true;
  }
  Clock::time_point LastRedraw() const { return last_; }

 private:
  Clock::time_point last_{};
  unsigned calls_ = 0;
};

}  // namespace recovery
