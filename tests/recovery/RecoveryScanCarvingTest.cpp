// How the scan cuts the drive into recovered files.

#include <numeric>
#include <random>

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

using ::testing::ElementsAre;
using recovery::ScanOutcome;

// Runs whole scans over simulated drives with signatures planted in chosen sectors, and compares
// the recovered files, log lines, reads and writes with that layout. A file runs from its start to
// the sector before the next start, or to the drive's end. Tests that depend on chunk borders set
// RecoverySectorsToRead before the scan, since it decides how many sectors one read brings.
TEST_F(RecoveryScanTest, StartInSectorZeroOpensFileOneAtOnce) {
  MakeDrive(8, {0});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                                         "Recovery finished."));
  EXPECT_EQ(ReadFile("file1.zip"), drive_);
  EXPECT_EQ(state_.FilesFound, 1);
}

TEST_F(RecoveryScanTest, StartsInConsecutiveSectorsGiveAFileOneSectorLong) {
  MakeDrive(6, {2, 3});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // DriveSectors takes a first sector and a count: the first file is sector 2 alone, the second
  // sectors 3 to 5.
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(2, 1));
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(3, 3));
  EXPECT_THAT(RecoveredNames(), ElementsAre("file1.zip", "file2.zip"));
}

TEST_F(RecoveryScanTest, SectorsBeforeTheFirstStartAreNotWrittenAnywhere) {
  MakeDrive(5, {3});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(RecoveredNames(), ElementsAre("file1.zip"));
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(3, 2));
}

TEST_F(RecoveryScanTest, EachFormatNamesItsFilesWithItsOwnPrefixAndExtension) {
  MakeDrive(6, {0});
  MarkStart(4, kPngSignature);
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // The number runs on across formats, so the first image is number 2.
  EXPECT_THAT(RecoveredNames(), ElementsAre("file1.zip", "image2.png"));
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 4));
  EXPECT_EQ(ReadFile("image2.png"), DriveSectors(4, 2));
}

TEST_F(RecoveryScanTest, LastChunkHoldsExactlyTheRemainingSectors) {
  RecoverySectorsToRead = 4;
  MakeDrive(10, {0});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // Ten sectors in chunks of 4 are read as 4, 4 and 2, at sectors 0, 4 and 8.
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u, 4u * kSector, 8u * kSector));
  std::vector<platform::DWORD> sizes;
  for (const auto& call : kernel_.CallsNamed("ReadFile")) sizes.push_back(call.size);
  EXPECT_THAT(sizes, ElementsAre(4 * kSector, 4 * kSector, 2 * kSector));
  EXPECT_EQ(ReadFile("file1.zip"), drive_);
}

TEST_F(RecoveryScanTest, ObserverHearsOfEverySectorInOrder) {
  RecoverySectorsToRead = 3;
  MakeDrive(8, {1, 6});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  std::vector<std::uint64_t> expected(8);
  std::iota(expected.begin(), expected.end(), 0u);
  expected.push_back(0);  // reset at the end
  EXPECT_EQ(observer_.sectorsShown, expected);
  // Halves go to the even neighbour: sector 1 of 8 is 12.5 and shows 12, sector 3 is 37.5 and
  // shows 38. The last 0 is the reset.
  EXPECT_THAT(observer_.percents, ElementsAre(0, 12, 25, 38, 50, 62, 75, 88, 0));
  // A start counts before its own sector is shown, so the value rises at sectors 1 and 6
  // themselves.
  EXPECT_THAT(observer_.filesFoundShown, ElementsAre(0, 1, 1, 1, 1, 1, 2, 2));
  EXPECT_EQ(observer_.totalShown, 8u);
  // Once at the start, then once per sector.
  EXPECT_EQ(observer_.pumps, 1 + 8);
}

TEST_F(RecoveryScanTest, FileOpenAtTheEndIsClosedWithEverySectorUpToTheLast) {
  RecoverySectorsToRead = 4;
  MakeDrive(11, {5});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // Sectors 5 to 10, which lie in two chunks, the last of them short.
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(5, 6));
  EXPECT_EQ(files_.opened, 1);
  EXPECT_EQ(files_.closed, 1);
}

TEST_F(RecoveryScanTest, SectorsOfOneFileInOneChunkAreWrittenWithOneCall) {
  RecoverySectorsToRead = 8;
  MakeDrive(16, {0, 3});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // The first chunk holds 3 sectors of file 1 and 5 of file 2; the second holds 8 more of file 2.
  // A write ends at a file's end or a chunk's end.
  EXPECT_THAT(files_.writeSizes, ElementsAre(3 * kSector, 5 * kSector, 8 * kSector));
}

TEST_F(RecoveryScanTest, LargerSectorsAreCarvedWhole) {
  RecoverySectorsToRead = 3;
  // With chunks of 3, both files cross a chunk border: sectors 1 to 4 and sectors 5 to 6.
  MakeDrive(7, {1, 5}, 4096);
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(1, 4));
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(5, 2));
}

// Invariants over random layouts: every recovered file is whole sectors, and
// the recovered files in number order are the drive from the first start on.
TEST_F(RecoveryScanTest, RecoveredFilesConcatenatedEqualTheDriveFromTheFirstStart) {
  // A fixed seed, and mt19937's sequence is set by the standard, so a failing layout comes back on
  // every run.
  std::mt19937 random(20261215);
  // 200 is not a multiple of 7, so chunk borders drift against the starts and the last chunk holds
  // 4 sectors.
  RecoverySectorsToRead = 7;
  std::vector<std::uint32_t> starts;
  for (std::uint32_t s = 0; s < 200; ++s) {
    if (random() % 9 == 0) starts.push_back(s);
  }
  // Guards the test itself: too few starts would prove little, and starts.front() needs at least
  // one.
  ASSERT_GT(starts.size(), 5u);
  MakeDrive(200, starts);
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  ASSERT_EQ(static_cast<std::size_t>(state_.FilesFound), starts.size());
  std::vector<std::uint8_t> joined;
  for (std::size_t n = 1; n <= starts.size(); ++n) {
    const auto bytes = ReadFile("file" + std::to_string(n) + ".zip");
    EXPECT_EQ(bytes.size() % kSector, 0u);
    EXPECT_FALSE(bytes.empty());
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(joined, DriveSectors(starts.front(), 200 - starts.front()));
}

}  // namespace
}  // namespace scantest
