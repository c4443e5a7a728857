// The Progress page: Start and Stop, the counters, the bar and the log, and
// the recovery scan bound to them.
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

#include "app/wizard/FindFileAnimation.h"
#include "app/wizard/MainForm.h"
#include "app/wizard/StartWarnings.h"
#include "app/wizard/ScanProgressView.h"
#include "app/wizard/ScanThread.h"
#include "app/shell/AdvancedParamsForm.h"
#include "app/shell/PlacedControls.h"
#include "app/wizard/WizardPictures.h"
#include "drives/ReaderReleasedAtEnd.h"
#include "formats/FileTypes.h"
#include "platform/VersionStrings.h"
#include "platform/udisks/ScanPermission.h"
#include "recovery/ScanSession.h"
#include "recovery/ScanTexts.h"
#include "settings/settings.h"

namespace app {
namespace {

// A counter's value label: wide enough for any count, up to the next column.
QLabel* PlaceValue(QWidget* page, const char* name, const QString& text, int x, int y, int width) {
  QLabel* label = AddLabel(page, name, text, x, y);
  label->resize(width, label->height());
  return label;
}

// "cannot read ..." as a sentence of its own.
QString SentenceOf(const std::string& text) {
  QString sentence = QString::fromStdString(text);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  return sentence + ".";
}

}  // namespace

void TMainForm::BuildProgressPage(QWidget* page) {
  AddLabel(page, "ProgressLabel1", "Drive:", 8, 16);
  ProgressDriveLine = AddLabel(page, "ProgressLabelDestinationFolder", "?:\\", 48, 16);
  SetBold(ProgressDriveLine);
  ProgressAnimate = new TFindFileAnimation(page);
  ProgressAnimate->setObjectName("ProgressAnimate");
  ProgressAnimate->setAccessibleName("Searching");
  ProgressAnimate->setGeometry(416, 16, 16, 16);
  ProgressAnimate->hide();

  AddLabel(page, "ProgressLabel2", "Recovery progress:", 8, 48);
  ProgressBar = new QProgressBar(page);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setAccessibleName("Recovery progress");
  ProgressBar->setGeometry(8, 64, 425, 20);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressButtonStart = PlaceButton(page, "ProgressButtonStart", "Start", 280, 88, 73, 22);
  ProgressButtonStart->setIcon(StartGlyph());
  ProgressButtonStop = PlaceButton(page, "ProgressButtonStop", "Stop", 360, 88, 73, 22);
  ProgressButtonStop->setIcon(StopGlyph());

  AddLabel(page, "ProgressLabel3", "Current sector:", 24, 116);
  ProgressLabelCurSector = PlaceValue(page, "ProgressLabelCurSector", "1", 104, 116, 72);
  AddLabel(page, "ProgressLabel4", "Files found:", 24, 132);
  ProgressLabelFilesFound = PlaceValue(page, "ProgressLabelFilesFound", "0", 104, 132, 72);
  AddLabel(page, "ProgressLabel5", "Read Errors:", 24, 148);
  ProgressLabelReadErrors = PlaceValue(page, "ProgressLabelReadErrors", "0", 104, 148, 72);
  PlaceBevel(page, "Bevel2", 177, 114, 2, 50);
  AddLabel(page, "ProgressLabel35", "Total sectors:", 184, 116);
  ProgressLabelTotalSectors = PlaceValue(page, "ProgressLabelTotalSectors", "0", 256, 116, 177);
  AddLabel(page, "LabelSt", "Status:", 184, 148);
  LabelStatus = PlaceValue(page, "LabelStatus", "Idle", 240, 148, 60);

  QLabel* logLabel = AddLabel(page, "ProgressLabel6", "Recovery log:", 8, 168);
  ProgressMemoLog = new QPlainTextEdit(page);
  ProgressMemoLog->setObjectName("ProgressMemoLog");
  ProgressMemoLog->setGeometry(8, 184, 425, 129);
  ProgressMemoLog->setReadOnly(true);
  ProgressMemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette palette = ProgressMemoLog->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  ProgressMemoLog->setPalette(palette);
  logLabel->setBuddy(ProgressMemoLog);
  AddLabel(page, "ProgressLabel7", "Click Start and wait. Then, click Next to view recovered files.", 8, 320);

  QWidget::setTabOrder(ProgressButtonStart, ProgressButtonStop);
  QWidget::setTabOrder(ProgressButtonStop, ProgressMemoLog);
  connect(ProgressButtonStart, &QPushButton::clicked, this, &TMainForm::ProgressButtonStartClick);
  connect(ProgressButtonStop, &QPushButton::clicked, this, &TMainForm::ProgressButtonStopClick);

  TProgressControls controls;
  controls.owner = this;
  controls.totalSectors = ProgressLabelTotalSectors;
  controls.readErrors = ProgressLabelReadErrors;
  controls.currentSector = ProgressLabelCurSector;
  controls.filesFound = ProgressLabelFilesFound;
  controls.bar = ProgressBar;
  controls.log = ProgressMemoLog;
  controls.status = LabelStatus;
  controls.animation = ProgressAnimate;
  controls.start = ProgressButtonStart;
  controls.stop = ProgressButtonStop;
  progressView_ = std::make_unique<TScanProgressView>(controls, [this] { CheckState(); });
  scanThread_ = new TScanThread(
      [view = progressView_.get()](const TScanQuestion& question) { return view->Ask(question); }, this);
  // First of Ended's receivers: the window's state is the scan's before
  // anyone who waits for the end goes on.
  connect(scanThread_, &TScanThread::Snapshot, this, &TMainForm::ShowScanSnapshot);
  connect(scanThread_, &TScanThread::Ended, this, &TMainForm::ScanEnded);
}

namespace {

// The scan as the scan thread runs it: the session over the request, the
// page busy from the first moment a free-space map is built, and the sector
// reader's handle closed at the end, on that thread.
TScanThread::Job ScanJob(recovery::ScanRequest request, std::string wholeDriveHint) {
  return [request = std::move(request), wholeDriveHint = std::move(wholeDriveHint)](
             recovery::TScanState& state, recovery::ScanObserver& observer) mutable {
    const ReaderReleasedAtEnd releaseReader;
    bool building = false;
    const auto keepGoing = [&] {
      if (!building) {
        building = true;
        state.Busy = true;
        state.CancelRequested = false;
        observer.ShowRunning();
        observer.ShowBusy();
        observer.CheckState();
      }
      observer.PumpEvents();  // where a Stop becomes CancelRequested
      return !state.CancelRequested;
    };
    return recovery::RunScanSession(std::move(request), state, observer, keepGoing, wholeDriveHint);
  };
}

}  // namespace

void TMainForm::StartRecovery() {
  // One password dialog per scan at most, and only now that the person means
  // to scan; the descriptor is closed when the scan has ended.
  const platform::udisks::ScanPermission permission(state_.SelectedDriveLetter, platform::udisks::Asker::Desktop);
  if (permission.Refused()) {
    refusedLetter_ = state_.SelectedDriveLetter;
    refusal_ = SentenceOf(permission.Message());
    WarnNoPermission(this, refusal_);
    return;
  }
  refusedLetter_ = 0;
  recovery::ScanRequest request = recovery::ProgramScanRequest(CurrentSettings(), state_.SelectedDriveLetter);
  request.ReadAhead = true;
  if (request.WriteReport) {
    request.Report.Program = "SalvixPro";
    request.Report.Version = VersionLine();
    request.Report.CommandLine = "wizard";
  }
  std::string wholeDriveHint = std::string(recovery::texts::WholeDriveHint) + "clear \"" +
                               advanced_texts::kFreeSpaceOnly + "\" in Advanced Parameters.";
  scanThread_->Start(ScanJob(std::move(request), std::move(wholeDriveHint)), state_);
  // The page shows the scan busy (or its end) before any click is handled.
  scanThread_->WaitUntilBegun();
  if (!scanThread_->Running()) return;
  QEventLoop untilEnded;
  connect(scanThread_, &TScanThread::Ended, &untilEnded, &QEventLoop::quit);
  untilEnded.exec();
  // The loop also ends when the application is told to quit: the scan still
  // ends before the permission's descriptor is given back.
  scanThread_->StopAndWait();
}

void TMainForm::ShowScanSnapshot(const TScanSnapshot& snapshot) {
  TakeScanState(snapshot.State);
  progressView_->Show(snapshot);
}

void TMainForm::ScanEnded(const recovery::ScanResult& result, const recovery::TScanState& scanState) {
  TakeScanState(scanState);
  // The scan adds the separator the folder lacked; the setting keeps it.
  if (!result.TargetFolder.empty()) RecoveryTargetFolder = result.TargetFolder;
  if (result.Outcome == recovery::ScanOutcome::NothingToScan) WarnNoSectors(this, state_.SelectedDriveLetter);
}

void TMainForm::TakeScanState(const recovery::TScanState& scanState) {
  const char letter = state_.SelectedDriveLetter;
  const std::uint8_t drive = state_.SelectedDrive;
  state_ = scanState;
  state_.SelectedDriveLetter = letter;
  state_.SelectedDrive = drive;
}

void TMainForm::ProgressButtonStartClick() {
  if (scanThread_->Running()) return;
  // A scan for no format would read the whole drive and find nothing.
  if (DataStorage == nullptr || !AnyFormatSearched(DataStorage->Formats)) {
    WarnNoFormatsChosen(this);
    return;
  }
  StartRecovery();
  CheckState();
}

void TMainForm::ProgressButtonStopClick() {
  state_.CancelRequested = true;
  scanThread_->RequestStop();
}

}  // namespace app
