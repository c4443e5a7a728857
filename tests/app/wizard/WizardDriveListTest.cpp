// The Start page's drive list: its rows, the chosen drive, Rescan, and on
// Linux the tooltips and "Open Image...".
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "app/ModalAnswer.h"
#include "WizardFixture.h"
#include "platform/linux/LinuxKernel.h"
#include "support/DriveImages.h"
#include "support/FakeSysfs.h"

namespace wizard_test {
namespace {

// Reads a row as the user sees it, so a test can compare the whole row with one vector. The row
// must exist: topLevelItem gives null for an index past the end, and the loop would dereference
// it.
std::vector<std::string> RowTexts(QTreeWidget* list, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < list->columnCount(); ++column) {
    texts.push_back(list->topLevelItem(row)->text(column).toStdString());
  }
  return texts;
}

class WizardDriveList : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    // The default locale decides the thousands separator in Total Space, so it is fixed before a
    // test builds its window. Under a German locale the expected "2,048" would come out as
    // "2.048".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    // setDefault holds for the whole process, so without this the US format would leak into the
    // tests that run afterwards.
    QLocale::setDefault(QLocale::system());
    WizardTest::TearDown();
  }
  // No drive chosen ('?'), Next disabled.
  void ExpectNoDriveChosen() {
    // SelectedDrive counts letters from A as 1 (A is 1, D is 4, E is 5), which leaves 0 free to
    // mean no drive, to match the '?' letter.
    EXPECT_EQ(Window().State().SelectedDriveLetter, '?');
    EXPECT_EQ(Window().State().SelectedDrive, 0);
    EXPECT_EQ(WizardButtons(), "--C");
  }
  // A: an empty floppy drive, C: a labelled fixed drive, E: an unlabelled card.
  void AddMachine() {
    platform::SimulatedDrive& floppy = simulated_.AddDrive('A', {});
    floppy.driveType = platform::DRIVE_REMOVABLE;
    // With no medium the row still appears, but with a size of 0, a serial number of 00000000 and
    // the status "No media".
    floppy.mediaPresent = false;
    platform::SimulatedDrive& fixed = simulated_.AddDrive('C', std::vector<std::uint8_t>(4096, 0));
    fixed.label = "SYSTEM";
    fixed.serial = 0x1A2B3C4D;
    // The reported size is set apart from the 4096 bytes of contents, so the list can show an 80
    // GB drive without the test holding one in memory. The card below sets none and shows the
    // 2,048 bytes of its contents.
    fixed.totalBytes = 80026361856ULL;
    platform::SimulatedDrive& card = simulated_.AddDrive('E', std::vector<std::uint8_t>(2048, 0));
    card.driveType = platform::DRIVE_REMOVABLE;
    // A short number on purpose: the S/N column must pad it to eight digits, 0000BEEF.
    card.serial = 0xBEEF;
  }
};

TEST_F(WizardDriveList, ColumnsHaveTheirCaptionsWidthsAndAlignments) {
  Window();
  QTreeWidget* list = DriveList();
  const char* captions[] = {"Drive", "Type", "Total Space", "S/N", "Status"};
  const int widths[] = {90, 70, 100, 70, 70};
  ASSERT_EQ(list->columnCount(), 5);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(list->headerItem()->text(column), captions[column]);
    EXPECT_EQ(list->columnWidth(column), widths[column]);
  }
  // The alignment is a set of flags that may also carry a vertical part, so only the right-aligned
  // bit is tested, not equality.
  EXPECT_TRUE(list->headerItem()->textAlignment(2) & Qt::AlignRight);
  EXPECT_FALSE(list->header()->sectionsClickable());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(WizardDriveList, RowsShowEachDriveInLetterOrder) {
  AddMachine();
  Window();
  QTreeWidget* list = DriveList();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  // A drive without a label shows its bare letter; a label follows in parentheses, as in "C
  // (SYSTEM)" in the next row.
  EXPECT_EQ(RowTexts(list, 0), (std::vector<std::string>{"A", "Removable", "0", "00000000", "No media"}));
  EXPECT_EQ(RowTexts(list, 1),
            (std::vector<std::string>{"C (SYSTEM)", "Fixed", "80,026,361,856", "1A2B3C4D", "Ready"}));
  EXPECT_EQ(RowTexts(list, 2), (std::vector<std::string>{"E", "Removable", "2,048", "0000BEEF", "Ready"}));
  EXPECT_TRUE(list->topLevelItem(1)->textAlignment(2) & Qt::AlignRight);
  Grab("start-drives");
}

