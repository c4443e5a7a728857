#pragma once
// Holds one read of a simulated drive on the thread that makes it (the scan's
// or its read-ahead's) until the test opens the gate from the window's
// thread: while it is held the scan is known to be running, and where.

#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/simulated/SimulatedKernel.h"

namespace wizard_test {

class ReadGate {
 public:
  // The `occurrence`-th read (from 1) that touches `sector` waits at the gate.
  // The gate must outlive the drive's reads.
  void Install(platform::SimulatedDrive& drive, std::uint64_t sector, int occurrence = 1) {
    drive.beforeRead = [this, sector, occurrence](std::uint64_t first, std::uint64_t count) {
      if (sector < first || sector - first >= count) return;
      std::unique_lock lock(mutex_);
      if (++touches_ != occurrence) return;
      held_ = true;
      // Never for ever: a window that does not answer fails the test, not the run.
      timedOut_ = !changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    };
  }

  // Runs `act` on the window's thread once the read is held, then opens the gate.
  void WhenHeld(std::function<void()> act) {
    poll_.setInterval(1);
    QObject::connect(&poll_, &QTimer::timeout, [this, act = std::move(act)] {
      if (!Held()) return;
      poll_.stop();
      act();
      Open();
    });
    poll_.start();
  }

  bool Held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool TimedOut() {
    const std::lock_guard lock(mutex_);
    return timedOut_;
  }

 private:
  QTimer poll_;  // stopped with the gate, whether the read came or not
  std::mutex mutex_;
  std::condition_variable changed_;
  int touches_ = 0;
  bool held_ = false;
  bool open_ = false;
  bool timedOut_ = false;
};

}  // namespace wizard_test
