/*
 * Keeps the latest figures and log lines of a scan and writes them to the page's widgets in
 * batches. LogLine and the value setters only store; PumpEvents asks the throttle whether it is
 * time, and if so lets Redraw copy the stored state out and Qt handle its events. Both message
 * boxes redraw first, so the page is current while they wait. The widgets are called directly, so
 * all of this must run in the GUI thread.
 */
#include "app/wizard/WindowScanObserver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/wizard/FindFileAnimation.h"

namespace app {
namespace {

template <typename Number>
void SetLabel(QLabel* label, const std::optional<Number>& value) {
  if (!value) return;
  const QString text = QString::number(*value);
  if (label->text() != text) label->setText(text);
}

// The overwrite question with Yes and No. Esc presses No; the close box (or
// the system's close command) is told apart, as it does not answer No.
class TOverwriteQuestion : public QMessageBox {
 public:
  TOverwriteQuestion(const QString& question, QWidget* owner)
      : QMessageBox(QMessageBox::Question, "Confirm", question, QMessageBox::Yes | QMessageBox::No, owner) {
    setObjectName("OverwriteQuestion");
    setEscapeButton(QMessageBox::No);
  }
  bool ClosedOtherwise() const { return closedOtherwise_; }

 protected:
  // QMessageBox treats closing the window as its escape button, here No, so clickedButton() alone
  // could not tell the close box from a real No. The flag records the difference.
  void closeEvent(QCloseEvent* event) override {
    closedOtherwise_ = true;
    QMessageBox::closeEvent(event);
  }

 private:
  bool closedOtherwise_ = false;
};

}  // namespace

TWindowScanObserver::TWindowScanObserver(TProgressControls controls, std::function<void()> checkState)
    : controls_(controls), checkState_(std::move(checkState)) {}

void TWindowScanObserver::LogLine(const std::string& line) { pendingLog_ << QString::fromStdString(line); }

void TWindowScanObserver::ShowRunning() {
  controls_.start->setEnabled(false);
  controls_.stop->setEnabled(true);
}

void TWindowScanObserver::ShowBusy() {
  controls_.status->setText("Busy");
  controls_.animation->setVisible(true);
  controls_.animation->Start();
  throttle_.Restart();
  // The throttle has just begun a new interval, so without this flag the first pump would wait it
  // out before the page shows anything.
  pumpNow_ = true;
}

void TWindowScanObserver::ShowIdle() {
  // Lines gathered since the last redraw would otherwise wait for another pump, which need not
  // come once the scan is over.
  FlushLog();
  controls_.status->setText("Idle");
  controls_.animation->Stop();
  controls_.animation->setVisible(false);
  controls_.start->setEnabled(true);
  controls_.stop->setEnabled(false);
}

void TWindowScanObserver::ShowReadErrors(std::int32_t count) {
  readErrors_ = count;
  // Failed reads can each take long: look at the clock at the next pump.
  throttle_.Hurry();
}

void TWindowScanObserver::PumpEvents() {
  if (!pumpNow_ && !throttle_.Due()) return;
  pumpNow_ = false;
  Redraw();
  // The scan occupies this thread, so a click on Stop gets through only here. Its handler runs
  // inside this call, in the middle of the scan.
  QApplication::processEvents();
}

void TWindowScanObserver::Redraw() {
  ++redraws_;
  SetLabel(controls_.totalSectors, totalSectors_);
  SetLabel(controls_.readErrors, readErrors_);
  SetLabel(controls_.currentSector, currentSector_);
  SetLabel(controls_.filesFound, filesFound_);
  if (percent_) controls_.bar->setValue(*percent_);
  FlushLog();
}

void TWindowScanObserver::FlushLog() {
  if (pendingLog_.isEmpty()) return;
  // One append serves the whole batch: three waiting lines go in as one string with two line
  // breaks.
  controls_.log->appendPlainText(pendingLog_.join('\n'));
  pendingLog_.clear();
}

bool TWindowScanObserver::ConfirmOverwrite(const std::string& question) {
  Redraw();
  TOverwriteQuestion box(QString::fromStdString(question), controls_.owner);
  box.exec();
  // No and Esc decline; any other way of closing the box goes on as Yes.
  return box.ClosedOtherwise() || box.clickedButton() != box.button(QMessageBox::No);
}

void TWindowScanObserver::WarnSameDrive(const std::string& warning) {
  Redraw();
  QMessageBox box(QMessageBox::Warning, "Warning", QString::fromStdString(warning), QMessageBox::Ok,
                  controls_.owner);
  box.setObjectName("SameDriveWarning");
  box.exec();
}

}  // namespace app
