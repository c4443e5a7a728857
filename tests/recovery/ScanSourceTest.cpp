// What a scan reads with and without the free-space option: the drive, or a
// view of it handed to the scan, never installed for the rest of the process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "drives/IORoutines.h"
#include "platform/ExitProc.h"
#include "platform/simulated/SimulatedKernel.h"
#include "recovery/ScanSource.h"
#include "RecoveryScanTestSupport.h"
#include "support/DriveImages.h"
#include "support/FileSystemImages.h"
#include "support/ScratchFolder.h"

namespace {

using ::testing::MatchesRegex;
using testing_support::ScratchFolder;

// Drives are numbered from A = 1, so E is 5; ScanSource takes the letter instead.
constexpr std::uint8_t kDriveE = 5;

// Puts a simulated kernel in place of the current one for each test. Many tests then check that
// CurrentKernel is still this object, which shows that a ScanSource keeps its view to itself.
class ScanSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::SetCurrentKernel(&kernel_);
    // Comes after the kernel is set, so that the I/O routines start up on the simulated one; the
    // test of the older family has to start them again after changing the kernel.
    InitIORoutines();
  }
  void TearDown() override {
    // Undone in the reverse order, while the simulated kernel is still the current one.
    FinalizeIORoutines();
    platform::SetCurrentKernel(previous_);
  }

  // A FAT32 card image whose first data sectors are taken by a file.
  void AddCard() {
    const std::string image = scratch_ / "card.img";
    // The size is in KiB: 36000 KiB are 72000 sectors of 512 bytes, the total the log line must
    // name. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -F 32 -C '" + image + "' 36000 >/dev/null").c_str()), 0);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before mcopy reads it.
    std::ofstream(scratch_ / "live.bin", std::ios::binary) << std::string(8192, 'L');
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + (scratch_ / "live.bin") + "' ::/").c_str()), 0);
    kernel_.AddFileDrive('E', image);
  }

  // Reads through the drive's number, as the rest of the program does, and so shows whether the
  // letter still leads to the drive itself.
  std::vector<std::uint8_t> FirstSector() {
    std::vector<std::uint8_t> sector(512);
    EXPECT_TRUE(ReadSectors(kDriveE, 0, 1, sector.data()));
    return sector;
  }

  ScratchFolder scratch_;
  platform::SimulatedKernel kernel_;
  platform::Kernel* previous_ = nullptr;
};

TEST_F(ScanSourceTest, OffTheDriveIsReadAsEverAndNothingIsSaid) {
  AddCard();
  const recovery::ScanSource source('E', false);
  EXPECT_EQ(source.LogLine(), "");
  EXPECT_FALSE(source.ReadsView());
  EXPECT_EQ(&platform::CurrentKernel(), &kernel_);
}

TEST_F(ScanSourceTest, TheViewIsTheScansAloneAndTheDriveStaysItself) {
  AddCard();
  TDiskGeometry drive;
  ASSERT_TRUE(GetDiskGeometry(kDriveE, drive));
  const std::vector<std::uint8_t> bootSector = FirstSector();
  // Byte 510 of a boot sector starts the 55 AA signature, which proves that the card was really
  // read.
  EXPECT_EQ(bootSector[510], 0x55);
  // A lower-case letter must reach the same drive.
  const recovery::ScanSource source('e', true);
  ASSERT_TRUE(source.ReadsView());
  EXPECT_THAT(source.LogLine(),
              MatchesRegex("Free space only: [0-9]+ of 72000 sectors are free; file systems read: FAT32\\."));
  const std::shared_ptr<platform::SectorSource> view = source.View();
  EXPECT_LT(view->SectorCount(), drive.TotalSectors);
  // The free count in the log and the length of the view have to be the same number.
  EXPECT_THAT(source.LogLine(), ::testing::HasSubstr(std::to_string(view->SectorCount()) + " of "));
  std::vector<std::uint8_t> viewFirst(512);
  // Sector 0 of the view is the first free sector of the drive, not its boot sector.
  ASSERT_TRUE(view->Read(0, 1, viewFirst.data()));
  EXPECT_NE(viewFirst, bootSector) << "the view's first sector is free space";
  EXPECT_EQ(&platform::CurrentKernel(), &kernel_);
  EXPECT_EQ(FirstSector(), bootSector) << "the drive's letter still reads the drive";
}