// One size with the locale it is shown in and the text expected; a negative size stands for one
// that is not known.
struct SizeRow {
  QLocale::Language language;
  QLocale::Territory territory;
  std::int64_t size;
  const char* text;
};

// Needs neither a window nor modules, because FormatDriveSize works from the size and the default
// locale alone.
class DriveSizeText : public ::testing::TestWithParam<SizeRow> {};

TEST_P(DriveSizeText, UsesTheUsersThousandsSeparator) {
  QLocale::setDefault(QLocale(GetParam().language, GetParam().territory));
  // An EXPECT, not an ASSERT: a fatal failure would return here and skip the line that puts the
  // system's locale back.
  EXPECT_EQ(app::FormatDriveSize(GetParam().size).toStdString(), GetParam().text);
  QLocale::setDefault(QLocale::system());
}

// 999 and 2048 lie on either side of the first separator, 1000000 needs two of them, the German
// row swaps the comma for a dot, and -1 gives words in place of a number.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DriveSizeText,
    ::testing::Values(SizeRow{QLocale::English, QLocale::UnitedStates, 0, "0"},
                      SizeRow{QLocale::English, QLocale::UnitedStates, 999, "999"},
                      SizeRow{QLocale::English, QLocale::UnitedStates, 2048, "2,048"},
                      SizeRow{QLocale::English, QLocale::UnitedStates, 1000000, "1,000,000"},
                      SizeRow{QLocale::German, QLocale::Germany, 1474560, "1.474.560"},
                      SizeRow{QLocale::English, QLocale::UnitedStates, -1, "not available"}));

// The choice of E does not survive leaving the page: Next and then Back enters Start again, which
// chooses row 0, so the letter goes from E to A and the number from 5 to 1.
TEST_F(WizardDriveList, FirstRowIsChosenAtStartAndOnEveryReturnToStart) {
  AddMachine();
  Window();
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'A');
  ClickRow(2);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'E');
  EXPECT_EQ(Window().State().SelectedDrive, 5);
  Click("ButtonNext");
  Click("ButtonBack");
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'A');
  EXPECT_EQ(Window().State().SelectedDrive, 1);
  EXPECT_EQ(DriveList()->currentItem(), DriveList()->topLevelItem(0));
  EXPECT_TRUE(DriveList()->topLevelItem(0)->isSelected());
  EXPECT_EQ(WizardButtons(), "-NC");
}

// The choice lives in the window's state, not in the highlight. Rescan leaves no current row, yet
// the state still holds C and Next stays enabled, so a test must not infer the choice from
// currentItem.
TEST_F(WizardDriveList, RescanKeepsTheChoiceAndClearsTheHighlight) {
  AddMachine();
  Window();
  ClickRow(1);
  Click("StartButtonRescan");
  EXPECT_EQ(DriveList()->topLevelItemCount(), 3);
  EXPECT_TRUE(DriveList()->selectedItems().isEmpty());
  EXPECT_EQ(DriveList()->currentItem(), nullptr);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
  EXPECT_EQ(WizardButtons(), "-NC");
}

TEST_F(WizardDriveList, ClickWhereNoRowHasTheFocusChoosesNoneAndDisablesNext) {
  AddMachine();
  Window();
  // The rescan leaves the list with no current row, which is the condition this test is about; the
  // click on the empty area then drops the choice that the rescan had kept.
  Click("StartButtonRescan");
  ClickBelowRows();
  ExpectNoDriveChosen();
}

