#pragma once
// SHA-256 of many files at once, worked out on a thread of its own so the
// scan only hands the bytes over. The bytes are copied into a few fixed
// buffers (kBuffers of kBufferSize): a caller that runs ahead of the hashing
// waits for one to come free, so memory stays bounded. Each file's hash state
// is kept at every kSnapshotStep bytes, so a file cut back needs only the
// bytes from the last kept state to the cut.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recovery {

class BackgroundHasher {
 public:
  using FileId = std::uint64_t;
  static constexpr std::uint64_t kSnapshotStep = 1 << 20;
  static constexpr std::size_t kBufferSize = 1 << 20;
  static constexpr std::size_t kBuffers = 8;

  BackgroundHasher();
  // Drops what is still queued.
  ~BackgroundHasher();
  BackgroundHasher(const BackgroundHasher&) = delete;
  BackgroundHasher& operator=(const BackgroundHasher&) = delete;

  // A new, empty file.
  [[nodiscard]] FileId Begin();
  // Appends bytes (copied; `data` may be reused as soon as this returns).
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
  // The SHA-256 of an ended file in lower-case hex, once everything handed
  // over is hashed; empty when its content is not known.
  [[nodiscard]] std::string Sha256(FileId file);

 private:
  struct Job {
    enum class Kind { Bytes, Zeros, Unknown, CutBack, End } What = Kind::Bytes;
    FileId File = 0;
    std::vector<std::uint8_t> Buffer;  // Bytes and CutBack: the bytes, in its first Used
    std::size_t Used = 0;
    std::uint64_t Count = 0;  // Zeros: how many; CutBack: the whole steps kept
  };
  struct FileState;
  void Push(Job job);
  // Hands the bytes gathered for one file to the thread.
  void SendGathered();
  [[nodiscard]] std::vector<std::uint8_t> TakeBuffer(std::unique_lock<std::mutex>& lock);
  void Work();
  void Process(Job& job);

  // The caller's side: bytes gathered for one file until a buffer is full.
  Job gathered_;  // Buffer empty: nothing gathered
  FileId nextId_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;                       // guarded by mutex_
  std::vector<std::vector<std::uint8_t>> spare_;  // guarded by mutex_
  std::size_t buffersMade_ = 0;                 // guarded by mutex_
  bool busy_ = false;                           // guarded by mutex_: the thread is on a job
  bool stopping_ = false;                       // guarded by mutex_
  std::map<FileId, std::string> digests_;       // guarded by mutex_

  // The thread's side.
  std::map<FileId, std::unique_ptr<FileState>> files_;
  std::thread thread_;
};

}  // namespace recovery
