// The window's scan with "Search only the free space of the file system":
// the same core call as salvix-recover, its line before the first, and a
// drive with no sectors still left alone.
#include <QPlainTextEdit>

#include <cstdlib>
#include <fstream>

#include "WizardFixture.h"
#include "support/DriveImages.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;

QStringList LogLines(QPlainTextEdit* memo) { return memo->toPlainText().split('\n', Qt::SkipEmptyParts); }

class WizardFreeSpace : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    StartModules();
  }
  void TearDown() override {
    RecoveryFreeSpaceOnly = false;
    WizardTest::TearDown();
  }

  // Drive C: a FAT32 card holding one live ZIP file.
  void AddCard() {
    const std::string image = (scratch_ / "card.img").string();
    ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -F 32 -C '" + image + "' 36000 >/dev/null").c_str()), 0);
    std::ofstream(scratch_ / "live.zip", std::ios::binary) << std::string("PK\x03\x04", 4) << std::string(20000, 'z');
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + (scratch_ / "live.zip").string() + "' ::/").c_str()), 0);
    simulated_.AddFileDrive('C', image);
  }

  void StartOnProgress() {
    Window();
    Click("ButtonNext");
    Click("ButtonNext");
    ASSERT_EQ(Window().CurrentPage(), app::PageProgress);
    Click("ProgressButtonStart");
  }
  QPlainTextEdit* Memo() { return Find<QPlainTextEdit>("ProgressMemoLog"); }
};

TEST_F(WizardFreeSpace, TheSettingReadsTheFreeSpaceAndSaysSoFirst) {
  AddCard();
  RecoveryFreeSpaceOnly = true;
  StartOnProgress();
  const QStringList lines = LogLines(Memo());
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Free space only: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(" of 72000 sectors are free; file systems read: FAT32.")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "Recovery started. Current disk C:\\");
  EXPECT_EQ(lines.last(), "Recovery finished.");
  EXPECT_FALSE(lines.contains("Recovering file: archive1.zip...")) << "the live file is not recovered";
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
}

TEST_F(WizardFreeSpace, ADriveWithNoSectorsStillChangesNothing) {
  platform::SimulatedDrive& cdrom = simulated_.AddDrive('D', {});
  cdrom.driveType = platform::DRIVE_CDROM;
  RecoveryFreeSpaceOnly = true;
  StartOnProgress();
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  EXPECT_FALSE(Window().State().ScanDone);
}

}  // namespace
}  // namespace wizard_test
