#include "recovery/BackgroundHasher.h"

#include <algorithm>
#include <cstring>

#include "platform/Utils.h"

namespace recovery {

std::size_t BackgroundHasher::DefaultThreads() {
  const unsigned cores = UsableCores();  // the process's share, as taskset or a container narrows it
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

std::thread BackgroundHasher::StartThread(std::function<void()> work) { return std::thread(std::move(work)); }

BackgroundHasher::BackgroundHasher(std::size_t threads, const ThreadStart& start) {
  workers_.reserve(threads);  // no reallocation below, and so no throw once a thread runs
  // The threads look at the whole list: they wait for it here.
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < threads; ++i) {
    auto worker = std::make_unique<Worker>();
    try {
      worker->Thread = start([this, at = worker.get()] { Work(*at); });
    } catch (...) {
      break;  // hashed on the threads that did start, or on the caller's
    }
    workers_.push_back(std::move(worker));
  }
}

BackgroundHasher::~BackgroundHasher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (const auto& worker : workers_) worker->Wake.notify_all();
  for (const auto& worker : workers_) worker->Thread.join();
}

std::size_t BackgroundHasher::BuffersMade() {
  const std::lock_guard lock(mutex_);
  return buffersMade_;
}

BackgroundHasher::FileId BackgroundHasher::Begin() {
  const FileId file = nextId_++;
  if (workers_.empty()) return file;
  const std::lock_guard lock(mutex_);
  placed_[file] = std::min_element(workers_.begin(), workers_.end(), [](const auto& a, const auto& b) {
                    return a->QueuedBytes < b->QueuedBytes;
                  })->get();
  return file;
}

BackgroundHasher::Buffer BackgroundHasher::TakeBuffer(std::unique_lock<std::mutex>& lock, bool wait) {
  if (spare_.empty() && buffersMade_ < kBuffers) {
    ++buffersMade_;
    lock.unlock();
    Buffer buffer;
    try {
      buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    } catch (...) {
      lock.lock();
      --buffersMade_;
      throw;
    }
    lock.lock();
    return buffer;
  }
  if (!wait && spare_.empty()) return {};
  progress_.wait(lock, [this] { return !spare_.empty(); });
  Buffer buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void BackgroundHasher::Dispatch(Job job) {
  if (workers_.empty()) {
    Process(here_, job);
    return;
  }
  const auto placed = placed_.find(job.File);
  if (placed == placed_.end()) return;  // an ended or unknown file: nothing more goes in
  Worker& worker = *placed->second;
  if (job.What == Job::Kind::End) placed_.erase(placed);
  // An end or unknown content is no work worth a wake-up (each costs the
  // scan's thread a system call): it waits for the file's next bytes, or for
  // Sha256 to ask.
  const bool work = job.What != Job::Kind::End && job.What != Job::Kind::Unknown;
  {
    const std::lock_guard lock(mutex_);
    worker.QueuedBytes += job.Cost();
    worker.Queue.push_back(std::move(job));
  }
  if (work) worker.Wake.notify_one();
}

void BackgroundHasher::SendGathered() {
  if (gathered_.Used == 0) return;
  Job job = std::move(gathered_);
  gathered_ = Job{};
  Dispatch(std::move(job));
}

void BackgroundHasher::Lend(const std::uint8_t* data, std::size_t size) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  lent_.push_back({at, at + size});
  if (workers_.empty() || lent_.size() < 2) return;
  // The range lent first is taken back first: its bytes not yet hashed are
  // worth copying now, those of later ranges are likely hashed in time.
  const Range oldest = lent_.front();
  Worker* copier = nullptr;
  {
    const std::lock_guard lock(mutex_);
    bool due = false;
    for (const auto& worker : workers_) {
      for (Job& job : worker->Queue) {
        if (oldest.Holds(job.Lent) && !job.Due) job.Due = due = true;
      }
      if (worker->Sleeping && copier == nullptr) copier = worker.get();
    }
    if (!due) copier = nullptr;
  }
  if (copier != nullptr) copier->Wake.notify_one();
}

