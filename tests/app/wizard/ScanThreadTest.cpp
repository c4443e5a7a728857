// The scan thread: the job runs off the window's thread; snapshots reach the
// window throttled, queued and merged, with every log line in its order;
// Stop is a request the scan reads at its next pump; questions are asked on
// the window's thread and answered back; a thread that goes away with a
// question open answers it No and ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "app/wizard/ScanThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lets the window's thread run until the thread reports its end.
void WaitForEnd(app::TScanThread& thread) {
  // A loop entered after Ended has gone out would have nothing left to quit it.
  if (!thread.Running()) return;
  QEventLoop loop;
  // Slots run in the order they were connected. The fixture connected its own Ended slot earlier,
  // so outcome_ and endState_ are filled in before the loop quits and the test reads them.
  QObject::connect(&thread, &app::TScanThread::Ended, &loop, &QEventLoop::quit);
  loop.exec();
}

// Fixture that gathers whatever the thread hands over: lines and steps accumulate over all
// snapshots, while the last sector and the end state keep the latest value. Tests start a job,
// wait for the end and then compare the totals, so they don't depend on how the reports were split
// into snapshots.
class ScanThreadTest : public ::testing::Test {
 protected:
  ScanThreadTest() {
    QObject::connect(&thread_, &app::TScanThread::Snapshot, [this](const app::TScanSnapshot& snapshot) {
      // A lambda connected without a context object runs on the thread that emits the signal, so
      // this check proves that snapshots are emitted on the window's thread.
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      lines_.insert(lines_.end(), snapshot.Lines.begin(), snapshot.Lines.end());
      steps_.insert(steps_.end(), snapshot.Steps.begin(), snapshot.Steps.end());
      // A snapshot without a sector leaves the last one standing.
      if (snapshot.CurrentSector) lastSector_ = *snapshot.CurrentSector;
    });
    QObject::connect(&thread_, &app::TScanThread::Ended,
                     [this](const recovery::ScanResult& result, const recovery::TScanState& state) {
                       outcome_ = result.Outcome;
                       endState_ = state;
                     });
  }

  std::vector<app::TScanQuestion> asked_;
  std::vector<bool> answers_;
  // Plays the user. Each question takes the front entry of answers_, and once the list is empty
  // the answer is Yes. With {false, true}, three questions are answered No, Yes, Yes.
  app::TScanThread thread_{[this](const app::TScanQuestion& question) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    asked_.push_back(question);
    const bool answer = answers_.empty() ? true : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
    return answer;
  }};
  std::vector<std::string> lines_;
  std::vector<app::TPageStep> steps_;
  std::uint64_t lastSector_ = 0;
  // Empty until Ended arrives, so a test whose scan never reports its end fails instead of
  // matching a default outcome.
  std::optional<recovery::ScanOutcome> outcome_;
  recovery::TScanState endState_;
};

// A scan of `sectors` sectors as RecoveryScan reports one: the start, a pump
// per sector, a line every `linesEvery` sectors, the end.
recovery::ScanResult ReportScan(recovery::TScanState& state, recovery::ScanObserver& observer, std::uint64_t sectors,
                                std::uint64_t linesEvery) {
  // The order of these calls is what the tests compare: the steps come out as Running, CheckState,
  // Busy and, at the end, Idle.
  observer.ShowRunning();
  observer.ShowTotalSectors(sectors);
  state.Busy = true;
  observer.CheckState();
  observer.ShowBusy();
  observer.PumpEvents();
  std::uint64_t sector = 0;
  // The request is looked at before each sector. One that arrives during a pump still lets that
  // sector log its line, and the loop ends at the next test.
  for (; sector < sectors && !state.CancelRequested; ++sector) {
    observer.ShowCurrentSector(sector);
    observer.PumpEvents();
    if (sector % linesEvery == 0) observer.LogLine("line " + std::to_string(sector));
  }
  // The closing line and the outcome both follow the request, not the sector count, so a scan
  // stopped on its very last sector still counts as cancelled.
  observer.LogLine(state.CancelRequested ? "Recovery cancelled." : "Recovery finished.");
  observer.ShowIdle();
  observer.ShowCurrentSector(0);
  state.Busy = false;
  state.ScanDone = true;
  recovery::ScanResult result;
  result.Outcome = state.CancelRequested ? recovery::ScanOutcome::Cancelled : recovery::ScanOutcome::Finished;
  return result;
}

TEST_F(ScanThreadTest, SnapshotsAreThrottledAndKeepEveryLineInOrder) {
  constexpr std::uint64_t kSectors = 2'000'000;
  constexpr std::uint64_t kLinesEvery = 1000;
  std::thread::id jobThread;
  const Clock::time_point began = Clock::now();
  // The job uses locals of this test by reference from another thread, so the test must not leave
  // its scope, nor read jobThread, before WaitForEnd returns.
  thread_.Start(
      [&](recovery::TScanState& state, recovery::ScanObserver& observer) {
        jobThread = std::this_thread::get_id();
        return ReportScan(state, observer, kSectors, kLinesEvery);
      },
      {});
  thread_.WaitUntilBegun();
  WaitForEnd(thread_);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();

  EXPECT_NE(jobThread, std::this_thread::get_id());
  std::vector<std::string> expected;
  // Sectors 0, 1000 and so on up to 1999000 give 2000 lines, followed by the closing one.
  // Comparing whole lists catches a lost, doubled or misplaced line.
  for (std::uint64_t sector = 0; sector < kSectors; sector += kLinesEvery) {
    expected.push_back("line " + std::to_string(sector));
  }
  expected.push_back("Recovery finished.");
  EXPECT_EQ(lines_, expected);
  EXPECT_EQ(steps_, (std::vector<app::TPageStep>{app::TPageStep::Running, app::TPageStep::CheckState,
                                                 app::TPageStep::Busy, app::TPageStep::Idle}));
  EXPECT_EQ(lastSector_, 0u);  // the end's value came last
  // The start, one about every 50 ms, the end: never one per sector.
  EXPECT_GE(thread_.SnapshotCount(), 1);
  // The limit grows with the time taken, so a slow machine does not fail the test: a run of 400 ms
  // may send 3 + 8 = 11 snapshots for two million sectors.
  EXPECT_LE(thread_.SnapshotCount(), 3 + elapsed / 50) << elapsed << " ms";
  EXPECT_EQ(outcome_, recovery::ScanOutcome::Finished);
  EXPECT_TRUE(endState_.ScanDone);
  EXPECT_FALSE(thread_.Running());
}

