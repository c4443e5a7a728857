#pragma once
// A few threads that help the thread that asks with a job cut into pieces:
// Run calls job(0) .. job(pieces - 1), each once, and returns once all have
// returned. The caller takes pieces itself, one after the other, and each
// member that is free takes the next one not yet taken; so no piece ever
// waits for a member that is slow to wake or has no core to run on, and
// with none free the caller does it all, as one thread would. The members
// wait between jobs, so a crew is made once and given many small jobs (a
// chunk's read and survey). One caller at a time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace recovery {

class WorkerCrew {
 public:
  using Job = std::function<void(std::uint32_t piece)>;

  // `size` workers, the caller counted as one (0 is taken as 1). Where the
  // system will not start that many threads the crew is smaller: Size says.
  explicit WorkerCrew(unsigned size);
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;
  ~WorkerCrew();

  [[nodiscard]] unsigned Size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Once every piece has returned, rethrows what the lowest-numbered piece
  // that threw raised.
  void Run(std::uint32_t pieces, const Job& job);

  // From a thread outside the crew (the one waiting for the caller's
  // result): takes pieces of the job running now, if one is, until none is
  // left. Returns at once when no job runs.
  void Help();

 private:
  void Serve();
  // With the lock held: takes pieces of the open job, if one is, as a
  // member; false when none is open.
  bool JoinOpenJob(std::unique_lock<std::mutex>& lock);
  // Takes and runs pieces of the current job until none is left.
  void TakePieces();

  std::mutex mutex_;
  std::condition_variable work_;  // a new job, or the end
  std::condition_variable left_;  // the last member inside a job left it
  const Job* job_ = nullptr;
  std::uint32_t pieces_ = 0;
  std::atomic<std::uint32_t> nextPiece_{0};
  std::atomic<std::uint64_t> jobNumber_{0};
  bool open_ = false;                 // members may still join the job
  std::atomic<unsigned> inside_{0};   // members in the job; changed under the lock
  std::atomic<bool> quit_{false};
  std::vector<std::exception_ptr> errors_;  // one per piece; each written by its taker
  std::vector<std::thread> threads_;
};

}  // namespace recovery
