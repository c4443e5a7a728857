// The window's scan with "Search only the free space of the file system":
// the same core call as salvix-recover, its line before the first, and a
// drive with no sectors still left alone.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>

#include "ReadGate.h"
#include "WizardFixture.h"
#include "app/ModalAnswer.h"
#include "support/DriveImages.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;

// Each test puts the wizard over the simulated kernel, runs one scan and judges it by the log
// memo, the labels and the window's state. SetUp brings up the modules only; the window is created
// at the first Window() call inside GoToProgress, so a test adds its drive and sets
// RecoveryFreeSpaceOnly before that. The click on Start returns only when the scan is over or
// refused. Whatever has to happen during a scan, such as pressing Stop, opening a gate or
// answering a message box, is therefore armed before the click and runs from the event loop.
const QString kWholeDriveHint =
    "If files are missing, scan the whole drive: clear \"Search only the free space of the file system\" in "
    "Advanced Parameters.";

// Empty parts are dropped so that a trailing line break cannot become the last line; the tests
// index lines from both ends.
QStringList LogLines(QPlainTextEdit* memo) { return memo->toPlainText().split('\n', Qt::SkipEmptyParts); }

class WizardFreeSpace : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    StartModules();
  }
  void TearDown() override {
    // The setting is a global that outlives the fixture. Without this reset it would stay on for
    // the next test, and the whole-drive test relies on finding it off.
    RecoveryFreeSpaceOnly = false;
    WizardTest::TearDown();
  }

  // Drive C: a FAT32 card holding one live ZIP file.
  void AddCard() {
    const std::string image = (scratch_ / "card.img").string();
    // mkfs.vfat counts in blocks of 1024 bytes: 36000 blocks are 36,864,000 bytes, or the 72000
    // sectors of 512 bytes that the tests expect.
    ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -F 32 -C '" + image + "' 36000 >/dev/null").c_str()), 0);
    // Only the ZIP signature is real, the rest is filler; that is enough for the whole-drive scan
    // to report archive1.zip.
    std::ofstream(scratch_ / "live.zip", std::ios::binary) << std::string("PK\x03\x04", 4) << std::string(20000, 'z');
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + (scratch_ / "live.zip").string() + "' ::/").c_str()), 0);
    simulated_.AddFileDrive('C', image);
  }

  void GoToProgress() {
    Window();
    Click("ButtonNext");
    Click("ButtonNext");
    ASSERT_EQ(Window().CurrentPage(), app::PageProgress);
  }
  void StartOnProgress() {
    GoToProgress();
    Click("ProgressButtonStart");
  }
  QPlainTextEdit* Memo() { return Find<QPlainTextEdit>("ProgressMemoLog"); }
};

TEST_F(WizardFreeSpace, TheSettingReadsTheFreeSpaceAndSaysSoFirst) {
  AddCard();
  RecoveryFreeSpaceOnly = true;
  StartOnProgress();
  const QStringList lines = LogLines(Memo());
  // Guards the fixed indexes below, lines[1] and lines.size() - 2 among them.
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Free space only: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(" of 72000 sectors are free; file systems read: FAT32.")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "Recovery started. Current disk C:\\");
  EXPECT_EQ(lines[lines.size() - 2], "Recovery finished.");
  EXPECT_EQ(lines.last(), kWholeDriveHint) << "the run ends saying how to scan the whole drive";
  EXPECT_FALSE(lines.contains("Recovering file: archive1.zip...")) << "the live file is not recovered";
  // The total covers the sectors to be scanned, not the drive, so it must fall below the 72000
  // that the whole-drive scan shows.
  EXPECT_LT(LabelText("ProgressLabelTotalSectors").toLongLong(), 72000);
}

TEST_F(WizardFreeSpace, OffTheWholeDriveIsReadAndTheLiveFileComesBack) {
  AddCard();
  StartOnProgress();
  const QStringList lines = LogLines(Memo());
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], "Recovery started. Current disk C:\\");
  EXPECT_TRUE(lines.contains("Recovering file: archive1.zip..."));
  EXPECT_EQ(LabelText("ProgressLabelTotalSectors"), "72000");
  EXPECT_FALSE(lines.contains(kWholeDriveHint));
}