TEST_F(ScanSourceTest, WithoutAFileSystemTheWholeDriveIsReadAndSaysSo) {
  kernel_.AddDrive('E', std::vector<std::uint8_t>(64 * 512, 0xAB));
  const recovery::ScanSource source('E', true);
  EXPECT_EQ(source.LogLine(), "Free space only: no file system could be read; the whole drive is scanned.");
  EXPECT_FALSE(source.ReadsView());
  EXPECT_EQ(&platform::CurrentKernel(), &kernel_);
}

TEST_F(ScanSourceTest, ADriveWithoutSectorsGetsNoLine) {
  // A drive with no bytes, such as an empty CD drive. There is nothing to read, so not even the
  // line about scanning the whole drive is given.
  platform::SimulatedDrive& cdrom = kernel_.AddDrive('E', {});
  cdrom.driveType = platform::DRIVE_CDROM;
  const recovery::ScanSource source('E', true);
  EXPECT_EQ(source.LogLine(), "");
  EXPECT_FALSE(source.ReadsView());
}

TEST_F(ScanSourceTest, TheOlderFamilyReadsTheWholeDrive) {
  // The routines are closed, the kernel is switched to the older family, and they are started
  // again, since they were first started on the other family in SetUp.
  FinalizeIORoutines();
  kernel_.Set9x(4, 10);
  InitIORoutines();
  AddCard();
  // Matches the 72000 sectors of the card. The card does hold a FAT32 file system, so the fallback
  // comes from the family and not from an unreadable card.
  for (platform::SimulatedDosParams& params : kernel_.Drive('E').dosParams) params.totalSectors32 = 72000;
  const recovery::ScanSource source('E', true);
  EXPECT_EQ(source.LogLine(), "Free space only: no file system could be read; the whole drive is scanned.");
  EXPECT_FALSE(source.ReadsView());
}

// A 1440 KiB FAT12 floppy whose one file fills every cluster.
std::string MakeFullFloppy(const ScratchFolder& scratch) {
  const std::string image = scratch / "full.img";
  const std::string filler = scratch / "filler.bin";
  // A floppy of 2880 sectors loses 1 to the boot sector, 18 to the two FATs and 14 to the root
  // folder. The remaining 2847 * 512 = 1457664 bytes are filled to the last cluster.
  std::ofstream(filler, std::ios::binary) << std::string(1457664, 'F');
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -C '" + image + "' 1440 >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + filler + "' ::/").c_str()), 0);
  return image;
}

TEST_F(ScanSourceTest, ADamagedFileSystemIsSetAsideAndTheWholeDriveIsRead) {
  const std::string image = scratch_ / "exfat.img";
  if (!testing_support::MakeFileSystemImage(testing_support::FileSystemKind::Exfat, image, 64)) {
    GTEST_SKIP() << "mkfs.exfat is missing (exfatprogs)";
  }
  // Eight bytes of 0xFF read as 18446744073709551615 sectors, far more than the 64 MiB image's
  // 131072, so the map built from this file system cannot be believed.
  testing_support::Overwrite(image, 72, std::vector<std::uint8_t>(8, 0xFF));  // the volume's length
  kernel_.AddFileDrive('E', image);
  const recovery::ScanSource source('E', true);
  EXPECT_EQ(source.LogLine(),
            "Free space only: the exFAT file system looks damaged (it claims 18446744073709551615 blocks of 512 "
            "bytes, more than the 131072 the drive holds); the whole drive is scanned.");
  EXPECT_FALSE(source.ReadsView());
  // Damage is neither a stop nor a full drive; either of those would end the run without a scan.
  EXPECT_FALSE(source.Stopped());
  EXPECT_FALSE(source.NothingFree());
  EXPECT_EQ(&platform::CurrentKernel(), &kernel_);
}

