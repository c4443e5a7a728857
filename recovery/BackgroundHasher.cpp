/*
 * Hashes several files on one worker thread, fed through a queue of jobs. The caller's side
 * gathers bytes into a buffer and queues it when it is full, when another file's bytes come, or
 * before any other kind of job, so the jobs of a file run in the order of the calls. The worker
 * keeps a FileState per file and turns it into a digest at the End job. The mutex covers the
 * queue, the spare buffers, the flags and the digests, while the gathered job and the FileStates
 * each belong to one side and need no lock.
 */
#include "recovery/BackgroundHasher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace recovery {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Null on failure; FileState then starts with Known false, and the file ends without a digest.
Context NewContext() {
  Context context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  return context;
}

Context CopyOf(const EVP_MD_CTX* from) {
  Context context(EVP_MD_CTX_new());
  if (!context || EVP_MD_CTX_copy_ex(context.get(), from) != 1) return {};
  return context;
}

// Finishes the context, so no more bytes can be hashed with it afterwards. Empty on failure.
std::string HexDigest(EVP_MD_CTX* context) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 gives "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace

// One file on the thread's side: the running hash, the bytes hashed, and the
// state at every kSnapshotStep bytes (Snapshots[k] after k + 1 steps).
struct BackgroundHasher::FileState {
  Context Running = NewContext();
  std::uint64_t Size = 0;
  std::vector<Context> Snapshots;
  // Must stay declared after Running, since members are initialised in that order.
  bool Known = Running != nullptr;  // false once the content is no longer what was hashed

  // Cuts the input at step boundaries so that each snapshot falls exactly on one. With Size at
  // 1,048,000 and 1,000 bytes given, the first piece is 576 bytes, a snapshot is kept at
  // 1,048,576, and the other 424 follow.
  void Hash(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && Known) {
      // Up to the next step, where the state is kept.
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSnapshotStep - Size % kSnapshotStep));
      if (EVP_DigestUpdate(Running.get(), data, piece) != 1) Known = false;
      Size += piece;
      data += piece;
      size -= piece;
      if (Size % kSnapshotStep == 0) {
        Snapshots.push_back(CopyOf(Running.get()));
        if (!Snapshots.back()) Known = false;
      }
    }
  }

  void HashZeros(std::uint64_t size) {
    static const std::array<std::uint8_t, 64 * 1024> kZeros{};
    while (size > 0 && Known) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, kZeros.size()));
      // Goes through Hash so that runs of zeros leave snapshots too; CutBack counts on one for
      // each whole step.
      Hash(kZeros.data(), piece);
      size -= piece;
    }
  }

  void CutBack(std::uint64_t keptSteps, const std::uint8_t* rest, std::size_t size) {
    // Checked before the resize, which would otherwise grow the list with null contexts.
    if (!Known || keptSteps > Snapshots.size()) {
      Known = false;
      return;
    }
    Snapshots.resize(keptSteps);
    // Copied, not moved: the snapshot stays in the list for a later cut to the same step. With
    // keptSteps 2 the state comes from Snapshots[1] and Size becomes 2,097,152.
    Running = keptSteps == 0 ? NewContext() : CopyOf(Snapshots.back().get());
    Known = Running != nullptr;
    Size = keptSteps * kSnapshotStep;
    Hash(rest, size);
  }
};

// The thread is the last member declared, so everything Work uses is built before it starts.
BackgroundHasher::BackgroundHasher() : thread_([this] { Work(); }) {}

BackgroundHasher::~BackgroundHasher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Work tests stopping_ before it takes a job, so this waits for the job in hand at most.
  thread_.join();
}

BackgroundHasher::FileId BackgroundHasher::Begin() { return nextId_++; }

