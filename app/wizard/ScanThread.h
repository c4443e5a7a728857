#pragma once
// Runs the wizard's scan on a thread of its own and brings what it reports to
// the window's thread: snapshots (at most about every 50 ms, queued, merged
// while the window is busy, so no log line is lost or reordered), the
// questions the scan asks, and its end. Stop is a request the scan reads at
// its next pump; it ends after the chunk it is in.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/wizard/ScanSnapshot.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanObserver.h"
#include "recovery/ScanRequest.h"

namespace app {

class TScanThread final : public QObject, private TScanChannel {
  Q_OBJECT
 public:
  // The scan as the thread runs it, with the thread's own copy of the state
  // and the observer that reports to the window.
  using Job = std::function<recovery::ScanResult(recovery::TScanState& state, recovery::ScanObserver& observer)>;
  // Asks a question on the window's thread and answers it.
  using Answerer = std::function<bool(const TScanQuestion& question)>;

  TScanThread(Answerer answerer, QObject* parent = nullptr);
  // Stops a scan still running and waits for it; a question it asks
  // meanwhile is answered No. Nothing is reported any more.
  ~TScanThread() override;

  // Starts `job` on the thread with a copy of `state`. Not while Running().
  void Start(Job job, const recovery::TScanState& state);
  // From Start until Ended has been reported.
  [[nodiscard]] bool Running() const { return running_; }
  void RequestStop() { stopRequested_ = true; }

  // Waits (without handling events) until the scan has handed over its first
  // snapshot or ended, and reports that now: the window is busy before
  // anything else can happen in it.
  void WaitUntilBegun();
  // Asks Stop and waits for the end, reported as usual; a question asked
  // meanwhile is answered No. For when the window cannot wait in its event
  // loop (the application is quitting).
  void StopAndWait();

  // Snapshots reported since Start.
  [[nodiscard]] int SnapshotCount() const { return snapshots_; }

 signals:
  void Snapshot(const app::TScanSnapshot& snapshot);
  // The scan's result and its state at the end.
  void Ended(const recovery::ScanResult& result, const recovery::TScanState& state);

 private:
  // The scan's thread.
  void Post(TScanSnapshot snapshot) override;
  bool Ask(const TScanQuestion& question) override;
  void Finish(recovery::ScanResult result, const recovery::TScanState& state);
  // Has the window's thread call Report, unless a call is on its way already.
  void WakeWindow();

  // The window's thread: reports what the mailbox holds.
  void Report();
  void Settle(const std::shared_ptr<std::promise<bool>>& question, bool answer);
  // Answers a waiting question No and every later one too.
  void AbandonQuestions();
  void Join();

  Answerer answerer_;
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
  bool running_ = false;
  int snapshots_ = 0;

  // The mailbox between the two threads.
  std::mutex mutex_;
  std::condition_variable changed_;
  TScanSnapshot pending_;
  int postsPending_ = 0;
  int posts_ = 0;  // since Start
  bool reportOnItsWay_ = false;
  bool ended_ = false;
  recovery::ScanResult result_;
  recovery::TScanState endState_;
  std::shared_ptr<std::promise<bool>> question_;  // the question waiting, if any
  bool questionsAbandoned_ = false;
};

}  // namespace app