TEST_F(ScanSourceTest, AStopDuringTheBuildEndsTheRunCancelledWithNothingRead) {
  AddCard();
  int asked = 0;
  // Says yes twice and no at the third question, so the stop comes after the build has begun.
  const recovery::ScanSource source('E', true, [&] { return ++asked < 3; });
  EXPECT_TRUE(source.Stopped());
  EXPECT_FALSE(source.ReadsView());
  EXPECT_EQ(source.LogLine(), "");
  recovery::TScanState state;
  // Values left over from an earlier run, so that the checks below can tell a reset from a state
  // that was never touched.
  state.FilesFound = 7;
  state.Busy = true;
  scantest::RecordingObserver observer(state);
  EXPECT_EQ(source.EndWithoutScan(state, observer, "hint"), recovery::ScanOutcome::Cancelled);
  // The hint is missing: it belongs to a finished run, not to a cancelled one.
  EXPECT_THAT(observer.log, ::testing::ElementsAre("Recovery cancelled."));
  EXPECT_THAT(observer.events, ::testing::ElementsAre("idle"));
  EXPECT_TRUE(state.ScanDone);
  EXPECT_FALSE(state.Busy);
  EXPECT_EQ(state.FilesFound, 0);
}

TEST_F(ScanSourceTest, AFileSystemThatClaimsEverySectorEndsTheRunFinishedWithNoFiles) {
  kernel_.AddFileDrive('E', MakeFullFloppy(scratch_));
  const recovery::ScanSource source('E', true);
  EXPECT_TRUE(source.NothingFree());
  EXPECT_FALSE(source.ReadsView());
  // The 1440 KiB floppy has 2880 sectors, and the one file leaves none of them free.
  EXPECT_EQ(source.LogLine(), "Free space only: 0 of 2880 sectors are free; file systems read: FAT12.");
  recovery::TScanState state;
  scantest::RecordingObserver observer(state);
  // Finished and not cancelled, since the question was answered: there is no free space. The hint
  // follows because the used sectors were not looked at.
  EXPECT_EQ(source.EndWithoutScan(state, observer, "If files are missing, scan the whole drive: so."),
            recovery::ScanOutcome::Finished);
  EXPECT_THAT(observer.log,
              ::testing::ElementsAre("Free space only: the file system claims every sector, so there is nothing to scan.",
                                     "Recovery finished.", "If files are missing, scan the whole drive: so."));
  EXPECT_TRUE(state.ScanDone);
  EXPECT_EQ(state.FilesFound, 0);
}

TEST_F(ScanSourceTest, ARunWithSomethingToReadIsNotEndedEarly) {
  AddCard();
  for (const bool freeSpaceOnly : {false, true}) {
    const recovery::ScanSource source('E', freeSpaceOnly);
    recovery::TScanState state;
    scantest::RecordingObserver observer(state);
    // No outcome means that the caller should go on and scan; log and state must then be left as
    // they were.
    EXPECT_EQ(source.EndWithoutScan(state, observer, "hint"), std::nullopt);
    EXPECT_THAT(observer.log, ::testing::IsEmpty());
    EXPECT_FALSE(state.ScanDone);
  }
}

TEST(FreeSpaceLogLine, NamesEveryFileSystemRead) {
  platform::FreeSpaceFinding finding;
  finding.driveBytes = 1000 * 512;
  finding.bytesPerSector = 512;
  finding.fileSystems = {"FAT32", "ext4"};
  // The free count is the sum of the run lengths in sectors: (5120 + 15360) / 512 = 40.
  finding.freeRuns = {{0, 10 * 512}, {4096, 30 * 512}};
  EXPECT_EQ(recovery::FreeSpaceLogLine(finding),
            "Free space only: 40 of 1000 sectors are free; file systems read: FAT32, ext4.");
  // No finding at all gives the fallback line.
  EXPECT_EQ(recovery::FreeSpaceLogLine(std::nullopt),
            "Free space only: no file system could be read; the whole drive is scanned.");
}

TEST(FreeSpaceLogLine, NamesTheFirstDamagedFileSystemAndWhy) {
  platform::FreeSpaceFinding finding;
  finding.driveBytes = 1000 * 512;
  finding.bytesPerSector = 512;
  finding.fileSystems = {"NTFS"};
  // A doubt outweighs the NTFS that was read: a map with one damaged part is not used. Only the
  // first of the two doubts is named.
  finding.doubts = {{"FAT32", "its boot region is odd"}, {"ext4", "it is odd too"}};
  EXPECT_EQ(recovery::FreeSpaceLogLine(finding),
            "Free space only: the FAT32 file system looks damaged (its boot region is odd); the whole drive is "
            "scanned.");
}

}  // namespace
