/*
 * Runs the scan on a worker thread that leaves its reports in a mailbox guarded by mutex_.
 * WakeWindow queues Report on the window's thread, which empties the mailbox and emits the
 * signals. A question blocks the worker on a future until Settle or AbandonQuestions sets the
 * value. running_ and snapshots_ belong to the window's thread and are used without the lock.
 */
#include "app/wizard/ScanThread.h"

#include <utility>

#include "app/wizard/ScanThreadObserver.h"

namespace app {

TScanThread::TScanThread(Answerer answerer, QObject* parent) : QObject(parent), answerer_(std::move(answerer)) {
  setObjectName("ScanThread");
}

// The waiting question must be answered before the join, or a worker blocked in Ask would never
// finish.
TScanThread::~TScanThread() {
  stopRequested_ = true;
  AbandonQuestions();
  Join();
}

void TScanThread::Start(Job job, const recovery::TScanState& state) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = {};
    postsPending_ = 0;
    posts_ = 0;
    reportOnItsWay_ = false;
    ended_ = false;
    result_ = {};
    question_.reset();
    questionsAbandoned_ = false;
  }
  stopRequested_ = false;
  snapshots_ = 0;
  running_ = true;
  // Assigning over a joinable std::thread terminates the program, so the previous run must have
  // been joined by Report first.
  thread_ = std::thread([this, job = std::move(job), state = recovery::TScanState(state)]() mutable {
    TScanThreadObserver observer(state, stopRequested_, *this);
    recovery::ScanResult result;
    // Stays the outcome if the job throws.
    result.Outcome = recovery::ScanOutcome::FatalError;
    try {
      result = job(state, observer);
    } catch (...) {
      // The scan catches what its loop raises; this is what lies outside it.
      state.Busy = false;
    }
    observer.Post();  // the end's values
    Finish(std::move(result), state);
  });
}

void TScanThread::Post(TScanSnapshot snapshot) {
  {
    const std::lock_guard lock(mutex_);
    pending_.Merge(std::move(snapshot));
    ++postsPending_;
    ++posts_;
  }
  changed_.notify_all();
  WakeWindow();
}

bool TScanThread::Ask(const TScanQuestion& question) {
  auto waiting = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = waiting->get_future();
  {
    const std::lock_guard lock(mutex_);
    if (questionsAbandoned_) return false;
    question_ = waiting;
  }
  // Queued after the snapshot the observer handed over first.
  QMetaObject::invokeMethod(
      this, [this, question, waiting] { Settle(waiting, answerer_(question)); }, Qt::QueuedConnection);
  // Waits with the mutex released, since Settle needs it to answer.
  return answer.get();
}

void TScanThread::Finish(recovery::ScanResult result, const recovery::TScanState& state) {
  {
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
    endState_ = state;
    ended_ = true;
  }
  changed_.notify_all();
  WakeWindow();
}

// Three posts before Report runs cause one queued call and one merged Snapshot.
void TScanThread::WakeWindow() {
  {
    const std::lock_guard lock(mutex_);
    if (reportOnItsWay_) return;
    reportOnItsWay_ = true;
  }
  QMetaObject::invokeMethod(this, &TScanThread::Report, Qt::QueuedConnection);
}

void TScanThread::Report() {
  TScanSnapshot snapshot;
  bool hasSnapshot = false;
  bool ended = false;
  {
    const std::lock_guard lock(mutex_);
    reportOnItsWay_ = false;
    hasSnapshot = postsPending_ > 0;
    snapshot = std::exchange(pending_, {});
    postsPending_ = 0;
    ended = ended_;
  }
  // A queued call can arrive after StopAndWait has already reported the end; it then does nothing.
  if (!running_) return;
  if (hasSnapshot) {
    ++snapshots_;
    emit Snapshot(snapshot);
  }
  if (!ended) return;
  // After the join the worker can no longer write result_ and endState_, so they are read below
  // without the lock.
  Join();
  running_ = false;
  emit Ended(result_, endState_);
}

void TScanThread::Settle(const std::shared_ptr<std::promise<bool>>& question, bool answer) {
  const std::lock_guard lock(mutex_);
  if (question_ != question) return;  // abandoned while the box was open
  question_.reset();
  question->set_value(answer);
}

void TScanThread::AbandonQuestions() {
  const std::lock_guard lock(mutex_);
  questionsAbandoned_ = true;
  if (!question_) return;
  question_->set_value(false);
  question_.reset();
}

void TScanThread::WaitUntilBegun() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return posts_ > 0 || ended_; });
  }
  Report();
}

void TScanThread::StopAndWait() {
  if (!running_) return;
  stopRequested_ = true;
  // Without this, the window would wait for the worker while the worker waits for the window's
  // answer.
  AbandonQuestions();
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
  }
  Report();
}

void TScanThread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace app
