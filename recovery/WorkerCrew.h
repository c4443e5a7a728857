#pragma once
// A few threads that share one job with the thread that asks for it: Run
// calls job(0) on the caller and job(1) .. job(Size() - 1) on the crew's own
// threads, and returns once every one of them has returned. The threads wait
// between jobs, so a crew is made once and given many small jobs (a chunk's
// read and survey, piece by piece). One caller at a time.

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
  using Job = std::function<void(unsigned member)>;

  // `size` members, the caller counted as one (0 is taken as 1). Where the
  // system will not start that many threads the crew is smaller: Size says.
  explicit WorkerCrew(unsigned size);
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;
  ~WorkerCrew();

  [[nodiscard]] unsigned Size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Once every member has returned, rethrows what the lowest-numbered member
  // that threw raised.
  void Run(const Job& job);

 private:
  void Serve(unsigned member);
  // Waits until `ready` answers true: a moment of looking (jobs of a chunk
  // come a fraction of a millisecond apart, a sleeping thread takes longer
  // than that to wake), then asleep on `changed`.
  template <typename Ready>
  void WaitFor(std::condition_variable& changed, Ready ready);

  std::mutex mutex_;
  std::condition_variable work_;  // a new job, or the end
  std::condition_variable done_;  // the crew's last member of a job returned
  const Job* job_ = nullptr;
  std::atomic<std::uint64_t> jobNumber_{0};
  std::atomic<unsigned> running_{0};  // crew threads still in the current job
  std::atomic<bool> quit_{false};
  std::vector<std::exception_ptr> errors_;  // one per member; each writes its own
  std::vector<std::thread> threads_;        // members 1 .. Size() - 1
};

}  // namespace recovery
