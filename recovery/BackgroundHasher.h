#pragma once
// SHA-256 of many files at once, worked out on a few threads of their own so
// the scan only hands the bytes over. A file's bytes are hashed in order on
// the one thread it was given when it began (the least loaded then); other
// files go on beside it on the other threads.
//
// Bytes inside the range the caller lends (its scan buffer) are read where
// they lie, with no copy, until the caller reclaims the range: what is not
// hashed by then is copied into one of a few fixed buffers, mostly before,
// by a thread with nothing of its own to hash. Bytes from
// anywhere else are copied into those buffers at once. A caller that runs
// ahead of the hashing waits for a buffer to come free, so memory stays
// bounded (kBuffers of kBufferSize).
//
// Where no thread can be started, every call hashes its bytes on the
// caller's thread before it returns: slower, the same digests.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recovery/FileHash.h"

namespace recovery {

class BackgroundHasher {
 public:
  using FileId = std::uint64_t;
  // Starts a thread that runs `work`; throws when it cannot (as std::thread
  // does with std::system_error).
  using ThreadStart = std::function<std::thread(std::function<void()> work)>;
  static constexpr std::uint64_t kSnapshotStep = FileHash::kSnapshotStep;
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::size_t kBuffers = 64;
  // Lent bytes are handed over in pieces of at most this size, so reclaiming
  // waits for at most one piece a thread is on.
  static constexpr std::size_t kLentPiece = kBufferSize;

  // One thread for every core but the scan's, at most four: files long enough
  // to keep a thread busy come one after another, seldom more at once.
  [[nodiscard]] static std::size_t DefaultThreads();
  [[nodiscard]] static std::thread StartThread(std::function<void()> work);

  explicit BackgroundHasher(std::size_t threads = DefaultThreads(), const ThreadStart& start = StartThread);
  // Drops what is still queued.
  ~BackgroundHasher();
  BackgroundHasher(const BackgroundHasher&) = delete;
  BackgroundHasher& operator=(const BackgroundHasher&) = delete;

  // The threads that run; 0: every call hashes on the caller's thread.
  [[nodiscard]] std::size_t Threads() const { return workers_.size(); }
  // The buffers made so far, never more than kBuffers.
  [[nodiscard]] std::size_t BuffersMade();

  // The caller keeps these bytes as they are until it reclaims them: bytes
  // added from inside them are hashed in place. Several ranges may be lent
  // at once (a scan lends its last few chunks), taken back in the order lent
  // (what is queued of the first is copied by an idle thread meanwhile).
  void Lend(const std::uint8_t* data, std::size_t size);
  // Once this returns, no thread reads the range lent from `data` any more:
  // the caller may change it.
  void Reclaim(const std::uint8_t* data) noexcept;
  // The same for every range lent.
  void Reclaim() noexcept;

  // A new, empty file.
  [[nodiscard]] FileId Begin();
  // Appends bytes: read in place when inside the lent range, copied
  // otherwise (`data` may then be reused as soon as this returns).
  void Add(FileId file, const std::uint8_t* data, std::size_t size);
  void AddZeros(FileId file, std::uint64_t size);
  // What the file holds is no longer known: it gets no hash.
  void Unknown(FileId file);
  // Back to the state after `keptSteps` whole steps, then `rest` appended:
  // the file as it is once cut to keptSteps * kSnapshotStep + size bytes.
  // `size` is below kSnapshotStep.
  void CutBack(FileId file, std::uint64_t keptSteps, const std::uint8_t* rest, std::size_t size);
  // The file is complete.
  void End(FileId file);
  // The SHA-256 of an ended file in lower-case hex, once all its bytes are
  // hashed (waits for that); empty when its content is not known or it has
  // not ended.
  [[nodiscard]] std::string Sha256(FileId file);

 private:
  // kBufferSize bytes, left as they come (every byte used is written first).
  using Buffer = std::unique_ptr<std::uint8_t[]>;
  struct Job {
    enum class Kind { Bytes, Zeros, Unknown, Rewind, End } What = Kind::Bytes;
    FileId File = 0;
    Buffer Copied;                     // copied bytes, in its first Used
    const std::uint8_t* Lent = nullptr;  // or lent bytes, Used of them
    std::size_t Used = 0;
    std::uint64_t Count = 0;  // Zeros: how many; Rewind: the whole steps kept
    bool Moving = false;      // being copied out of the lent range: not to be taken yet
    bool Due = false;         // lent from the range lent first: taken back next
    [[nodiscard]] const std::uint8_t* Bytes() const { return Lent != nullptr ? Lent : Copied.get(); }
    [[nodiscard]] std::uint64_t Cost() const { return What == Kind::Zeros ? Count : Used; }
  };
  // One hashing thread with its queue and the files it was given.
  struct Worker {
    std::condition_variable Wake;
    std::deque<Job> Queue;          // guarded by mutex_
    std::uint64_t QueuedBytes = 0;  // guarded by mutex_: in its queue and in hand
    bool InHand = false;            // guarded by mutex_: on a job of its own
    const std::uint8_t* OnLent = nullptr;  // guarded by mutex_: the lent bytes its job in hand reads
    bool Sleeping = false;          // guarded by mutex_: waiting to be woken
    std::map<FileId, FileHash> Files;  // its thread's own
    std::thread Thread;
  };

  // Hands the job to its file's thread, or does it now where there is none.
  void Dispatch(Job job);
  // Hands the bytes gathered for one file over.
  void SendGathered();
  // A free buffer; without `wait`, an empty one when none is free now.
  [[nodiscard]] Buffer TakeBuffer(std::unique_lock<std::mutex>& lock, bool wait = true);
  // Addresses from First up to Last.
  struct Range {
    std::uintptr_t First = 0;
    std::uintptr_t Last = 0;
    [[nodiscard]] bool Holds(const std::uint8_t* data) const {
      const auto at = reinterpret_cast<std::uintptr_t>(data);
      return data != nullptr && at >= First && at < Last;
    }
  };
  static constexpr Range kEverywhere{0, UINTPTR_MAX};
  // A queued job that reads lent bytes in `range` and is not being copied,
  // with its thread; with `onlyBehind`, only one its thread will not reach
  // soon (due, and behind another job). None: both null.
  [[nodiscard]] std::pair<Worker*, Job*> LentJob(Range range, bool onlyBehind);
  enum class Copy { Done, NoneLeft, NoBuffer };
  // Copies one such job's bytes into a buffer, so the lent bytes are no
  // longer read for it.
  Copy CopyOneLentJob(std::unique_lock<std::mutex>& lock, Range range, bool onlyBehind, bool wait);
  // Copies or waits for every job that reads lent bytes in `range`.
  void Release(Range range) noexcept;
  void Work(Worker& worker);
  void Process(Worker& worker, Job& job);

  // The caller's side.
  Job gathered_;  // Buffer empty: nothing gathered
  FileId nextId_ = 0;
  std::map<FileId, Worker*> placed_;  // open files: the thread each was given
  std::set<FileId> ended_;
  std::vector<Range> lent_;
  Worker here_;  // the files hashed on the caller's thread, when no thread runs

  std::mutex mutex_;
  std::condition_variable progress_;             // a job was done
  std::vector<Buffer> spare_;                     // guarded by mutex_
  std::size_t buffersMade_ = 0;                   // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  bool copyingFailed_ = false;                    // guarded by mutex_: no buffer could be made for a copy
  std::map<FileId, std::string> digests_;         // guarded by mutex_
  std::vector<std::unique_ptr<Worker>> workers_;  // last: started once everything above exists
};

}  // namespace recovery
