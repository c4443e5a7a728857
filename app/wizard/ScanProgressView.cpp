/*
 * Turns scan snapshots into changes on the Progress page's controls, and scan questions into modal
 * boxes whose outcome is a bool. Show is the main path: a snapshot's steps select the Show methods
 * below or the callback from the constructor, which reaches the wizard outside this view. The view
 * holds pointers to controls it does not own, so they must be set before the first call and
 * outlive it.
 */
#include "app/wizard/ScanProgressView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

#include "app/wizard/FindFileAnimation.h"

namespace app {
namespace {

// An unset value leaves the label alone, while a reported 0 is a value and is shown as "0".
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
  void closeEvent(QCloseEvent* event) override {
    // The base handler records the escape button, here No, as the one clicked, so clickedButton
    // alone could not tell closing from declining.
    closedOtherwise_ = true;
    QMessageBox::closeEvent(event);
  }

 private:
  bool closedOtherwise_ = false;
};

}  // namespace

TScanProgressView::TScanProgressView(TProgressControls controls, std::function<void()> checkState)
    : controls_(controls), checkState_(std::move(checkState)) {}

void TScanProgressView::Show(const TScanSnapshot& snapshot) {
  // Appending an empty string would still add a blank line to the log.
  if (!snapshot.Lines.empty()) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(snapshot.Lines.size()));
    for (const std::string& line : snapshot.Lines) lines << QString::fromStdString(line);
    controls_.log->appendPlainText(lines.join('\n'));
  }
  // A merged snapshot can hold several steps, for example Busy and then Idle; replaying them in
  // order leaves the page in the last state.
  for (const TPageStep step : snapshot.Steps) {
    switch (step) {
      case TPageStep::Running:
        ShowRunning();
        break;
      case TPageStep::Busy:
        ShowBusy();
        break;
      case TPageStep::Idle:
        ShowIdle();
        break;
      case TPageStep::CheckState:
        checkState_();
        break;
    }
  }
  SetLabel(controls_.totalSectors, snapshot.TotalSectors);
  SetLabel(controls_.readErrors, snapshot.ReadErrors);
  SetLabel(controls_.currentSector, snapshot.CurrentSector);
  SetLabel(controls_.filesFound, snapshot.FilesFound);
  if (snapshot.Percent) controls_.bar->setValue(*snapshot.Percent);
}

void TScanProgressView::ShowRunning() {
  controls_.start->setEnabled(false);
  controls_.stop->setEnabled(true);
}

void TScanProgressView::ShowBusy() {
  controls_.status->setText("Busy");
  controls_.animation->setVisible(true);
  controls_.animation->Start();
}

// Undoes both ShowRunning and ShowBusy.
void TScanProgressView::ShowIdle() {
  controls_.status->setText("Idle");
  controls_.animation->Stop();
  controls_.animation->setVisible(false);
  controls_.start->setEnabled(true);
  controls_.stop->setEnabled(false);
}

bool TScanProgressView::Ask(const TScanQuestion& question) {
  const QString text = QString::fromStdString(question.Text);
  if (question.What == TScanQuestion::Kind::Overwrite) return ConfirmOverwrite(text);
  // This box offers only OK, so there is no refusal to pass back.
  WarnSameDrive(text);
  return true;
}

bool TScanProgressView::ConfirmOverwrite(const QString& question) {
  TOverwriteQuestion box(question, controls_.owner);
  box.exec();
  // No and Esc decline; any other way of closing the box goes on as Yes.
  return box.ClosedOtherwise() || box.clickedButton() != box.button(QMessageBox::No);
}

void TScanProgressView::WarnSameDrive(const QString& warning) {
  QMessageBox box(QMessageBox::Warning, "Warning", warning, QMessageBox::Ok, controls_.owner);
  box.setObjectName("SameDriveWarning");
  box.exec();
}

}  // namespace app
