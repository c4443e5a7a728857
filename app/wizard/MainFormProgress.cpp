// The Progress page: Start and Stop, the counters, the bar and the log, and
// the recovery scan bound to them.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

#include "app/wizard/FindFileAnimation.h"
#include "app/wizard/MainForm.h"
#include "app/wizard/StartWarnings.h"
#include "app/wizard/WindowScanObserver.h"
#include "app/shell/AdvancedParamsForm.h"
#include "app/shell/PlacedControls.h"
#include "app/wizard/WizardPictures.h"
#include "drives/IORoutines.h"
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

// Closes the sector reader's handle on the drive when a scan ends, before
// the descriptor it may have been opened from is given back.
struct ReaderReleasedAtEnd {
  ReaderReleasedAtEnd() = default;
  ReaderReleasedAtEnd(const ReaderReleasedAtEnd&) = delete;
  ReaderReleasedAtEnd& operator=(const ReaderReleasedAtEnd&) = delete;
  ~ReaderReleasedAtEnd() { ReleaseDriveHandle(); }
};

// "cannot read ..." as a sentence of its own.
QString SentenceOf(const std::string& text) {
  QString sentence = QString::fromStdString(text);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  return sentence + ".";
}

}  // namespace

void TMainForm::BuildProgressPage(QWidget* page) {
  AddLabel(page, "ProgressLabel1", "Drive:", 8, 16);
  ProgressLabelDestinationFolder = AddLabel(page, "ProgressLabelDestinationFolder", "?:\\", 48, 16);
  SetBold(ProgressLabelDestinationFolder);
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
}

void TMainForm::StartRecovery() {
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
  // One password dialog per scan at most, and only now that the person means
  // to scan; the descriptor is closed when the scan ends.
  const platform::udisks::ScanPermission permission(state_.SelectedDriveLetter, platform::udisks::Asker::Desktop);
  if (permission.Refused()) {
    refusedLetter_ = state_.SelectedDriveLetter;
    refusal_ = SentenceOf(permission.Message());
    WarnNoPermission(this, refusal_);
    return;
  }
  refusedLetter_ = 0;
  const ReaderReleasedAtEnd releaseReader;
  TWindowScanObserver observer(controls, [this] { CheckState(); });
  recovery::ScanRequest request = recovery::ProgramScanRequest(CurrentSettings(), state_.SelectedDriveLetter);
  request.ReadAhead = true;
  // Building the free-space map can take a while: the page is busy meanwhile,
  // the window answers and Stop ends the build.
  bool building = false;
  const auto keepGoing = [&] {
    if (!building) {
      building = true;
      state_.Busy = true;
      state_.CancelRequested = false;
      observer.ShowRunning();
      observer.ShowBusy();
      observer.CheckState();
    }
    observer.PumpEvents();
    return !state_.CancelRequested;
  };
  const std::string wholeDriveHint = std::string(recovery::texts::WholeDriveHint) + "clear \"" +
                                     advanced_texts::kFreeSpaceOnly + "\" in Advanced Parameters.";
  if (request.WriteReport) {
    request.Report.Program = "SalvixPro";
    request.Report.Version = VersionLine();
    request.Report.CommandLine = "wizard";
  }
  const recovery::ScanResult result =
      recovery::RunScanSession(std::move(request), state_, observer, keepGoing, wholeDriveHint);
  // The scan adds the separator the folder lacked; the setting keeps it.
  if (!result.TargetFolder.empty()) RecoveryTargetFolder = result.TargetFolder;
  observer.Redraw();  // the end's values: the bar and the current sector back at 0
  if (result.Outcome == recovery::ScanOutcome::NothingToScan) WarnNoSectors(this, state_.SelectedDriveLetter);
}

void TMainForm::ProgressButtonStartClick() {
  // A scan for no format would read the whole drive and find nothing.
  if (DataStorage == nullptr || !AnyFormatSearched(DataStorage->Formats)) {
    WarnNoFormatsChosen(this);
    return;
  }
  StartRecovery();
  CheckState();
  if (closeAfterScan_) {
    closeAfterScan_ = false;
    close();
  }
}

void TMainForm::ProgressButtonStopClick() { state_.CancelRequested = true; }

}  // namespace app