// Expects the lock held and returns with it held. Buffers are made on demand up to kBuffers; after
// that the caller waits until the worker gives one back.
std::vector<std::uint8_t> BackgroundHasher::TakeBuffer(std::unique_lock<std::mutex>& lock) {
  if (spare_.empty() && buffersMade_ < kBuffers) {
    // Counted before the lock is let go for the allocation, so the limit holds meanwhile.
    ++buffersMade_;
    lock.unlock();
    std::vector<std::uint8_t> buffer(kBufferSize);
    lock.lock();
    return buffer;
  }
  changed_.wait(lock, [this] { return !spare_.empty(); });
  std::vector<std::uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void BackgroundHasher::Push(Job job) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void BackgroundHasher::SendGathered() {
  if (gathered_.Used == 0) return;
  Push(std::move(gathered_));
  // Moving leaves the plain numbers as they were; without this reset Used would still claim bytes
  // for a buffer that is gone.
  gathered_ = Job{};
}

void BackgroundHasher::Add(FileId file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // A full buffer goes out only at the next call. Two Adds of 600,000 bytes put 448,576 of the
    // second into the first buffer, send it, and start another with 151,424.
    if (gathered_.Used > 0 && (gathered_.File != file || gathered_.Used == kBufferSize)) SendGathered();
    if (gathered_.Buffer.empty()) {
      std::unique_lock lock(mutex_);
      gathered_.Buffer = TakeBuffer(lock);
    }
    gathered_.What = Job::Kind::Bytes;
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
  Push(std::move(job));
}

void BackgroundHasher::Unknown(FileId file) {
  SendGathered();
  Job job;
  job.What = Job::Kind::Unknown;
  job.File = file;
  Push(std::move(job));
}

void BackgroundHasher::CutBack(FileId file, std::uint64_t keptSteps, const std::uint8_t* rest, std::size_t size) {
  // Besides keeping the order, this gives up the gathered buffer, so the caller holds none while
  // it waits for one below.
  SendGathered();
  Job job;
  job.What = Job::Kind::CutBack;
  job.File = file;
  job.Count = keptSteps;
  if (size > kBufferSize) {
    job.What = Job::Kind::Unknown;  // not a cut to the last kept state: a caller's fault
  } else {
    std::unique_lock lock(mutex_);
    job.Buffer = TakeBuffer(lock);
    lock.unlock();
    std::memcpy(job.Buffer.data(), rest, size);
    job.Used = size;
  }
  Push(std::move(job));
}

void BackgroundHasher::End(FileId file) {
  SendGathered();
  Job job;
  job.What = Job::Kind::End;
  job.File = file;
  Push(std::move(job));
}

std::string BackgroundHasher::Sha256(FileId file) {
  SendGathered();
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, as the last job may still be running. This waits for the jobs of
  // all files, not just this one.
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
  const auto found = digests_.find(file);
  return found == digests_.end() ? std::string() : found->second;
}

void BackgroundHasher::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    // Runs without the lock, so the caller can go on queueing while a buffer is hashed.
    Process(job);
    {
      const std::lock_guard lock(mutex_);
      // Only jobs that carried bytes have a buffer to give back; its size stays kBufferSize
      // however much was used.
      if (!job.Buffer.empty()) spare_.push_back(std::move(job.Buffer));
      busy_ = false;
    }
    changed_.notify_all();
  }
}

void BackgroundHasher::Process(Job& job) {
  std::unique_ptr<FileState>& state = files_[job.File];
  // The first job of a file makes its state, so a file that only gets End has the digest of no
  // bytes.
  if (!state) state = std::make_unique<FileState>();
  switch (job.What) {
    case Job::Kind::Bytes:
      state->Hash(job.Buffer.data(), job.Used);
      break;
    case Job::Kind::Zeros:
      state->HashZeros(job.Count);
      break;
    case Job::Kind::Unknown:
      state->Known = false;
      break;
    case Job::Kind::CutBack:
      state->CutBack(job.Count, job.Buffer.data(), job.Used);
      break;
    case Job::Kind::End: {
      // Worked out before the erase, which destroys what `state` refers to.
      std::string digest = state->Known ? HexDigest(state->Running.get()) : std::string();
      files_.erase(job.File);
      const std::lock_guard lock(mutex_);
      digests_[job.File] = std::move(digest);
      break;
    }
  }
}

}  // namespace recovery
