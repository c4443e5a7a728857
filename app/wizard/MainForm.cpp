#include "app/wizard/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/shell/AboutForm.h"
#include "app/shell/AdvancedParamsForm.h"
#include "app/shell/Branding.h"
#include "app/shell/HelpTexts.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/LinkLabel.h"
#include "app/shell/ShellUtils.h"
#include "app/types/TypesPage.h"
#include "app/wizard/DriveReadiness.h"
#include "app/wizard/FindFileAnimation.h"
#include "app/wizard/IgnoredDriveLines.h"
#include "app/wizard/ScanProgressView.h"
#include "app/wizard/ScanThread.h"
#include "app/shell/PlacedControls.h"
#include "app/wizard/WizardPictures.h"
#include "drives/IORoutines.h"
#include "platform/Kernel.h"
#include "platform/Utils.h"
#include "platform/VersionStrings.h"
#include "settings/settings.h"

namespace app {
namespace {

constexpr int ClientWidth = 584;
constexpr int ClientHeight = 392;

bool IsChosenLetter(char letter) { return letter != '?' && letter != '\0'; }

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName("MainForm");
  // A fixed dialog frame with only the close box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ClientWidth, ClientHeight);
  BuildFrame();
  SetTabOrder();
  BindHelpKey(this, [this] { return HelpPage(); });
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  FormCreate();
}

TMainForm::~TMainForm() {
  // Before the controls go: a scan still running is stopped and waited for.
  delete scanThread_;
}

void TMainForm::BuildFrame() {
  PanelLeft = new QWidget(this);
  PanelLeft->setObjectName("PanelLeft");
  PanelLeft->setGeometry(0, 0, 135, 350);
  SidePictureLabel = new QLabel(PanelLeft);
  SidePictureLabel->setObjectName("Image1");
  SidePictureLabel->setGeometry(0, 0, 135, 350);
  SidePictureLabel->setAccessibleName("File Salvix Professional");

  // The tab row is hidden: only Back and Next change the page.
  PageControlMain = new QTabWidget(this);
  PageControlMain->setObjectName("PageControlMain");
  PageControlMain->setGeometry(135, 0, ClientWidth - 135, 350);
  PageControlMain->setDocumentMode(true);
  PageControlMain->setFocusPolicy(Qt::NoFocus);
  PageControlMain->tabBar()->hide();

  TabSheetStart = new QWidget;
  TabSheetStart->setObjectName("TabSheetStart");
  TabSheetTypes = new TTypesPage;
  TabSheetProgress = new QWidget;
  TabSheetProgress->setObjectName("TabSheetProgress");
  TabSheetFinish = new QWidget;
  TabSheetFinish->setObjectName("TabSheetFinish");
  PageControlMain->addTab(TabSheetStart, "Start");
  PageControlMain->addTab(TabSheetTypes, "File Types");
  PageControlMain->addTab(TabSheetProgress, "Progress");
  PageControlMain->addTab(TabSheetFinish, "Finish");
  BuildStartPage(TabSheetStart);
  TabSheetStart->installEventFilter(this);
  BuildProgressPage(TabSheetProgress);
  BuildFinishPage(TabSheetFinish);

  PlaceBevel(this, "Bevel3", 0, 350, ClientWidth, 2);
  PanelBottom = new QWidget(this);
  PanelBottom->setObjectName("PanelBottom");
  PanelBottom->setGeometry(0, 352, ClientWidth, 40);
  ButtonAbout = PlaceButton(PanelBottom, "ButtonAbout", "About", 8, 9, 81, 23);
  // Underlined while the mouse moves over it, plain again when it leaves.
  LabelWebSite = new TLinkLabel(QString::fromStdString(branding::WebHost()), PanelBottom);
  LabelWebSite->setObjectName("LabelWebSite");
  LabelWebSite->move(94, 15);
  LabelWebSite->adjustSize();
  connect(LabelWebSite, &TLinkLabel::clicked, this, &TMainForm::LabelWebSiteClick);
  ButtonBack = PlaceButton(PanelBottom, "ButtonBack", "< &Back", 216, 10, 81, 23);
  ButtonNext = PlaceButton(PanelBottom, "ButtonNext", "&Next >", 304, 10, 81, 23);
  ButtonClose = PlaceButton(PanelBottom, "ButtonClose", "&Close", 400, 10, 81, 23);
  ButtonHelp = PlaceButton(PanelBottom, "ButtonHelp", "&Help", 496, 10, 81, 23);

  connect(ButtonAbout, &QPushButton::clicked, this, &TMainForm::ButtonAboutClick);
  connect(ButtonBack, &QPushButton::clicked, this, &TMainForm::ButtonBackClick);
  connect(ButtonNext, &QPushButton::clicked, this, &TMainForm::ButtonNextClick);
  connect(ButtonClose, &QPushButton::clicked, this, &TMainForm::ButtonCloseClick);
  connect(ButtonHelp, &QPushButton::clicked, this, &TMainForm::ButtonHelpClick);
}

void TMainForm::SetTabOrder() {
  QWidget::setTabOrder(ButtonAbout, ButtonBack);
  QWidget::setTabOrder(ButtonBack, ButtonNext);
  QWidget::setTabOrder(ButtonNext, ButtonClose);
  QWidget::setTabOrder(ButtonClose, ButtonHelp);
}

void TMainForm::FormCreate() {
  // Help is looked up beside the executable.
  SetApplicationHelpFile(GetProgramFolder() + ApplicationHelpFile());
  ShowPage(PageStart);
  platform::CurrentKernel().SetErrorMode(platform::SEM_FAILCRITICALERRORS);
  FillDrivesList();
  ShowTargetFolder();
  state_.Busy = false;
  state_.ScanDone = false;
  SetCaption();
  SidePictureLabel->setPixmap(SidePicture(SidePictureLabel->size(), devicePixelRatioF()));
  TabSheetTypes->TypesCheckBoxShowAdvancedClick();
  TabSheetTypes->ReloadFileFormats();
  TabSheetTypes->SetShowAdvancedVisible(RecoveryAdvancedMode);
}

void TMainForm::SetCaption() { setWindowTitle(QString::fromStdString(ProductName + " v. " + ProductVersion)); }

void TMainForm::ShowTargetFolder() {
  StartEditDestinationFolderView->setText(QString::fromStdString(RecoveryTargetFolder));
  StartEditDestinationFolderView->setCursorPosition(0);
}

int TMainForm::CurrentPage() const { return PageControlMain->currentIndex(); }

void TMainForm::ShowPage(int index) { PageControlMain->setCurrentIndex(index); }

void TMainForm::SetWizardButtons(bool back, bool next, bool close) {
  ButtonBack->setEnabled(back);
  ButtonNext->setEnabled(next);
  ButtonClose->setEnabled(close);
}

void TMainForm::CheckState() {
  switch (CurrentPage()) {
    case PageStart:
      SetWizardButtons(false, true, true);
      break;
    case PageTypes:
      SetWizardButtons(true, true, true);
      break;
    case PageProgress:
      SetWizardButtons(!state_.Busy, !state_.Busy && state_.ScanDone, !state_.Busy);
      ProgressButtonStart->setEnabled(!state_.Busy);
      ProgressButtonStop->setEnabled(state_.Busy);
      break;
    case PageFinish:
      SetWizardButtons(true, false, true);
      break;
    default:
      break;
  }

  // While a scan runs the drive is the scan thread's: the line keeps what it
  // said at Start, and the geometry is the scan's own.
  if (IsChosenLetter(state_.SelectedDriveLetter) && !scanThread_->Running()) {
    // The same test as the drive list's Status column; the reason is the
    // line's tooltip.
    const TDriveReadiness readiness = DriveReadiness(state_.SelectedDriveLetter, state_.Geometry);
    if (!readiness.Ready) ProgressButtonStart->setEnabled(false);
    // Permission refused at the last Start: not ready until it is given, and Start asks again.
    const bool refused = refusedLetter_ == state_.SelectedDriveLetter;
    ProgressDriveLine->setText(QString(QChar(state_.SelectedDriveLetter)) + ":\\ (" +
                                            (readiness.Ready && !refused ? "Ready" : "Not ready") + ")");
    ProgressDriveLine->setToolTip(refused ? refusal_ : readiness.Ready ? readiness.Note : readiness.Reason);
    ProgressDriveLine->adjustSize();
  }
  FinishFileCount->setText(QString::number(state_.FilesFound));
  FinishFileCount->adjustSize();
}

void TMainForm::ButtonNextClick() {
  if (!state_.Busy && CurrentPage() < PageFinish) ShowPage(CurrentPage() + 1);
  CheckState();
}

void TMainForm::ButtonBackClick() {
  if (!state_.Busy && CurrentPage() > PageStart) ShowPage(CurrentPage() - 1);
  CheckState();
}

void TMainForm::ButtonCloseClick() { close(); }

void TMainForm::ButtonHelpClick() { ShowHelpPage(HelpPage()); }

std::string TMainForm::HelpPage() const { return help_texts::kWizardPages[CurrentPage()]; }

void TMainForm::ButtonAboutClick() {
  ShowAboutBox(this);
  SetCaption();
}

void TMainForm::StartButtonAdvParamsClick() {
  ShowAdvancedParams(this);
  // Whatever the dialog's answer: it may have written the settings.
  ShowTargetFolder();
  TabSheetTypes->SetShowAdvancedVisible(RecoveryAdvancedMode);
}

void TMainForm::LabelWebSiteClick() { ExecuteFile(branding::WebAddress(), ""); }

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TabSheetStart && event->type() == QEvent::Show && !event->spontaneous()) {
    TabSheetStartShow();
  } else if (StartListViewDrives != nullptr && watched == StartListViewDrives->viewport() && event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The press before it has moved the focused row already.
    StartListViewDrivesClick();
  }
  return QWidget::eventFilter(watched, event);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  // Close is the window's cancel button: Esc presses it, unless it is disabled.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    ButtonClose->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once, at start: the drive map's entries that the first fill left out.
  // The box comes once the window is on the screen, over it.
  if (ignoredMapLinesShown_ || event->spontaneous()) return;
  ignoredMapLinesShown_ = true;
  QMetaObject::invokeMethod(this, [this] { ShowIgnoredDriveMapLines(this); }, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (scanThread_->Running()) {
    // Stop: the scan ends after its current chunk, through its end steps
    // (file closed, buffer released), and the window closes then.
    ProgressButtonStopClick();
    connect(scanThread_, &TScanThread::Ended, this, &QWidget::close,
            static_cast<Qt::ConnectionType>(Qt::SingleShotConnection | Qt::UniqueConnection));
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace app
