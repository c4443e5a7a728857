#pragma once
// Reads the next chunk of a scan on a worker thread while the current chunk is
// processed and written: one spare buffer the size of the scan buffer and at
// most one read in flight. Once a read succeeds the worker also surveys its
// sectors (file starts, zeros), which needs nothing but the bytes. A
// read-ahead only ever fills its own buffer and survey; the scan decides
// whether to use what it read.
//
// The sector reader keeps its one cached handle in module state and is not
// reentrant: while a read is in flight its owner makes no read of its own.
// Take and Discard wait for the worker, so calling one of them before every
// ordinary read is enough. Both sides look briefly before they sleep: a
// chunk's hand-over is often nearer than a sleeping thread's waking.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "recovery/ChunkSurvey.h"

namespace recovery {

class ReadAhead {
 public:
  // Reads `count` sectors from `first` into `buffer`: true when all were read.
  using SectorRead = std::function<bool(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer)>;

  // Surveys `count` sectors just read into `chunk`, stopping early once
  // `stop` is set: the owner wants the chunk and surveys the rest itself.
  using Survey = std::function<void(const std::uint8_t* chunk, std::uint32_t count, ChunkSurvey& survey,
                                    const std::atomic<bool>& stop)>;

  // Without a survey, Take hands over an empty one.
  ReadAhead(std::size_t bufferSize, SectorRead read, Survey survey = nullptr);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Waits for the read in flight, then ends the worker.
  ~ReadAhead();

  // Starts reading in the background; a read still in flight is discarded first.
  void Start(std::uint64_t first, std::uint32_t count);
  // Waits for the read in flight; a survey still running stops at its next
  // block, so the owner never waits for more than a read (with a helper, see
  // HelpWhileWaiting, it finishes, the owner helping). When it read
  // exactly these sectors, all of them, its buffer is swapped with `buffer`,
  // its survey (as far as it got) with `survey` (when given), and the answer
  // is true; anything else (no read, other sectors, a failed read or survey)
  // is discarded and the answer is false. Either way nothing is in flight
  // afterwards.
  [[nodiscard]] bool Take(std::uint64_t first, std::uint32_t count, std::unique_ptr<std::uint8_t[]>& buffer,
                          ChunkSurvey* survey = nullptr);
  // Waits for the read in flight and forgets it.
  void Discard();
  // Take lets a survey run to its end instead of cutting it short: the same
  // chunk, surveyed whole whatever the timing (for tests).
  void LetSurveysFinish(bool finish) { letSurveysFinish_ = finish; }
  // While Take waits for the read or survey in flight, it calls `help`
  // (which may run part of the worker's job on the owner's thread, as a
  // crew's Help does), for a brief look, and lets the survey finish instead
  // of cutting it short. Set before the first Start.
  void HelpWhileWaiting(std::function<void()> help) { help_ = std::move(help); }

 private:
  enum class Stage { Idle, Requested, Done };

  void Work();
  void WaitUntilNotRequested(std::unique_lock<std::mutex>& lock);

  const SectorRead read_;
  const Survey survey_;
  std::function<void()> help_;
  std::unique_ptr<std::uint8_t[]> spare_;
  ChunkSurvey spareSurvey_;

  std::atomic<bool> hurry_{false};  // the owner is waiting: end the survey
  bool letSurveysFinish_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Changed under the lock only; read without it while a waiter first looks.
  std::atomic<Stage> stage_{Stage::Idle};
  std::atomic<bool> quit_{false};
  std::uint64_t first_ = 0;
  std::uint32_t count_ = 0;
  bool succeeded_ = false;

  std::thread worker_;  // last: starts once everything above exists
};

}  // namespace recovery