TEST_F(ScanThreadTest, StopIsARequestTheScanSeesAtItsNextPump) {
  std::atomic<bool> pumping{false};
  // Set on the job's thread and read on this one, hence atomic.
  thread_.Start(
      [&](recovery::TScanState& state, recovery::ScanObserver& observer) {
        pumping = true;
        // Sectors without end, until the request arrives.
        return ReportScan(state, observer, std::numeric_limits<std::uint64_t>::max(), 1u << 30);
      },
      {});
  thread_.WaitUntilBegun();
  EXPECT_TRUE(thread_.Running());
  // With the largest possible sector count the scan cannot finish by itself in any useful time, so
  // the test gets past WaitForEnd only if this request reaches the loop.
  thread_.RequestStop();
  WaitForEnd(thread_);
  EXPECT_TRUE(pumping);
  EXPECT_EQ(outcome_, recovery::ScanOutcome::Cancelled);
  EXPECT_TRUE(endState_.CancelRequested);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back(), "Recovery cancelled.");
}

TEST_F(ScanThreadTest, QuestionsAreAskedOnTheWindowsThreadAfterTheLinesBeforeThem) {
  // Covers the two overwrite questions; the same-drive warning finds the list empty and gets the
  // default Yes.
  answers_ = {false, true};
  std::vector<bool> answered;
  std::size_t linesShownAtQuestion = 0;
  thread_.Start(
      [&](recovery::TScanState&, recovery::ScanObserver& observer) {
        observer.LogLine("Recovering file: archive1.zip...");
        // Each call holds the job until the window's thread has answered, so the answers are
        // stored in the order of the questions. WarnSameDrive gives nothing to store, which is why
        // three questions leave two answers.
        answered.push_back(observer.ConfirmOverwrite("File x already exists."));
        answered.push_back(observer.ConfirmOverwrite("File y already exists."));
        observer.WarnSameDrive("Destination folder is on the same drive as source.");
        return recovery::ScanResult{};
      },
      {});
  // Connected after the fixture's slot, so lines_ already includes the snapshot's lines when they
  // are counted. This thread has not run its event loop since Start, so no queued snapshot has
  // gone by unseen.
  QObject::connect(&thread_, &app::TScanThread::Snapshot, [&] { linesShownAtQuestion = lines_.size(); });
  thread_.WaitUntilBegun();
  WaitForEnd(thread_);
  ASSERT_EQ(asked_.size(), 3u);
  EXPECT_EQ(asked_[0].What, app::TScanQuestion::Kind::Overwrite);
  EXPECT_EQ(asked_[0].Text, "File x already exists.");
  EXPECT_EQ(asked_[2].What, app::TScanQuestion::Kind::SameDrive);
  EXPECT_EQ(answered, (std::vector<bool>{false, true}));
  EXPECT_EQ(linesShownAtQuestion, 1u);
}

TEST_F(ScanThreadTest, AThreadThatGoesAwayAnswersAnOpenQuestionNoAndEnds) {
  // Starts at -1 to tell "never answered" from No (0) and Yes (1). It stands outside the block
  // because the job writes to it while the thread object is being destroyed.
  std::atomic<int> answer{-1};
  {
    // The callback would say Yes, so a 0 can only come from the thread object going away.
    app::TScanThread doomed([](const app::TScanQuestion&) { return true; });
    doomed.Start(
        [&](recovery::TScanState&, recovery::ScanObserver& observer) {
          answer = observer.ConfirmOverwrite("File x already exists.") ? 1 : 0;
          return recovery::ScanResult{};
        },
        {});
    // The question is queued for the window's thread, which never gets to it.
  }
  EXPECT_EQ(answer, 0);
}

TEST_F(ScanThreadTest, StopAndWaitEndsTheScanWithoutTheEventLoop) {
  thread_.Start(
      [&](recovery::TScanState& state, recovery::ScanObserver& observer) {
        return ReportScan(state, observer, std::numeric_limits<std::uint64_t>::max(), 1u << 30);
      },
      {});
  thread_.WaitUntilBegun();
  // No event loop runs in this test, so the last lines and the outcome checked below must have
  // been delivered by the time this call returns.
  thread_.StopAndWait();
  EXPECT_FALSE(thread_.Running());
  EXPECT_EQ(outcome_, recovery::ScanOutcome::Cancelled);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back(), "Recovery cancelled.");
}

TEST_F(ScanThreadTest, AJobThatThrowsEndsAsAFatalError) {
  // An int is thrown because a handler for std::exception alone would miss it, and an exception
  // that leaves a thread's function ends the whole program. The return type is spelled out since a
  // body that only throws would be deduced as void.
  thread_.Start([](recovery::TScanState&, recovery::ScanObserver&) -> recovery::ScanResult { throw 1; }, {});
  thread_.WaitUntilBegun();
  WaitForEnd(thread_);
  EXPECT_EQ(outcome_, recovery::ScanOutcome::FatalError);
  EXPECT_FALSE(thread_.Running());
}

}  // namespace
