// The frame of the wizard window: creation, CheckState by page, Back and
// Next, the drive status line, the bottom bar and the web label.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

#include "WizardFixture.h"
#include "app/ModalAnswer.h"
#include "app/TextFit.h"
#include "app/shell/Branding.h"
#include "app/shell/HelpViewer.h"
#include "platform/Utils.h"

namespace wizard_test {
namespace {

// Drives the wizard window over simulated drives and checks what the frame shows on each page,
// with no scan ever started. The usual path is to add drives, reach a page with GoTo, then compare
// the page number, the button string and the label texts. GoTo only moves forward and loops until
// the page number is reached, so it needs a handler that really advances. Dialogs are answered by
// a callback armed before the click that opens them, and several tests change global settings such
// as RecoveryAdvancedMode to see the window follow.
class WizardNavigation : public WizardTest {
 protected:
  // Two zero-filled drives of different sizes, 64 and 32 sectors of 512 bytes, so that a sector
  // count tells which one was chosen.
  void AddDrives() {
    simulated_.AddDrive('C', std::vector<std::uint8_t>(64 * 512, 0));
    simulated_.AddDrive('D', std::vector<std::uint8_t>(32 * 512, 0));
  }
  // Next's handler moves on even where the button is disabled (Progress before a scan).
  void GoTo(int page) {
    while (Window().CurrentPage() < page) Window().ButtonNextClick();
  }
};

TEST_F(WizardNavigation, OpensOnTheStartPageWithTheFirstDriveChosen) {
  AddDrives();
  Window();
  EXPECT_EQ(Window().CurrentPage(), app::PageStart);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
  // Letters count from A as 1, so C gives 3.
  EXPECT_EQ(Window().State().SelectedDrive, 3);
  // One character per button in the order Back, Next, Close, with a dash for a disabled one: here
  // only Back is off.
  EXPECT_EQ(WizardButtons(), "-NC");
  EXPECT_FALSE(Window().State().Busy);
  EXPECT_FALSE(Window().State().ScanDone);
  EXPECT_EQ(Window().State().FilesFound, 0);
  EXPECT_EQ(simulated_.ErrorMode(), platform::SEM_FAILCRITICALERRORS);
  EXPECT_EQ(Find<QLineEdit>("StartEditDestinationFolderView")->text().toStdString(), OutFolder());
  EXPECT_EQ(Window().size(), QSize(584, 392));
  EXPECT_FALSE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
  Grab("start");
}

TEST_F(WizardNavigation, EveryPageOfThePageControlInItsPlace) {
  Window();
  auto* pages = Find<QTabWidget>("PageControlMain");
  // An ASSERT, because the loop below dereferences widget(i), which is null for a page that does
  // not exist.
  ASSERT_EQ(pages->count(), 4);
  const char* names[] = {"TabSheetStart", "TabSheetTypes", "TabSheetProgress", "TabSheetFinish"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pages->widget(i)->objectName(), names[i]);
  EXPECT_FALSE(pages->tabBar()->isVisible());
  EXPECT_EQ(pages->focusPolicy(), Qt::NoFocus);
}

struct PageButtons {
  int page;
  const char* buttons;  // Back, Next, Close
};

class WizardButtonsByPage : public WizardNavigation, public ::testing::WithParamInterface<PageButtons> {};

TEST_P(WizardButtonsByPage, FollowTheTableBeforeAnyScan) {
  AddDrives();
  GoTo(GetParam().page);
  EXPECT_EQ(Window().CurrentPage(), GetParam().page);
  EXPECT_EQ(WizardButtons(), GetParam().buttons);
}

// Before a scan Next is off on Progress, although GoTo can still pass it to reach Finish.
INSTANTIATE_TEST_SUITE_P(Pages, WizardButtonsByPage,
                         ::testing::Values(PageButtons{app::PageStart, "-NC"}, PageButtons{app::PageTypes, "BNC"},
                                           PageButtons{app::PageProgress, "B-C"},
                                           PageButtons{app::PageFinish, "B-C"}));

TEST_F(WizardNavigation, ProgressPageShowsTheChosenDriveReadyWithStartOnAndStopOff) {
  AddDrives();
  GoTo(app::PageProgress);
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "C:\\ (Ready)");
  EXPECT_TRUE(Button("ProgressButtonStart")->isEnabled());
  EXPECT_FALSE(Button("ProgressButtonStop")->isEnabled());
  // 64 sectors is the size of C:; a mix-up with D: would give 32.
  EXPECT_EQ(Window().State().Geometry.TotalSectors, 64u);
  Grab("progress-before-scan");
}

TEST_F(WizardNavigation, DriveWithoutMediumIsNotReadyUntilItArrivesAndTheUserGoesBackAndNext) {
  AddDrives();
  simulated_.Drive('C').mediaPresent = false;
  GoTo(app::PageProgress);
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "C:\\ (Not ready)");
  EXPECT_FALSE(Button("ProgressButtonStart")->isEnabled());