// A highlight moved by the keyboard chooses the drive as a click does, and
// the Progress page then names that drive.
TEST_F(WizardDriveList, KeyboardHighlightChoosesTheDriveAsAClickDoes) {
  AddMachine();
  Window();
  DriveList()->setFocus();
  // Row 0 is current when the window opens, so two Downs reach row 2 (E) and the later Up goes
  // back to row 1 (C).
  QTest::keyClick(DriveList(), Qt::Key_Down);
  QTest::keyClick(DriveList(), Qt::Key_Down);
  EXPECT_EQ(DriveList()->currentItem(), DriveList()->topLevelItem(2));
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'E');
  EXPECT_EQ(Window().State().SelectedDrive, 5);
  EXPECT_EQ(WizardButtons(), "-NC");
  QTest::keyClick(DriveList(), Qt::Key_Up);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
  Click("ButtonNext");
  Click("ButtonNext");
  EXPECT_EQ(Window().CurrentPage(), app::PageProgress);
  const QString driveLine = LabelText("ProgressLabelDestinationFolder");
  // Only the start of the line is compared, because the readiness that follows the letter is not
  // what this test checks.
  EXPECT_TRUE(driveLine.startsWith("C:\\")) << driveLine.toStdString();
}

// After a rescan no row has the focus; keys then move a highlight, and the
// row they leave highlighted is the choice; a rescan alone changes nothing.
TEST_F(WizardDriveList, KeyboardAfterRescanChoosesTheRowItHighlights) {
  AddMachine();
  Window();
  ClickRow(1);
  Click("StartButtonRescan");
  // Checked before any key is pressed, to tell what the rescan does (nothing to the choice) from
  // what the keys do afterwards.
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
  DriveList()->setFocus();
  // With no row focused, the first key highlights the first row.
  QTest::keyClick(DriveList(), Qt::Key_Down);
  EXPECT_EQ(DriveList()->currentItem(), DriveList()->topLevelItem(0));
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'A');
  // End jumps from row 0 to the last row, E, so the choice must follow a move of more than one row
  // as well.
  QTest::keyClick(DriveList(), Qt::Key_End);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'E');
  QTest::keyClick(DriveList(), Qt::Key_Up);
  EXPECT_EQ(DriveList()->currentItem(), DriveList()->topLevelItem(1));
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
}

// The row keeps its drive's letter apart from its caption: a caption that
// does not begin with the letter still chooses that row's drive.
TEST_F(WizardDriveList, ChosenDriveComesFromTheRowNotItsCaption) {
  AddMachine();
  Window();
  // The new caption begins with "C", which is itself the letter of a drive in this machine. A
  // choice read from the caption would give C without any error, where the row's own letter gives
  // E.
  DriveList()->topLevelItem(2)->setText(0, "Card in the reader");
  ClickRow(2);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'E');
  EXPECT_EQ(Window().State().SelectedDrive, 5);
  EXPECT_EQ(WizardButtons(), "-NC");
}

// A highlight taken off every row chooses none, as a click where no row has
// the focus does.
TEST_F(WizardDriveList, HighlightLeavingEveryRowChoosesNone) {
  AddMachine();
  Window();
  DriveList()->setFocus();
  // Clears the current row from code, with no mouse or key event, so the choice has to follow the
  // change of current row itself and not just clicks.
  DriveList()->setCurrentItem(nullptr);
  ExpectNoDriveChosen();
}

// The floppy is row 0 and so is chosen from the start. A drive that is not ready does not block
// Next; the Progress page is where the user learns that it cannot be read, with the reason in the
// tooltip.
TEST_F(WizardDriveList, ADriveWithoutMediumIsNotReadyOnTheProgressPageAndSaysWhy) {
  AddMachine();
  Window();
  EXPECT_EQ(RowTexts(DriveList(), 0)[4], "No media");
  Click("ButtonNext");
  Click("ButtonNext");
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "A:\\ (Not ready)");
  EXPECT_EQ(Find<QLabel>("ProgressLabelDestinationFolder")->toolTip(), "There is no medium in the drive.");
}

TEST_F(WizardDriveList, FillRestoresTheCursorAndRedrawing) {
  AddMachine();
  Window();
  Click("StartButtonRescan");
  // Qt keeps override cursors on a stack, so null proves that each one set during the refill was
  // also taken off. One left behind would show over the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(DriveList()->updatesEnabled());
}

