#include "recovery/BackgroundHasher.h"

#include <algorithm>
#include <cstring>

namespace recovery {

std::size_t BackgroundHasher::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

std::thread BackgroundHasher::StartThread(std::function<void()> work) { return std::thread(std::move(work)); }

BackgroundHasher::BackgroundHasher(std::size_t threads, const ThreadStart& start) {
  workers_.reserve(threads);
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

std::vector<std::uint8_t> BackgroundHasher::TakeBuffer(std::unique_lock<std::mutex>& lock) {
  if (spare_.empty() && buffersMade_ < kBuffers) {
    ++buffersMade_;
    lock.unlock();
    std::vector<std::uint8_t> buffer;
    try {
      buffer.resize(kBufferSize);
    } catch (...) {
      lock.lock();
      --buffersMade_;
      throw;
    }
    lock.lock();
    return buffer;
  }
  progress_.wait(lock, [this] { return !spare_.empty(); });
  std::vector<std::uint8_t> buffer = std::move(spare_.back());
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
  {
    const std::lock_guard lock(mutex_);
    worker.QueuedBytes += job.Cost();
    worker.Queue.push_back(std::move(job));
  }
  worker.Wake.notify_one();
}

void BackgroundHasher::SendGathered() {
  if (gathered_.Used == 0) return;
  Job job = std::move(gathered_);
  gathered_ = Job{};
  Dispatch(std::move(job));
}

void BackgroundHasher::Lend(const std::uint8_t* data, std::size_t size) {
  lentBegin_ = data;
  lentEnd_ = data + size;
}

void BackgroundHasher::Add(FileId file, const std::uint8_t* data, std::size_t size) {
  // Compared as addresses: the bytes may lie in any array.
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const bool lent = lentBegin_ != nullptr && at >= reinterpret_cast<std::uintptr_t>(lentBegin_) &&
                    at + size <= reinterpret_cast<std::uintptr_t>(lentEnd_);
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
    if (gathered_.Buffer.empty()) {
      std::unique_lock lock(mutex_);
      gathered_.Buffer = TakeBuffer(lock);
    }
    gathered_.File = file;
    const std::size_t piece = std::min(size, kBufferSize - gathered_.Used);
    std::memcpy(gathered_.Buffer.data() + gathered_.Used, data, piece);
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
  progress_.wait(lock, [&] { return digests_.count(file) != 0; });
  return digests_[file];
}

bool BackgroundHasher::CopyLentJobs(std::unique_lock<std::mutex>& lock) {
  auto firstLent = [this]() -> std::pair<Worker*, Job*> {
    for (const auto& worker : workers_) {
      for (Job& job : worker->Queue) {
        if (job.Lent != nullptr) return {worker.get(), &job};
      }
    }
    return {nullptr, nullptr};
  };
  for (;;) {
    if (firstLent().second == nullptr) return true;
    std::vector<std::uint8_t> buffer;
    try {
      buffer = TakeBuffer(lock);  // the threads go on meanwhile: the job may be done by then
    } catch (...) {
      return false;
    }
    const auto [worker, job] = firstLent();
    if (job == nullptr) {
      spare_.push_back(std::move(buffer));
      return true;
    }
    // Only the front job is taken, and only this thread adds jobs: the job
    // stays where it is while it is copied.
    job->Moving = true;
    lock.unlock();
    std::memcpy(buffer.data(), job->Lent, job->Used);
    lock.lock();
    job->Buffer = std::move(buffer);
    job->Lent = nullptr;
    job->Moving = false;
    worker->Wake.notify_one();
  }
}

void BackgroundHasher::Reclaim() noexcept {
  if (!workers_.empty() && lentBegin_ != nullptr) {
    std::unique_lock lock(mutex_);
    // Without a buffer to copy into, the lent bytes are waited for instead.
    const bool copied = CopyLentJobs(lock);
    progress_.wait(lock, [&] {
      return std::none_of(workers_.begin(), workers_.end(), [&](const auto& worker) {
        return worker->OnLent || (!copied && std::any_of(worker->Queue.begin(), worker->Queue.end(),
                                                          [](const Job& job) { return job.Lent != nullptr; }));
      });
    });
  }
  lentBegin_ = nullptr;
  lentEnd_ = nullptr;
}

void BackgroundHasher::Work(Worker& worker) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      worker.Wake.wait(lock, [&] { return stopping_ || (!worker.Queue.empty() && !worker.Queue.front().Moving); });
      if (stopping_) return;
      job = std::move(worker.Queue.front());
      worker.Queue.pop_front();
      worker.OnLent = job.Lent != nullptr;
    }
    Process(worker, job);
    {
      const std::lock_guard lock(mutex_);
      worker.QueuedBytes -= job.Cost();
      worker.OnLent = false;
      if (!job.Buffer.empty()) spare_.push_back(std::move(job.Buffer));
    }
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
