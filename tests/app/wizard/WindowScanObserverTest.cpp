// The window's scan observer redraws the Progress page at most about every
// 50 ms, and at once at the scan's start, after failed reads and at the end.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "app/wizard/FindFileAnimation.h"
#include "app/wizard/WindowScanObserver.h"

namespace {

// Fixture with the same set of controls, driven here through the observer's calls instead of
// snapshots. The observer is declared last, so it is destroyed before the page that owns the
// controls.
class WindowScanObserverTest : public ::testing::Test {
 protected:
  WindowScanObserverTest() {
    controls_.owner = &page_;
    controls_.totalSectors = new QLabel("0", &page_);
    controls_.readErrors = new QLabel("0", &page_);
    controls_.currentSector = new QLabel("1", &page_);
    controls_.filesFound = new QLabel("0", &page_);
    controls_.bar = new QProgressBar(&page_);
    controls_.log = new QPlainTextEdit(&page_);
    controls_.status = new QLabel("Idle", &page_);
    controls_.animation = new app::TFindFileAnimation(&page_);
    controls_.start = new QPushButton(&page_);
    controls_.stop = new QPushButton(&page_);
    observer_ = std::make_unique<app::TWindowScanObserver>(controls_, [this] { ++checks_; });
  }

  QWidget page_;
  app::TProgressControls controls_;
  int checks_ = 0;
  std::unique_ptr<app::TWindowScanObserver> observer_;
};

TEST_F(WindowScanObserverTest, RedrawsOnceForAFastRunOfSectors) {
  observer_->ShowTotalSectors(100000);
  observer_->ShowBusy();
  observer_->PumpEvents();  // the start's pump always goes through
  EXPECT_EQ(observer_->RedrawCount(), 1);
  EXPECT_EQ(controls_.totalSectors->text(), "100000");
  EXPECT_EQ(controls_.currentSector->text(), "1");  // no sector reported yet
  // The values are chosen so that the last round is easy to recognise: sector 99999 gives 99
  // percent and 9999 files.
  for (std::uint32_t sector = 0; sector < 100000; ++sector) {
    observer_->ShowCurrentSector(sector);
    observer_->PumpEvents();
    observer_->ShowPercent(static_cast<int>(sector / 1000));
    observer_->ShowFilesFound(static_cast<std::int32_t>(sector / 10));
  }
  EXPECT_LE(observer_->RedrawCount(), 3);  // 100000 sectors take far less than 50 ms
  // The last values reported may still be waiting for a redraw. Without this call the labels could
  // show an older sector.
  observer_->Redraw();
  EXPECT_EQ(controls_.currentSector->text(), "99999");
  EXPECT_EQ(controls_.filesFound->text(), "9999");
  EXPECT_EQ(controls_.bar->value(), 99);
}

TEST_F(WindowScanObserverTest, RedrawsAgainOnceTheIntervalHasPassed) {
  observer_->ShowBusy();
  observer_->PumpEvents();
  // Longer than the 50 ms interval, so from here on only the pump count can hold a redraw back.
  QThread::msleep(60);
  // The start's pump is not one of the 256: after it, 255 pumps leave the count at 1 although the
  // time is up, and the next one looks at the clock and redraws.
  for (int i = 0; i < 255; ++i) observer_->PumpEvents();
  EXPECT_EQ(observer_->RedrawCount(), 1);  // the clock is read every 256 pumps
  observer_->PumpEvents();
  EXPECT_EQ(observer_->RedrawCount(), 2);
}

TEST_F(WindowScanObserverTest, AFailedReadLooksAtTheClockAtTheNextPump) {
  observer_->ShowBusy();
  observer_->PumpEvents();
  QThread::msleep(60);
  // Reporting read errors skips the wait for the 256th pump, so a single pump is enough. The
  // interval still has to have passed, which the sleep above makes sure of.
  observer_->ShowReadErrors(3);
  observer_->PumpEvents();
  EXPECT_EQ(observer_->RedrawCount(), 2);
  EXPECT_EQ(controls_.readErrors->text(), "3");
}

// Logging alone must not touch the control. Both lines are held back until the redraw, which
// appends them after the text already there.
TEST_F(WindowScanObserverTest, LogLinesWaitForTheRedrawAndKeepTheirOrder) {
  controls_.log->appendPlainText("earlier scan");
  observer_->LogLine("one");
  observer_->LogLine("two");
  EXPECT_EQ(controls_.log->toPlainText(), "earlier scan");
  observer_->Redraw();
  EXPECT_EQ(controls_.log->toPlainText(), "earlier scan\none\ntwo");
}

// Neither Redraw nor PumpEvents is called in this test, so each start and end call has to update
// the controls by itself.
TEST_F(WindowScanObserverTest, StartAndEndSwitchTheButtonsStatusAndAnimationAtOnce) {
  observer_->ShowRunning();
  EXPECT_FALSE(controls_.start->isEnabled());
  EXPECT_TRUE(controls_.stop->isEnabled());
  observer_->ShowBusy();
  EXPECT_EQ(controls_.status->text(), "Busy");
  EXPECT_TRUE(controls_.animation->Active());
  observer_->CheckState();
  EXPECT_EQ(checks_, 1);
  observer_->LogLine("Recovery finished.");
  // Going idle also brings out the lines still held back, so the closing line is in the log
  // without a further redraw.
  observer_->ShowIdle();
  EXPECT_EQ(controls_.status->text(), "Idle");
  EXPECT_FALSE(controls_.animation->Active());
  EXPECT_TRUE(controls_.animation->isHidden());
  EXPECT_TRUE(controls_.start->isEnabled());
  EXPECT_FALSE(controls_.stop->isEnabled());
  EXPECT_EQ(controls_.log->toPlainText(), "Recovery finished.");
}

}  // namespace