void BackgroundHasher::Add(FileId file, const std::uint8_t* data, std::size_t size) {
  // Compared as addresses: the bytes may lie in any array.
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const bool lent = size > 0 && std::any_of(lent_.begin(), lent_.end(), [&](const Range& range) {
                      return at >= range.First && at + size <= range.Last;
                    });
  if (workers_.empty() || lent) {
    SendGathered();
    // In pieces a thread is on for a short while only.
    const std::size_t most = workers_.empty() ? size : kLentPiece;
    while (size > 0) {
      Job job;
      job.File = file;
      job.Lent = data;
      job.Used = std::min(size, most);
      data += job.Used;
      size -= job.Used;
      Dispatch(std::move(job));
    }
    return;
  }
  while (size > 0) {
    if (gathered_.Used > 0 && (gathered_.File != file || gathered_.Used == kBufferSize)) SendGathered();
    if (!gathered_.Copied) {
      std::unique_lock lock(mutex_);
      gathered_.Copied = TakeBuffer(lock);
    }
    gathered_.File = file;
    const std::size_t piece = std::min(size, kBufferSize - gathered_.Used);
    std::memcpy(gathered_.Copied.get() + gathered_.Used, data, piece);
    gathered_.Used += piece;
    data += piece;
    size -= piece;
  }
}

void BackgroundHasher::AddZeros(FileId file, std::uint64_t size) {
  SendGathered();
  Job job;
  job.What = Job::Kind::Zeros;
  job.File = file;
  job.Count = size;
  Dispatch(std::move(job));
}

void BackgroundHasher::Unknown(FileId file) {
  SendGathered();
  Job job;
  job.What = Job::Kind::Unknown;
  job.File = file;
  Dispatch(std::move(job));
}

void BackgroundHasher::CutBack(FileId file, std::uint64_t keptSteps, const std::uint8_t* rest, std::size_t size) {
  SendGathered();
  Job job;
  job.What = size < kSnapshotStep ? Job::Kind::Rewind : Job::Kind::Unknown;  // else not a cut to the last kept state
  job.File = file;
  job.Count = keptSteps;
  Dispatch(std::move(job));
  if (size < kSnapshotStep) Add(file, rest, size);
}

void BackgroundHasher::End(FileId file) {
  SendGathered();
  ended_.insert(file);
  Job job;
  job.What = Job::Kind::End;
  job.File = file;
  Dispatch(std::move(job));
}

std::string BackgroundHasher::Sha256(FileId file) {
  SendGathered();
  std::unique_lock lock(mutex_);
  if (ended_.count(file) == 0) return {};
  if (digests_.count(file) == 0) {
    for (const auto& worker : workers_) worker->Wake.notify_one();  // its end may wait unwoken
  }
  progress_.wait(lock, [&] { return digests_.count(file) != 0; });
  return digests_[file];
}

std::pair<BackgroundHasher::Worker*, BackgroundHasher::Job*> BackgroundHasher::LentJob(Range range,
                                                                                         bool onlyBehind) {
  for (const auto& worker : workers_) {
    for (Job& job : worker->Queue) {
      // A job at the front of an idle thread's queue is about to be taken.
      const bool behind = job.Due && (worker->InHand || &job != &worker->Queue.front());
      if (range.Holds(job.Lent) && !job.Moving && (behind || !onlyBehind)) return {worker.get(), &job};
    }
  }
  return {nullptr, nullptr};
}

