/*
 * Runs one chunk read and its survey on a worker thread, handing the result to the owner by
 * swapping buffers instead of copying. The stage goes from Idle to Requested in Start, to Done in
 * the worker, and back to Idle in Take or Discard. While it is Requested, the spare buffer and
 * survey belong to the worker; otherwise they belong to the owner.
 */
#include "recovery/ReadAhead.h"

#include <utility>

#include "recovery/BriefLook.h"

namespace recovery {

ReadAhead::ReadAhead(std::size_t bufferSize, SectorRead read, Survey survey)
    : read_(std::move(read)),
      survey_(std::move(survey)),
      spare_(std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize)),
      worker_([this] { Work(); }) {}

ReadAhead::~ReadAhead() {
  hurry_ = true;
  {
    std::unique_lock lock(mutex_);
    WaitUntilNotRequested(lock);
    quit_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void ReadAhead::Start(std::uint64_t first, std::uint32_t count) {
  {
    hurry_ = true;  // a read in flight is dropped anyway
    std::unique_lock lock(mutex_);
    WaitUntilNotRequested(lock);
    // Cleared only after the wait, since the survey being dropped must still see it set.
    hurry_ = false;
    first_ = first;
    count_ = count;
    succeeded_ = false;
    stage_ = Stage::Requested;
  }
  changed_.notify_all();
}

bool ReadAhead::Take(std::uint64_t first, std::uint32_t count, std::unique_ptr<std::uint8_t[]>& buffer,
                     ChunkSurvey* survey) {
  if (help_) {
    (void)LookBriefly([this] {
      help_();
      return stage_ != Stage::Requested;
    });
  } else if (!letSurveysFinish_) {
    hurry_ = true;
  }
  std::unique_lock lock(mutex_);
  WaitUntilNotRequested(lock);
  // Both numbers must match: 64 sectors read from 1000 do not serve a request for 32 from 1000.
  const bool usable = stage_ == Stage::Done && succeeded_ && first_ == first && count_ == count;
  stage_ = Stage::Idle;
  if (usable) {
    // The caller's old buffer takes the next read, so it must hold bufferSize bytes too.
    std::swap(spare_, buffer);
    if (survey) std::swap(spareSurvey_, *survey);
  }
  return usable;
}

void ReadAhead::Discard() {
  hurry_ = true;
  std::unique_lock lock(mutex_);
  WaitUntilNotRequested(lock);
  stage_ = Stage::Idle;
}

void ReadAhead::WaitUntilNotRequested(std::unique_lock<std::mutex>& lock) {
  WaitLookingFirst(lock, changed_, [this] { return stage_ != Stage::Requested; });
}

void ReadAhead::Work() {
  const auto called = [this] { return quit_ || stage_ == Stage::Requested; };
  std::unique_lock lock(mutex_);
  for (;;) {
    WaitLookingFirst(lock, changed_, called);
    if (quit_) return;
    const std::uint64_t first = first_;
    const std::uint32_t count = count_;
    // The owner touches neither the spare buffer nor the request while it is
    // Requested, so the read runs unlocked.
    lock.unlock();
    bool read = false;
    try {
      read = read_(first, count, spare_.get());
      if (read && survey_) {
        survey_(spare_.get(), count, spareSurvey_, hurry_);
      } else {
        // The swap in Take can leave an earlier chunk's survey here, whose hits would otherwise
        // pass for this chunk's.
        spareSurvey_.Surveyed = 0;
        spareSurvey_.Starts.clear();  // keeping the capacity for the next chunk
        spareSurvey_.ZeroRuns.clear();
      }
    } catch (...) {
      read = false;  // a read or survey that threw gave nothing usable
    }
    lock.lock();
    // Set before the stage, under the same lock, so whoever sees Done there also sees this read's
    // result.
    succeeded_ = read;
    stage_ = Stage::Done;
    changed_.notify_all();
  }
}

}  // namespace recovery
