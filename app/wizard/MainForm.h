#pragma once
// The program's one main window: a four-page wizard. Start picks the drive,
// the file types page the formats, Progress runs the recovery scan and Finish
// shows the count and opens the target folder. The pages live in one file
// each (MainFormStart.cpp, MainFormProgress.cpp, MainFormFinish.cpp); this
// file's MainForm.cpp holds the frame, creation, CheckState and navigation.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "recovery/RecoveryScan.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace app {

class TFindFileAnimation;
class TLinkLabel;
class TScanProgressView;
class TScanThread;
class TTypesPage;
struct TScanSnapshot;

// Page indexes of PageControlMain.
enum TWizardPage : int { PageStart = 0, PageTypes = 1, PageProgress = 2, PageFinish = 3 };

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Geometry, SelectedDriveLetter, SelectedDrive, Busy, CancelRequested,
  // ScanDone and FilesFound.
  const recovery::TScanState& State() const { return state_; }
  int CurrentPage() const;

  // Buttons by page, the drive status line and the Finish count.
  void CheckState();

  // Frame and Finish page.
  void ButtonNextClick();
  void ButtonBackClick();
  void ButtonCloseClick();
  void ButtonHelpClick();
  void ButtonAboutClick();
  void StartButtonAdvParamsClick();
  void FinishButtonExploreClick();
  void FinishButtonFeedbackClick();
  void LabelWebSiteClick();

  // Start page: the drive list.
  void FillDrivesList();
  void StartButtonRescanClick();
  void StartListViewDrivesClick();
  void TabSheetStartShow();
  // Maps a disk image to a free letter for this run and chooses it.
  void StartButtonOpenImageClick();
  void OpenImage(const QString& path);

  // Progress page: the scan. StartRecovery runs it on its own thread and
  // returns when it has ended; the window handles its events meanwhile.
  void StartRecovery();
  void ProgressButtonStartClick();
  void ProgressButtonStopClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void BuildFrame();
  void BuildStartPage(QWidget* page);
  void BuildProgressPage(QWidget* page);
  void BuildFinishPage(QWidget* page);
  void SetTabOrder();
  void SetCaption();
  // The help page of the page shown: its Help button's and F1's.
  std::string HelpPage() const;
  void ShowPage(int index);
  void ShowTargetFolder();
  void SetWizardButtons(bool back, bool next, bool close);
  void ShowDriveListMenu(const QPoint& at);
  void SelectDriveRow(char letter);
  // The scan's snapshots and end, on the window's thread.
  void ShowScanSnapshot(const TScanSnapshot& snapshot);
  void ScanEnded(const recovery::ScanResult& result, const recovery::TScanState& scanState);
  // The scan's state fields become the window's; the chosen drive stays the window's.
  void TakeScanState(const recovery::TScanState& scanState);

  recovery::TScanState state_;
  TScanThread* scanThread_ = nullptr;  // a child; stopped and joined first when the window goes
  std::unique_ptr<TScanProgressView> progressView_;
  bool ignoredMapLinesShown_ = false;
  // The drive whose permission was refused at the last Start, and what was said.
  char refusedLetter_ = 0;
  QString refusal_;

  // Frame.
  QWidget* PanelLeft = nullptr;
  QLabel* SidePictureLabel = nullptr;  // "Image1"
  QTabWidget* PageControlMain = nullptr;
  QWidget* PanelBottom = nullptr;
  QPushButton* ButtonAbout = nullptr;
  TLinkLabel* LabelWebSite = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonClose = nullptr;
  QPushButton* ButtonHelp = nullptr;

  // Pages.
  QWidget* TabSheetStart = nullptr;
  TTypesPage* TabSheetTypes = nullptr;
  QWidget* TabSheetProgress = nullptr;
  QWidget* TabSheetFinish = nullptr;

  // Start page.
  QPushButton* StartButtonRescan = nullptr;
  QTreeWidget* StartListViewDrives = nullptr;
  QLineEdit* StartEditDestinationFolderView = nullptr;
  QPushButton* StartButtonOpenImage = nullptr;
  QPushButton* StartButtonAdvParams = nullptr;

  // Progress page.
  QLabel* ProgressDriveLine = nullptr;  // "ProgressLabelDestinationFolder": the drive and whether it is ready
  TFindFileAnimation* ProgressAnimate = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* ProgressButtonStart = nullptr;
  QPushButton* ProgressButtonStop = nullptr;
  QLabel* ProgressLabelCurSector = nullptr;
  QLabel* ProgressLabelFilesFound = nullptr;
  QLabel* ProgressLabelReadErrors = nullptr;
  QLabel* ProgressLabelTotalSectors = nullptr;
  QLabel* LabelStatus = nullptr;
  QPlainTextEdit* ProgressMemoLog = nullptr;

  // Finish page.
  QLabel* FinishFileCount = nullptr;  // "FinishLabel2"
  QPushButton* FinishButtonExplore = nullptr;
  QPushButton* FinishButtonFeedback = nullptr;
};

// A drive's size for the list: digits grouped by three with the user's
// thousands separator; "not available" for a negative size.
[[nodiscard]] QString FormatDriveSize(std::int64_t size);

}  // namespace app