// Linux: letters from drives.conf and /sys, with tooltips and images.
class WizardLinuxDrives : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    std::filesystem::create_directories(scratch_ / "sys" / "class" / "block");
    std::filesystem::create_directories(scratch_ / "dev");
    // These folders must exist before a test writes drives.conf or fake device entries into them.
    std::filesystem::create_directories(scratch_ / "config");
    image_ = (scratch_ / "card.img").string();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // image. The serial number and label given here are what the list must show later.
    ASSERT_TRUE(testing_support::MakeVfatImage(image_, "ABCD1234", "CARD", 1440));
  }
  // Call this after writing drives.conf and the fake devices and before the first Window(): when
  // no modules are up, Window() starts them over the simulated kernel, and the test would then
  // look at the wrong machine.
  void StartLinux() {
    platform::LinuxKernel::Options options;
    options.sysfsRoot = (scratch_ / "sys").string();
    options.devRoot = (scratch_ / "dev").string();
    options.configFolder = (scratch_ / "config").string();
    kernel_ = std::make_unique<platform::LinuxKernel>(options);
    // The modules get a plain pointer while the fixture keeps ownership. Members are destroyed
    // only after TearDown, which has by then put the previous kernel back, so the pointer does not
    // dangle.
    StartModules(kernel_.get());
  }
  void WriteDrivesConf(const std::string& text) { testing_support::WriteTextFile(scratch_ / "config" / "drives.conf", text); }

  std::unique_ptr<platform::LinuxKernel> kernel_;
  std::string image_;
};

TEST_F(WizardLinuxDrives, TooltipNamesTheImageBehindTheLetter) {
  WriteDrivesConf("E: " + image_ + "\n");
  StartLinux();
  Window();
  ASSERT_EQ(DriveList()->topLevelItemCount(), 1);
  EXPECT_EQ(RowTexts(DriveList(), 0)[0], "E (CARD)");
  EXPECT_EQ(RowTexts(DriveList(), 0)[3], "ABCD1234");
  // The tooltip is set on each of the five cells, so it appears wherever in the row the mouse
  // rests.
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(DriveList()->topLevelItem(0)->toolTip(column).toStdString(), "Disk image " + image_);
  }
}

TEST_F(WizardLinuxDrives, TooltipSaysWhyADeviceCannotBeRead) {
  testing_support::FakeSysfs sysfs(scratch_ / "sys");
  sysfs.AddDisk("sdz", 8, 240);
  // Linux gives this size in 512-byte sectors, so 2048 means 1 MiB. The device is listed from
  // sysfs alone; no node is made under the scratch dev folder, which is why reading it fails with
  // "No such file or directory".
  testing_support::WriteTextFile(scratch_ / "sys" / "class" / "block" / "sdz" / "size", "2048\n");
  StartLinux();
  Window();
  ASSERT_EQ(DriveList()->topLevelItemCount(), 1);
  const std::string tip = DriveList()->topLevelItem(0)->toolTip(0).toStdString();
  const std::string node = (scratch_ / "dev" / "sdz").string();
  EXPECT_EQ(tip, "Device " + node + "\nCannot find " + node + ": No such file or directory.");
}

// The list's Status and the Progress page's drive line come from one test;
// the line carries the reason as its tooltip.
TEST_F(WizardLinuxDrives, ListAndProgressPageAgreeOnADeviceThatCannotBeRead) {
  testing_support::FakeSysfs sysfs(scratch_ / "sys");
  sysfs.AddDisk("sdz", 8, 240);
  testing_support::WriteTextFile(scratch_ / "sys" / "class" / "block" / "sdz" / "size", "2048\n");
  StartLinux();
  Window();
  ASSERT_EQ(DriveList()->topLevelItemCount(), 1);
  EXPECT_EQ(RowTexts(DriveList(), 0)[4], "Not ready");
  Click("ButtonNext");
  Click("ButtonNext");
  const std::string node = (scratch_ / "dev" / "sdz").string();
  // The test writes no drives.conf, so the letter C was given to the disk automatically.
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "C:\\ (Not ready)");
  EXPECT_EQ(Find<QLabel>("ProgressLabelDestinationFolder")->toolTip().toStdString(),
            "Cannot find " + node + ": No such file or directory.");
  EXPECT_FALSE(Button("ProgressButtonStart")->isEnabled());
}