TEST_F(WizardFreeSpace, ADriveWithNoSectorsStillChangesNothing) {
  platform::SimulatedDrive& cdrom = simulated_.AddDrive('D', {});
  cdrom.driveType = platform::DRIVE_CDROM;
  RecoveryFreeSpaceOnly = true;
  QString text;
  // Armed before Start, because the box is modal and holds up the click until it is answered.
  testing_app::AnswerNextMessageBox("OK", nullptr, &text);
  StartOnProgress();
  EXPECT_TRUE(text.startsWith("Drive D:\\ has no sectors")) << text.toStdString();
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  // A refused scan leaves ScanDone false, whereas a cancelled one sets it.
  EXPECT_FALSE(Window().State().ScanDone);
}

TEST_F(WizardFreeSpace, TheWindowAnswersWhileTheMapIsBuiltAndStopEndsTheBuild) {
  AddCard();
  RecoveryFreeSpaceOnly = true;
  GoToProgress();
  bool stopWasEnabled = false;
  QString statusDuringBuild;
  // Runs at the window's first turn of events once the build has begun.
  QTimer::singleShot(0, [&] {
    stopWasEnabled = Button("ProgressButtonStop")->isEnabled();
    statusDuringBuild = LabelText("LabelStatus");
    Click("ProgressButtonStop");
  });
  Click("ProgressButtonStart");
  EXPECT_TRUE(stopWasEnabled);
  EXPECT_EQ(statusDuringBuild, "Busy");
  // The whole log is compared: a stop during the build leaves out the free-space line, the start
  // line and the closing hint.
  EXPECT_EQ(LogLines(Memo()), QStringList{"Recovery cancelled."}) << "nothing read after the stop";
  EXPECT_TRUE(Window().State().ScanDone);
  EXPECT_FALSE(Window().State().Busy);
  EXPECT_EQ(LabelText("LabelStatus"), "Idle");
  EXPECT_TRUE(Button("ProgressButtonStart")->isEnabled());
  EXPECT_FALSE(Button("ProgressButtonStop")->isEnabled());
}

// The map is built on the scan's thread: the window's timers run while the
// file system's first read is held, and only they let it go.
TEST_F(WizardFreeSpace, TheWindowDrawsWhileTheMapIsBuilt) {
  AddCard();
  RecoveryFreeSpaceOnly = true;
  GoToProgress();
  ReadGate gate;
  // Sector 0 holds the boot sector, which has to be read before the map can be built.
  gate.Install(simulated_.Drive('C'), 0);
  int ticksWhileHeld = 0;
  QString statusWhileHeld;
  QTimer ticks;
  ticks.setInterval(1);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    // Ticks before the read is held do not count. The third one opens the gate; if the window's
    // thread were blocked no tick would come, and the gate would time out.
    if (!gate.Held() || ticksWhileHeld == 3) return;
    statusWhileHeld = LabelText("LabelStatus");
    if (++ticksWhileHeld == 3) gate.Open();
  });
  ticks.start();
  Click("ProgressButtonStart");
  ticks.stop();

  EXPECT_FALSE(gate.TimedOut());
  EXPECT_GE(ticksWhileHeld, 3);
  EXPECT_EQ(statusWhileHeld, "Busy");
  const QStringList lines = LogLines(Memo());
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith("Free space only: ")) << lines[0].toStdString();
  EXPECT_EQ(lines.last(), kWholeDriveHint);
}

TEST_F(WizardFreeSpace, AFileSystemThatClaimsEverySectorEndsFinishedWithNoFiles) {
  const std::string image = (scratch_ / "full.img").string();
  const std::string filler = (scratch_ / "filler.bin").string();
  // Fills the data area exactly: a 1440 KiB floppy has 2880 sectors, less 1 boot sector, two FATs
  // of 9 and 14 for the root directory, which leaves 2847 × 512 = 1,457,664 bytes.
  std::ofstream(filler, std::ios::binary) << std::string(1457664, 'F');
  ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -C '" + image + "' 1440 >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + filler + "' ::/").c_str()), 0);
  simulated_.AddFileDrive('C', image);
  RecoveryFreeSpaceOnly = true;
  StartOnProgress();
  // No "Recovery started" line appears, since there is nothing to scan, yet the run counts as
  // finished and still ends with the hint.
  EXPECT_EQ(LogLines(Memo()),
            (QStringList{"Free space only: 0 of 2880 sectors are free; file systems read: FAT12.",
                         "Free space only: the file system claims every sector, so there is nothing to scan.",
                         "Recovery finished.", kWholeDriveHint}));
  EXPECT_TRUE(Window().State().ScanDone);
  EXPECT_EQ(Window().State().FilesFound, 0);
  EXPECT_TRUE(Button("ButtonNext")->isEnabled()) << "on to the Finish page";
}

}  // namespace
}  // namespace wizard_test
