/*
 * Hands out a job's pieces through one atomic counter that the caller, the members and helpers
 * draw from. Run publishes the job under the mutex, works along, then closes it and waits until
 * nobody is inside. Threads other than the caller count themselves in under that mutex first, so
 * the job outlives their use of it.
 */
#include "recovery/WorkerCrew.h"

#include <system_error>

#include "recovery/BriefLook.h"

namespace recovery {

WorkerCrew::WorkerCrew(unsigned size) {
  const unsigned wanted = size < 1 ? 0 : size - 1;
  threads_.reserve(wanted);
  for (unsigned member = 1; member <= wanted; ++member) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;  // no more threads: the crew works with those it has
    }
  }
}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerCrew::Run(std::uint32_t pieces, const Job& job) {
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    pieces_ = pieces;
    errors_.assign(pieces, nullptr);
    nextPiece_ = 0;
    open_ = true;
    ++jobNumber_;
  }
  work_.notify_all();
  TakePieces();
  // Every piece is taken: those still running belong to members inside.
  std::unique_lock lock(mutex_);
  // Closed before the wait, so no latecomer can join and inside_ can only fall.
  open_ = false;
  WaitLookingFirst(lock, left_, [this] { return inside_ == 0; });
  job_ = nullptr;
  for (const std::exception_ptr& error : errors_) {
    if (error) std::rethrow_exception(error);
  }
}

void WorkerCrew::TakePieces() {
  // The counter may overshoot: with 3 pieces and two threads it ends at 5, until Run resets it.
  for (std::uint32_t piece = nextPiece_++; piece < pieces_; piece = nextPiece_++) {
    try {
      (*job_)(piece);
    } catch (...) {
      // Caught here so that the remaining pieces still run and a member's thread survives.
      errors_[piece] = std::current_exception();
    }
  }
}

void WorkerCrew::Serve() {
  std::uint64_t seen = 0;
  // A member that slept through several jobs wakes once, for the newest.
  const auto called = [&] { return quit_ || jobNumber_ != seen; };
  for (;;) {
    std::unique_lock lock(mutex_);
    WaitLookingFirst(lock, work_, called);
    if (quit_) return;
    seen = jobNumber_;
    (void)JoinOpenJob(lock);  // none open: over before this member came
  }
}

void WorkerCrew::Help() {
  std::unique_lock lock(mutex_);
  (void)JoinOpenJob(lock);
}

bool WorkerCrew::JoinOpenJob(std::unique_lock<std::mutex>& lock) {
  if (!open_) return false;
  ++inside_;
  lock.unlock();
  TakePieces();
  lock.lock();
  if (--inside_ == 0) left_.notify_one();
  return true;
}

}  // namespace recovery