BackgroundHasher::Copy BackgroundHasher::CopyOneLentJob(std::unique_lock<std::mutex>& lock, Range range,
                                                        bool onlyBehind, bool wait) {
  if (LentJob(range, onlyBehind).second == nullptr) return Copy::NoneLeft;
  Buffer buffer;
  try {
    buffer = TakeBuffer(lock, wait);  // the threads go on meanwhile: the job may be done by then
  } catch (...) {
    return Copy::NoBuffer;
  }
  if (!buffer) return Copy::NoBuffer;
  const auto [worker, job] = LentJob(range, onlyBehind);
  if (job == nullptr) {
    spare_.push_back(std::move(buffer));
    return Copy::NoneLeft;
  }
  // Only the front job is taken, and only the caller adds jobs: the job
  // stays where it is while it is copied.
  job->Moving = true;
  lock.unlock();
  std::memcpy(buffer.get(), job->Lent, job->Used);
  lock.lock();
  job->Copied = std::move(buffer);
  job->Lent = nullptr;
  job->Moving = false;
  worker->Wake.notify_one();
  return Copy::Done;
}

void BackgroundHasher::Release(Range range) noexcept {
  if (workers_.empty()) return;
  std::unique_lock lock(mutex_);
  // Without a buffer to copy into, the lent bytes are waited for instead.
  while (CopyOneLentJob(lock, range, false, true) == Copy::Done) {
  }
  // Jobs another thread is copying, or is on, are waited for.
  progress_.wait(lock, [&] {
    return std::none_of(workers_.begin(), workers_.end(), [&](const auto& worker) {
      return range.Holds(worker->OnLent) || std::any_of(worker->Queue.begin(), worker->Queue.end(),
                                                         [&](const Job& job) { return range.Holds(job.Lent); });
    });
  });
}

void BackgroundHasher::Reclaim(const std::uint8_t* data) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const auto found =
      std::find_if(lent_.begin(), lent_.end(), [&](const Range& range) { return range.First == at; });
  if (found == lent_.end()) return;
  const Range range = *found;
  lent_.erase(found);
  Release(range);
}

void BackgroundHasher::Reclaim() noexcept {
  if (lent_.empty()) return;
  lent_.clear();
  Release(kEverywhere);
}

void BackgroundHasher::Work(Worker& worker) {
  const auto ownReady = [&] { return !worker.Queue.empty() && !worker.Queue.front().Moving; };
  // Lent bytes queued behind another thread's job are copied meanwhile,
  // while a buffer is free: the caller then need not copy them itself.
  const auto copyable = [&] {
    return !copyingFailed_ && (!spare_.empty() || buffersMade_ < kBuffers) &&
           LentJob(kEverywhere, true).second != nullptr;
  };
  // Held but while a job is processed: a job done and the next taken under
  // one hold.
  std::unique_lock lock(mutex_);
  for (;;) {
    worker.Sleeping = true;
    worker.Wake.wait(lock, [&] { return stopping_ || ownReady() || copyable(); });
    worker.Sleeping = false;
    if (stopping_) return;
    if (!ownReady()) {
      const Copy copy = CopyOneLentJob(lock, kEverywhere, true, false);
      copyingFailed_ = copyingFailed_ || copy == Copy::NoBuffer;  // no memory for it: left to the caller
      if (copy == Copy::Done) progress_.notify_all();
      continue;
    }
    Job job = std::move(worker.Queue.front());
    worker.Queue.pop_front();
    worker.InHand = true;
    worker.OnLent = job.Lent;
    lock.unlock();
    Process(worker, job);
    lock.lock();
    worker.QueuedBytes -= job.Cost();
    worker.InHand = false;
    worker.OnLent = nullptr;
    if (job.Copied) spare_.push_back(std::move(job.Copied));
    progress_.notify_all();
  }
}

void BackgroundHasher::Process(Worker& worker, Job& job) {
  FileHash& hash = worker.Files[job.File];
  switch (job.What) {
    case Job::Kind::Bytes:
      hash.Add(job.Bytes(), job.Used);
      break;
    case Job::Kind::Zeros:
      hash.AddZeros(job.Count);
      break;
    case Job::Kind::Unknown:
      hash.Unknown();
      break;
    case Job::Kind::Rewind:
      hash.Rewind(job.Count);
      break;
    case Job::Kind::End: {
      std::string digest = hash.Finish();
      worker.Files.erase(job.File);
      const std::lock_guard lock(mutex_);
      digests_[job.File] = std::move(digest);
      break;
    }
  }
}

}  // namespace recovery
