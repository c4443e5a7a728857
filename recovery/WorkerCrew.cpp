#include "recovery/WorkerCrew.h"

#include <chrono>
#include <system_error>

namespace recovery {
namespace {

// About what a few chunks of a fast drive take; beyond it a member sleeps.
constexpr auto kLookingTime = std::chrono::microseconds(100);

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

WorkerCrew::WorkerCrew(unsigned size) {
  const unsigned wanted = size < 1 ? 0 : size - 1;
  errors_.resize(std::size_t{wanted} + 1);
  threads_.reserve(wanted);
  for (unsigned member = 1; member <= wanted; ++member) {
    try {
      threads_.emplace_back([this, member] { Serve(member); });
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

template <typename Ready>
void WorkerCrew::WaitFor(std::condition_variable& changed, Ready ready) {
  const auto giveUp = std::chrono::steady_clock::now() + kLookingTime;
  for (unsigned look = 0; !ready(); ++look) {
    Pause();
    if (look % 64 == 63 && std::chrono::steady_clock::now() > giveUp) {
      // Whoever makes it ready does so before taking the lock to notify.
      std::unique_lock lock(mutex_);
      changed.wait(lock, ready);
      return;
    }
  }
}

void WorkerCrew::Run(const Job& job) {
  job_ = &job;
  for (std::exception_ptr& error : errors_) error = nullptr;
  running_.store(static_cast<unsigned>(threads_.size()));
  {
    std::lock_guard lock(mutex_);
    jobNumber_.fetch_add(1);
  }
  work_.notify_all();
  try {
    job(0);
  } catch (...) {
    errors_[0] = std::current_exception();
  }
  WaitFor(done_, [this] { return running_.load() == 0; });
  job_ = nullptr;
  for (const std::exception_ptr& error : errors_) {
    if (error) std::rethrow_exception(error);
  }
}

void WorkerCrew::Serve(unsigned member) {
  std::uint64_t seen = 0;
  for (;;) {
    WaitFor(work_, [&] { return quit_.load() || jobNumber_.load() != seen; });
    if (quit_) return;
    seen = jobNumber_.load();
    try {
      (*job_)(member);
    } catch (...) {
      errors_[member] = std::current_exception();
    }
    if (running_.fetch_sub(1) == 1) {
      std::lock_guard lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace recovery