TEST_F(WizardLinuxDrives, AReadableImageIsReadyInTheListAndOnTheProgressPageWithNoReason) {
  WriteDrivesConf("E: " + image_ + "\n");
  StartLinux();
  Window();
  EXPECT_EQ(RowTexts(DriveList(), 0)[4], "Ready");
  Click("ButtonNext");
  Click("ButtonNext");
  EXPECT_EQ(LabelText("ProgressLabelDestinationFolder"), "E:\\ (Ready)");
  // The tooltip holds only a reason for not being ready, so a ready drive must leave it empty.
  EXPECT_TRUE(Find<QLabel>("ProgressLabelDestinationFolder")->toolTip().isEmpty());
}

// Entries of drives.conf that are left out are shown once at start, each
// with its reason; the line comes quoted, a control character written as an
// escape (\x01), and a long line is cut.
TEST_F(WizardLinuxDrives, IgnoredDriveMapLinesAreShownOnceAtStart) {
  const std::string missing = (scratch_ / "missing.img").string();
  const std::string folder = scratch_.string();
  // The hex escape ends at the "t", which is not a hex digit, so the string holds one control
  // character and then "text". The 300 letters make the line long enough to be cut.
  const std::string junk = "junk\x01text " + std::string(300, 'x');
  WriteDrivesConf("E: " + image_ + "\nF: " + missing + "\nG: " + folder + "\n" + junk + "\n");
  StartLinux();
  QString caption, text;
  // Set up before Window(), because a modal box holds up the code that shows it and there would be
  // no later chance to answer.
  testing_app::AnswerNextMessageBox("OK", &caption, &text);
  Window();
  // The box follows the window's first show.
  ASSERT_TRUE(QTest::qWaitFor([&caption] { return !caption.isEmpty(); }));
  EXPECT_EQ(caption, "Drive map");
  const QString conf = QString::fromStdString((scratch_ / "config" / "drives.conf").string());
  // The doubled backslash stands for the four visible characters \x01: the box must show the
  // escape and not the control character itself.
  const QString junkShown = QString("drives.conf line 4 skipped: expected a drive letter and a colon, then a path "
                                    "(\"E: /home/me/card.img [512]\"): \"junk\\x01text ");
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 7) << text.toStdString();
  EXPECT_EQ(lines[0], "These entries of your drive map " + conf + " were ignored:");
  // Lines that do not read come first, then those whose drive cannot be made.
  EXPECT_TRUE(lines[2].startsWith(junkShown)) << lines[2].toStdString();
  // The limit of 200 characters includes the closing "...".
  EXPECT_EQ(lines[2].size(), 200);
  EXPECT_TRUE(lines[2].endsWith("..."));
  EXPECT_EQ(lines[3], QString::fromStdString("drives.conf line 2 skipped: F: " + missing + ": No such file or directory"));
  EXPECT_EQ(lines[4], QString::fromStdString("drives.conf line 3 skipped: G: " + folder +
                                             ": not a disk image file or a block device"));
  EXPECT_EQ(lines[6], "Mend or remove them, then click Rescan on the Start page.");
  // The good line still gives its drive; a rescan says nothing again.
  EXPECT_EQ(RowTexts(DriveList(), 0)[0], "E (CARD)");
  Click("StartButtonRescan");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WizardLinuxDrives, ADriveMapWithNothingIgnoredShowsNoBox) {
  // A comment line is not an ignored entry, so it must not bring up the box.
  WriteDrivesConf("# my card\nE: " + image_ + "\n");
  StartLinux();
  QString caption;
  testing_app::AnswerNextMessageBox("OK", &caption, nullptr, 200);
  Window();
  QCoreApplication::processEvents();  // where the box would come
  EXPECT_TRUE(caption.isEmpty()) << caption.toStdString();
  EXPECT_EQ(DriveList()->topLevelItemCount(), 1);
}

TEST_F(WizardLinuxDrives, TooltipSaysAnUnreadableImageNeedsReadPermission) {
  // Permission bits do not stop root, so under root the image would stay readable and the expected
  // tooltip would not appear.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; the permission answer needs another user";
  WriteDrivesConf("E: " + image_ + "\n");
  // Mode 0 does not hinder the clean-up afterwards, since removing a file needs write permission
  // on its folder and not on the file.
  ASSERT_EQ(::chmod(image_.c_str(), 0), 0);
  StartLinux();
  Window();
  const std::string tip = DriveList()->topLevelItem(0)->toolTip(0).toStdString();
  EXPECT_NE(tip.find("the image file needs read permission for this user"), std::string::npos) << tip;
}

