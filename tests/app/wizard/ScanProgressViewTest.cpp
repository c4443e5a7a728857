// The Progress page paints what the scan thread hands over: log lines after
// the earlier ones and in their order, the page's steps, the counters the
// scan has reported (a control it has not reported keeps its text), and the
// scan's questions asked in boxes on the window's thread.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/ModalAnswer.h"
#include "app/wizard/FindFileAnimation.h"
#include "app/wizard/ScanProgressView.h"

namespace {

using app::TPageStep;

// Fixture that builds the progress controls on a bare page, with start texts the tests can tell
// from reported ones: the current sector begins at "1", so a reported 0 shows as a change. The
// controls are children of page_, which deletes them. view_ is declared last and so destroyed
// first, while the controls it was given still exist.
class ScanProgressViewTest : public ::testing::Test {
 protected:
  ScanProgressViewTest() {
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
    // The view is handed controls_ here, so each pointer has to be filled in before this line. The
    // callback stands in for the window's own state check and records what the status label read
    // at that moment.
    view_ = std::make_unique<app::TScanProgressView>(controls_, [this] {
      // The page's steps before this one are painted already.
      statusAtCheck_ = controls_.status->text();
      ++checks_;
    });
    page_.show();
  }

  QWidget page_;
  app::TProgressControls controls_;
  int checks_ = 0;
  QString statusAtCheck_;
  std::unique_ptr<app::TScanProgressView> view_;
};

// The line put in the log by hand stands for an earlier scan. Show must append to it, both within
// one snapshot and from one snapshot to the next.
TEST_F(ScanProgressViewTest, LinesFollowTheEarlierOnesInTheirOrder) {
  controls_.log->appendPlainText("earlier scan");
  app::TScanSnapshot first;
  first.Lines = {"one", "two"};
  view_->Show(first);
  app::TScanSnapshot second;
  second.Lines = {"three"};
  view_->Show(second);
  EXPECT_EQ(controls_.log->toPlainText(), "earlier scan\none\ntwo\nthree");
}

TEST_F(ScanProgressViewTest, CountersTheScanHasNotReportedKeepTheirText) {
  app::TScanSnapshot snapshot;
  snapshot.TotalSectors = 100000;
  snapshot.FilesFound = 7;
  view_->Show(snapshot);
  EXPECT_EQ(controls_.totalSectors->text(), "100000");
  EXPECT_EQ(controls_.filesFound->text(), "7");
  EXPECT_EQ(controls_.currentSector->text(), "1");
  EXPECT_EQ(controls_.readErrors->text(), "0");
  // The reset drops TotalSectors and FilesFound from the snapshot. The "100000" checked at the end
  // can therefore only be the text left by the first Show.
  snapshot = {};
  snapshot.CurrentSector = 99999;
  snapshot.ReadErrors = 3;
  snapshot.Percent = 99;
  view_->Show(snapshot);
  EXPECT_EQ(controls_.currentSector->text(), "99999");
  EXPECT_EQ(controls_.readErrors->text(), "3");
  EXPECT_EQ(controls_.bar->value(), 99);
  EXPECT_EQ(controls_.totalSectors->text(), "100000");
}

TEST_F(ScanProgressViewTest, StartAndEndStepsSwitchTheButtonsStatusAndAnimation) {
  app::TScanSnapshot start;
  // The steps are carried out in list order. CheckState comes after Busy, so the callback must
  // already find "Busy" in the status label; a view that ran the callback first would record
  // "Idle".
  start.Steps = {TPageStep::Running, TPageStep::Busy, TPageStep::CheckState};
  view_->Show(start);
  EXPECT_FALSE(controls_.start->isEnabled());
  EXPECT_TRUE(controls_.stop->isEnabled());
  EXPECT_EQ(controls_.status->text(), "Busy");
  EXPECT_TRUE(controls_.animation->Active());
  EXPECT_EQ(checks_, 1);
  EXPECT_EQ(statusAtCheck_, "Busy");

  app::TScanSnapshot end;
  end.Lines = {"Recovery finished."};
  end.Steps = {TPageStep::Idle};
  // Zero is a reported value and differs from a counter left unset: the label has to change from
  // "1" to "0" and the bar has to go to 0.
  end.CurrentSector = 0;
  end.Percent = 0;
  view_->Show(end);
  EXPECT_EQ(controls_.status->text(), "Idle");
  EXPECT_FALSE(controls_.animation->Active());
  EXPECT_TRUE(controls_.animation->isHidden());
  EXPECT_TRUE(controls_.start->isEnabled());
  EXPECT_FALSE(controls_.stop->isEnabled());
  EXPECT_EQ(controls_.log->toPlainText(), "Recovery finished.");
  EXPECT_EQ(controls_.currentSector->text(), "0");
  EXPECT_EQ(controls_.bar->value(), 0);
}

// Merging appends lines but replaces counters. CurrentSector arrives as 0, 10 and 20, and 20
// remains. TotalSectors is set only in the first snapshot, and the two later ones that leave it
// unset must not wipe out the 40.
TEST_F(ScanProgressViewTest, MergedSnapshotsKeepEveryLineAndTheLatestValues) {
  app::TScanSnapshot merged;
  for (int i = 0; i < 3; ++i) {
    app::TScanSnapshot later;
    later.Lines = {"line " + std::to_string(i)};
    later.CurrentSector = 10 * i;
    if (i == 0) later.TotalSectors = 40;
    merged.Merge(std::move(later));
  }
  view_->Show(merged);
  EXPECT_EQ(controls_.log->toPlainText(), "line 0\nline 1\nline 2");
  EXPECT_EQ(controls_.currentSector->text(), "20");
  EXPECT_EQ(controls_.totalSectors->text(), "40");
}

// One way of leaving a question box, with the caption the box must carry and the answer Ask must
// return for it.
struct AskCase {
  const char* name;
  app::TScanQuestion::Kind kind;
  const char* press;  // a button's text; "Esc" and "CloseBox" are the other ways out
  const char* caption;
  bool answer;
};

// Takes the page, the controls and the view from the fixture above and adds one AskCase per run.
class ScanQuestionTest : public ScanProgressViewTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(ScanQuestionTest, AsksInABoxOverThePageAndAnswers) {
  const AskCase& row = GetParam();
  QString caption, text;
  const QString press = row.press;
  // The handler has to be in place before Ask is called, because Ask returns only when the box has
  // been answered. Caption and text are copied out here and compared after Ask returns.
  testing_app::AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    EXPECT_EQ(box->parentWidget(), &page_);
    if (press == "Esc") {
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (press == "CloseBox") {
      box->close();
    } else {
      // Button texts may carry '&' to mark the shortcut letter, so "&Yes" is compared as "Yes".
      // The removal works on a copy and leaves the button's own text alone.
      for (QAbstractButton* button : box->buttons()) {
        if (button->text().remove('&') == press) button->click();
      }
    }
  });
  EXPECT_EQ(view_->Ask({row.kind, "The question?"}), row.answer);
  EXPECT_EQ(caption, row.caption);
  EXPECT_EQ(text, "The question?");
}

// Esc and the close box are separate rows because they give different answers to an overwrite
// question: Esc counts as No, closing the box as Yes. A change that treats both as one "dismissed"
// case breaks one of these rows.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScanQuestionTest,
    ::testing::Values(AskCase{"OverwriteYes", app::TScanQuestion::Kind::Overwrite, "Yes", "Confirm", true},
                      AskCase{"OverwriteNo", app::TScanQuestion::Kind::Overwrite, "No", "Confirm", false},
                      AskCase{"OverwriteEsc", app::TScanQuestion::Kind::Overwrite, "Esc", "Confirm", false},
                      AskCase{"OverwriteCloseBox", app::TScanQuestion::Kind::Overwrite, "CloseBox", "Confirm", true},
                      AskCase{"SameDriveOk", app::TScanQuestion::Kind::SameDrive, "OK", "Warning", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