  simulated_.Drive('C').mediaPresent = true;
  // Back and Next leave Progress and enter it again; the new state is expected only after that,
  // not at the moment the medium arrives.
  Click("ButtonBack");
  Click("ButtonNext");
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "C:\\ (Ready)");
  EXPECT_TRUE(Button("ProgressButtonStart")->isEnabled());
}

TEST_F(WizardNavigation, NoChosenDriveLeavesTheStatusLineAsItWas) {
  Window();  // no drives at all: the list has no row to choose
  EXPECT_EQ(Window().State().SelectedDriveLetter, '?');
  EXPECT_EQ(WizardButtons(), "--C");
  Click("ButtonNext");  // disabled: nothing happens
  EXPECT_EQ(Window().CurrentPage(), app::PageStart);
  // The handler is called directly, past the disabled button: two calls lead from Start over Types
  // to Progress.
  Window().ButtonNextClick();
  Window().ButtonNextClick();
  EXPECT_EQ(Window().CurrentPage(), app::PageProgress);
  // The line holds the letter alone, with neither "(Ready)" nor "(Not ready)" after it.
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "?:\\");
}

TEST_F(WizardNavigation, NextStopsAtFinishAndBackAtStart) {
  AddDrives();
  // Four pages are three steps apart, so the last two of the five calls must be ignored; the same
  // holds for Back below.
  for (int i = 0; i < 5; ++i) Window().ButtonNextClick();
  EXPECT_EQ(Window().CurrentPage(), app::PageFinish);
  for (int i = 0; i < 5; ++i) Window().ButtonBackClick();
  EXPECT_EQ(Window().CurrentPage(), app::PageStart);
}