TEST_F(WizardLinuxDrives, OpenImageMapsAFreeLetterAndChoosesIt) {
  WriteDrivesConf("C: " + image_ + "\n");
  const std::string second = (scratch_ / "second.img").string();
  ASSERT_TRUE(testing_support::MakeVfatImage(second, "00C0FFEE", "", 1440));
  StartLinux();
  Window();
  ASSERT_EQ(Window().State().SelectedDriveLetter, 'C');

  // Prepared before the click, because the dialog runs inside it and Click returns only once the
  // dialog is closed.
  testing_app::AnswerNextModal([&second](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    dialog->selectFile(QString::fromStdString(second));
    // QFileDialog declares accept as protected while QDialog has it public, hence the cast. The
    // call is virtual, so the file dialog's own accept still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  Click("StartButtonOpenImage");

  ASSERT_EQ(DriveList()->topLevelItemCount(), 2);
  EXPECT_EQ(RowTexts(DriveList(), 1)[0], "D");
  EXPECT_EQ(RowTexts(DriveList(), 1)[3], "00C0FFEE");
  // C is taken by the drive map, so the image gets the next letter, D, which is number 4. The new
  // row becomes both the current row and the choice.
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'D');
  EXPECT_EQ(Window().State().SelectedDrive, 4);
  EXPECT_EQ(DriveList()->currentItem(), DriveList()->topLevelItem(1));
  EXPECT_EQ(WizardButtons(), "-NC");
  // For this run only: the user's drive map is left as it was.
  EXPECT_EQ(e2e::ReadWholeFile(scratch_ / "config" / "drives.conf"), "C: " + image_ + "\n");
}

TEST_F(WizardLinuxDrives, OpenImageThatCannotBeMappedSaysWhyAndKeepsTheChoice) {
  WriteDrivesConf("C: " + image_ + "\n");
  StartLinux();
  Window();
  QString text;
  testing_app::AnswerNextMessageBox("OK", nullptr, &text);
  // Calls OpenImage directly and so passes by the file dialog, which would stand in the way of
  // choosing a file that does not exist.
  Window().OpenImage(QString::fromStdString((scratch_ / "no-such.img").string()));
  EXPECT_TRUE(text.contains("no-such.img")) << text.toStdString();
  EXPECT_TRUE(text.contains("No such file")) << text.toStdString();
  EXPECT_EQ(DriveList()->topLevelItemCount(), 1);
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
}

TEST_F(WizardLinuxDrives, OpenImageIsOfferedInTheListsContextMenu) {
  StartLinux();
  Window();
  ASSERT_EQ(DriveList()->topLevelItemCount(), 0);
  const QString image = QString::fromStdString(image_);
  QStringList commands;
  // Started before the signal is emitted, because the menu runs its own event loop inside that
  // call and only a timer can act while it is open.
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (const QAction* action : menu->actions()) commands << action->text();
    // The answer to the file dialog must be in place before Return is pressed, since the menu
    // command opens that dialog.
    testing_app::AnswerNextModal([&image](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        dialog->selectFile(image);
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    // Return triggers the active action, and a menu just opened may have none, so the first one is
    // made active.
    menu->setActiveAction(menu->actions().constFirst());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // Stands in for the right click: the signal is raised by hand, and by the time it returns the
  // menu and the dialog have both been dealt with.
  emit DriveList()->customContextMenuRequested(QPoint(10, 10));

  EXPECT_EQ(commands, QStringList{"Open Image..."});
  ASSERT_EQ(DriveList()->topLevelItemCount(), 1);
  // Even with no other drive in the list, the first letter given to an image is C, not A.
  EXPECT_EQ(Window().State().SelectedDriveLetter, 'C');
}

TEST_F(WizardDriveList, OpenImageOnAMachineWithItsOwnLettersSaysSo) {
  AddMachine();
  Window();
  QString text;
  testing_app::AnswerNextMessageBox("OK", nullptr, &text);
  Window().OpenImage("/tmp/card.img");
  EXPECT_TRUE(text.contains("cannot be added")) << text.toStdString();
  // The refusal leaves the list as it was, with the three drives of the simulated machine.
  EXPECT_EQ(DriveList()->topLevelItemCount(), 3);
}

}  // namespace
}  // namespace wizard_test