TEST_F(WizardNavigation, EscapePressesCloseWhileItIsEnabled) {
  AddDrives();
  Window();
  QTest::keyClick(&Window(), Qt::Key_Escape);
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(WizardNavigation, CaptionIsTheProductNameAndVersion) {
  Window();
  // With an empty name the caption comparison could pass without proving anything.
  ASSERT_FALSE(ProductName.empty());
  EXPECT_EQ(Window().windowTitle().toStdString(), ProductName + " v. " + ProductVersion);
  ProductVersion = "9.9";  // the About box sets the caption again when it closes
  // Armed before the click, since a modal dialog keeps the click from returning until it is
  // closed.
  testing_app::AnswerNextModal([](QWidget* about) { about->close(); });
  Click("ButtonAbout");
  EXPECT_EQ(Window().windowTitle().toStdString(), ProductName + " v. 9.9");
}

TEST_F(WizardNavigation, HelpIsLookedUpBesideTheExecutable) {
  Window();
  // rfind with position 0 can match only at the very start, so a result of 0 means the path begins
  // with the program folder.
  EXPECT_EQ(app::ApplicationHelpFile().rfind(GetProgramFolder(), 0), 0u) << app::ApplicationHelpFile();
}

class WizardPageLook : public WizardNavigation, public ::testing::WithParamInterface<int> {};

TEST_P(WizardPageLook, EveryTextFitsAndNoControlsOverlap) {
  AddDrives();
  GoTo(GetParam());
  QWidget* page = Find<QTabWidget>("PageControlMain")->currentWidget();
  const auto problems = testing_app::TextsThatDoNotFit(&Window());
  EXPECT_TRUE(problems.empty()) << testing_app::Describe(problems).toStdString();
  // Checks the controls of the current page; the call on the window below covers the frame around
  // it.
  const auto overlaps = testing_app::OverlappingControls(page);
  EXPECT_TRUE(overlaps.empty()) << testing_app::Describe(overlaps).toStdString();
  const auto frameOverlaps = testing_app::OverlappingControls(&Window());
  EXPECT_TRUE(frameOverlaps.empty()) << testing_app::Describe(frameOverlaps).toStdString();
  Grab(("page-" + std::to_string(GetParam())).c_str());
}

INSTANTIATE_TEST_SUITE_P(Pages, WizardPageLook,
                         ::testing::Values(app::PageStart, app::PageTypes, app::PageProgress, app::PageFinish));

TEST_F(WizardNavigation, WebLabelShowsTheHostAndUnderlinesUnderTheMouse) {
  Window();
  auto* label = Find<QLabel>("LabelWebSite");
  EXPECT_EQ(label->text().toStdString(), app::branding::WebHost());
  EXPECT_FALSE(label->font().underline());
  QTest::mouseMove(label, QPoint(3, 3));
  // Sent straight to the label with no button pressed, so the handler has run by the time the font
  // is checked.
  QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), label->mapToGlobal(QPointF(4, 4)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(label, &move);
  EXPECT_TRUE(label->font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(label, &leave);
  EXPECT_FALSE(label->font().underline());
}

TEST_F(WizardNavigation, AdvancedParametersRefreshesTheFolderWhateverTheAnswer) {
  Window();
  // Changed behind the window's back, so the edit can show the new folder only if it is refreshed
  // after the dialog closes, even on Cancel.
  RecoveryTargetFolder = "/somewhere/else";
  testing_app::AnswerNextModal([](QWidget* dialog) { dialog->close(); });  // as Cancel
  Click("StartButtonAdvParams");
  EXPECT_EQ(Find<QLineEdit>("StartEditDestinationFolderView")->text(), "/somewhere/else");
}

class WizardAdvancedMode : public WizardNavigation, public ::testing::WithParamInterface<bool> {};

TEST_P(WizardAdvancedMode, ShowAdvancedControlsIsThereOnlyInAdvancedMode) {
  StartModules();
  // Set after StartModules, which reads the settings and would replace the value.
  RecoveryAdvancedMode = GetParam();
  // isHidden rather than isVisible: the box is on the Types page, which is not the current one, so
  // isVisible would be false in both modes.
  EXPECT_EQ(!Find<QCheckBox>("TypesCheckBoxShowAdvanced")->isHidden(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, WizardAdvancedMode, ::testing::Bool());

TEST_F(WizardNavigation, AdvancedModeTurnedOffInTheDialogHidesTheBoxButKeepsItsTick) {
  StartModules();
  RecoveryAdvancedMode = true;
  auto* box = Find<QCheckBox>("TypesCheckBoxShowAdvanced");
  box->setChecked(true);
  testing_app::AnswerNextModal([](QWidget* dialog) {
    RecoveryAdvancedMode = false;  // as the dialog's OK would write it
    dialog->close();
  });
  Click("StartButtonAdvParams");
  EXPECT_TRUE(box->isHidden());
  // Hiding must not clear the tick, so code that reads the box cannot take hidden to mean
  // unticked.
  EXPECT_TRUE(box->isChecked());
}

TEST_F(WizardNavigation, FinishPageShowsTheCountOfTheLastScan) {
  AddDrives();
  GoTo(app::PageFinish);
  // No scan has run here, so the count is 0.
  EXPECT_EQ(LabelText("FinishLabel2"), "0");
  Grab("finish");
}

TEST_F(WizardNavigation, ControlsCarryTheirAccessibleNamesAndBuddies) {
  Window();
  for (const char* name : {"StartListViewDrives", "Image1", "ProgressAnimate", "ProgressBar"}) {
    // Looked up as plain QWidget because the four names belong to different control classes.
    EXPECT_FALSE(Window().findChild<QWidget*>(name)->accessibleName().isEmpty()) << name;
  }
  EXPECT_EQ(Find<QLabel>("StartLabel2")->buddy(), Find<QLineEdit>("StartEditDestinationFolderView"));
  EXPECT_EQ(Find<QLabel>("StartLabel1")->buddy(), DriveList());
  EXPECT_EQ(Find<QLabel>("ProgressLabel6")->buddy(), Find<QPlainTextEdit>("ProgressMemoLog"));
}

// The next control in the focus chain that Tab can reach.
QWidget* NextTabStop(QWidget* widget) {
  // The focus chain is a ring, so the loop ends at the widget itself when nothing else takes Tab.
  // Only the focus policy is tested, not whether a control is enabled or visible.
  QWidget* next = widget->nextInFocusChain();
  while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  return next;
}

TEST_F(WizardNavigation, BottomBarTabOrderIsAboutBackNextCloseHelp) {
  Window();
  EXPECT_EQ(NextTabStop(Button("ButtonAbout")), Button("ButtonBack"));
  // With no drives Next is disabled, yet it still counts as a stop because NextTabStop ignores the
  // enabled state.
  EXPECT_EQ(NextTabStop(Button("ButtonBack")), Button("ButtonNext"));
  EXPECT_EQ(NextTabStop(Button("ButtonNext")), Button("ButtonClose"));
  EXPECT_EQ(NextTabStop(Button("ButtonClose")), Button("ButtonHelp"));
}

}  // namespace
}  // namespace wizard_test
