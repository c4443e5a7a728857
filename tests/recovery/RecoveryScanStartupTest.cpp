// The start and the end of a scan: what is checked, shown and set.

#include <cmath>
#include <random>

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

using ::testing::ElementsAre;
using recovery::ScanOutcome;

TEST_F(RecoveryScanTest, DriveWithoutSectorsChangesNothingAndSaysNothing) {
  MakeDrive(0, {});
  // Values that a scan of a drive with sectors would reset, planted so that any write to the state
  // before the early return shows up.
  state_.FilesFound = 7;
  state_.CancelRequested = true;

  EXPECT_EQ(RunScan(), ScanOutcome::NothingToScan);
  EXPECT_TRUE(observer_.log.empty());
  EXPECT_TRUE(observer_.events.empty());
  EXPECT_EQ(observer_.pumps, 0);
  EXPECT_EQ(state_.FilesFound, 7);
  EXPECT_TRUE(state_.CancelRequested);
  EXPECT_FALSE(state_.ScanDone);
  EXPECT_FALSE(std::filesystem::exists(OutFolder()));
  EXPECT_EQ(result_.TargetFolder, "");  // no separator appended either
  EXPECT_TRUE(result_.FilesWritten.empty());
}

TEST_F(RecoveryScanTest, MissingTrailingSeparatorIsAppendedToTheFolderTheResultReports) {
  MakeDrive(2, {0});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(result_.TargetFolder, OutFolder() + "/");
  EXPECT_EQ(RecoveryTargetFolder, OutFolder()) << "the scan writes no setting";
  EXPECT_THAT(RecoveredNames(), ElementsAre("file1.zip"));
  // The reported paths are the folder with its separator followed by the name, so they can be
  // compared as plain strings.
  EXPECT_THAT(result_.FilesWritten, ElementsAre(OutFolder() + "/file1.zip"));
}

TEST_F(RecoveryScanTest, PresentTrailingSeparatorIsKept) {
  RecoveryTargetFolder = OutFolder() + "/";
  MakeDrive(2, {0});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // Exactly one separator is expected; a second one appended blindly would give "out//".
  EXPECT_EQ(result_.TargetFolder, OutFolder() + "/");
}

TEST_F(RecoveryScanTest, TargetFolderIsCreatedWithItsParents) {
  // SetUp creates only root_, so all three levels are missing when the scan starts.
  RecoveryTargetFolder = (root_ / "a" / "b" / "c").string();
  MakeDrive(2, {0});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_TRUE(std::filesystem::exists(root_ / "a" / "b" / "c" / "file1.zip"));
}

TEST_F(RecoveryScanTest, StateAndControlsFollowTheScanFromStartToEnd) {
  state_.FilesFound = 9;
  state_.CancelRequested = true;  // a Stop left over from before is forgotten
  MakeDrive(3, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // CheckState records the Busy flag at the moment of the call. "check busy" therefore proves that
  // the flag is set before the observer is asked to check, and ShowBusy follows.
  EXPECT_THAT(observer_.events, ElementsAre("running", "check busy", "busy", "idle"));
  EXPECT_FALSE(state_.CancelRequested);
  EXPECT_FALSE(state_.Busy);
  EXPECT_TRUE(state_.ScanDone);
  EXPECT_EQ(state_.FilesFound, 1);
  EXPECT_EQ(state_.Geometry.TotalSectors, 3u);
  EXPECT_EQ(state_.Geometry.BytesPerSector, kSector);
  EXPECT_EQ(observer_.readErrorsShown.front(), 0);
  // The displays are put back to zero at the end, so the last values shown are not those of the
  // last sector.
  EXPECT_EQ(observer_.percents.back(), 0);
  EXPECT_EQ(observer_.sectorsShown.back(), 0u);
}

TEST_F(RecoveryScanTest, EmptyTargetFolderEndsTheScanBeforeAnythingIsRead) {
  RecoveryTargetFolder.clear();
  MakeDrive(4, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  // The folder is checked before the scan announces itself, so the "Recovery started" line is
  // absent here.
  EXPECT_THAT(observer_.log, ElementsAre("Error: No destination folder is set.", "Recovery encountered an fatal error."));
  EXPECT_TRUE(ReadOffsets().empty());
  EXPECT_TRUE(files_.foldersOpened.empty());
  // An empty folder must stay empty: with a separator appended it would become "/", the root of
  // the file system.
  EXPECT_TRUE(result_.TargetFolder.empty());
  EXPECT_FALSE(state_.Busy);
  EXPECT_TRUE(state_.ScanDone);
}

TEST_F(RecoveryScanTest, FolderOnTheScannedDriveIsRefusedBeforeAnythingIsCreated) {
  MakeDrive(4, {0});
  // The simulated drive claims root_, and the target folder lies below it, so the match has to
  // cover subfolders too.
  kernel_.Drive('E').paths = {root_.string()};

  EXPECT_EQ(RunScan(), ScanOutcome::Cancelled);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovery cancelled."));
  EXPECT_THAT(observer_.warnings,
              ElementsAre("Destination folder is on the same drive as source.\n\n"
                          "Click \"Back\" and then \"Advanced Parameters\" to change destination location of "
                          "recovered files."));
  EXPECT_TRUE(files_.foldersOpened.empty());
  EXPECT_FALSE(std::filesystem::exists(OutFolder()));
  EXPECT_TRUE(ReadOffsets().empty());
  // The refusal is carried out as a cancellation, which is why the outcome is Cancelled and not
  // FatalError.
  EXPECT_TRUE(state_.CancelRequested);
  EXPECT_TRUE(state_.ScanDone);
}

TEST_F(RecoveryScanTest, FolderOnAnotherDriveIsAccepted) {
  MakeDrive(2, {0});
  kernel_.Drive('E').paths = {"/somewhere/else"};
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_TRUE(observer_.warnings.empty());
}

TEST_F(RecoveryScanTest, ScanPreparesTheCatalogueInRecoveryOrder) {
  // The later format comes first once sorted, so its prefix names the file.
  AddFormat({"Zip first", "early", "zip", "0=#$50,1=#$4B"});
  // Index 2 is the format just added, after Zip and Png with orders 0 and 1, so -1 sorts it to the
  // front. Its two bytes also begin the Zip signature: both formats match sector 0, and the first
  // in order wins.
  DataStorage->Formats[2]->Order = -1;
  MakeDrive(2, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(RecoveredNames(), ElementsAre("early1.zip"));
  // Sorting moves the entries of the catalogue itself, so an index taken before a scan may name
  // another format afterwards.
  EXPECT_EQ(DataStorage->Formats[0]->Title, "Zip first");
}

struct ChunkRow {
  std::int32_t setting;
  std::uint32_t bytesPerSector;
  std::uint32_t sectors;
};

void PrintTo(const ChunkRow& row, std::ostream* os) { *os << row.setting << " sectors of " << row.bytesPerSector; }

class SectorsPerChunkTest : public ::testing::TestWithParam<ChunkRow> {};

// The second check holds for each row apart from its expected number: whatever count is returned,
// that many sectors must fit in the scan buffer.
TEST_P(SectorsPerChunkTest, ChunkIsAtLeastOneSectorAndFitsTheBuffer) {
  const ChunkRow row = GetParam();
  const std::uint32_t sectors = recovery::SectorsPerChunk(row.setting, row.bytesPerSector);
  EXPECT_EQ(sectors, row.sectors);
  EXPECT_LE(std::size_t{sectors} * row.bytesPerSector, recovery::ScanBufferSize);
}

// Settings below 1 become 1. Chunks are cut to 10485760 bytes, so 10000 sectors of 2048 become
// 5120 and 30000 of 512 become 20480. The count has its own ceiling of 65535, reached with
// one-byte sectors. A sector one byte over the limit still gives a chunk of 1, never 0, which
// would stop the scan from advancing.
INSTANTIATE_TEST_SUITE_P(Rows, SectorsPerChunkTest,
                         ::testing::Values(ChunkRow{5000, 512, 5000}, ChunkRow{1, 512, 1}, ChunkRow{0, 512, 1},
                                           ChunkRow{-7, 512, 1}, ChunkRow{10000, 512, 10000},
                                           ChunkRow{10000, 2048, 5120}, ChunkRow{10000, 4096, 2560},
                                           ChunkRow{30000, 512, 20480}, ChunkRow{1 << 30, 1, 65535},
                                           ChunkRow{5, 10485761, 1}));

TEST_F(RecoveryScanTest, ChunkOfLargeSectorsIsShortenedToTheBuffer) {
  RecoverySectorsToRead = 10000;
  MakeDrive(2600, {0}, 4096);
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // The first read takes 2560 sectors and the second the remaining 40; the file comparison then
  // shows that nothing is lost or repeated where the chunks meet.
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u, 2560u * 4096));
  EXPECT_EQ(ReadFile("file1.zip"), drive_);
}

TEST_F(RecoveryScanTest, SectorsPerReadBelowOneReadsOneSectorAtATime) {
  RecoverySectorsToRead = 0;
  MakeDrive(3, {0});
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u, kSector, 2u * kSector));
  EXPECT_EQ(ReadFile("file1.zip"), drive_);
}

struct PercentRow {
  std::uint64_t sector;
  std::uint64_t total;
  int percent;
};

void PrintTo(const PercentRow& row, std::ostream* os) { *os << row.sector << " of " << row.total; }

class ScanPercentTest : public ::testing::TestWithParam<PercentRow> {};

TEST_P(ScanPercentTest, RoundsHalvesToEven) {
  EXPECT_EQ(recovery::ScanPercent(GetParam().sector, GetParam().total), GetParam().percent);
}

// Exact halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38,
// and 59 and 61 of 200 both give 30. The last row shows that 100 can appear before the final
// sector is done.
INSTANTIATE_TEST_SUITE_P(Rows, ScanPercentTest,
                         ::testing::Values(PercentRow{0, 3, 0}, PercentRow{1, 3, 33}, PercentRow{2, 3, 67},
                                           PercentRow{1, 8, 12}, PercentRow{3, 8, 38}, PercentRow{1, 200, 0},
                                           PercentRow{3, 200, 2}, PercentRow{5, 200, 2},
                                           PercentRow{59, 200, 30}, PercentRow{61, 200, 30},
                                           PercentRow{4294967294u, 4294967295u, 100}));

// Below 2^32 sectors the integer rounding gives what the division in extended
// precision rounded half to even gives, except at exact halves: there the
// division's own error may land either side (59 of 200 gave 29), and the
// integers decide them exactly (see the wide scan tests).
TEST(ScanPercent, EqualsExtendedPrecisionRoundedHalfToEven) {
  // The fixed seed makes each run test the same pairs, so a failure can be repeated.
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; ++i) {
    // Odd rounds draw from the whole 32-bit range, even rounds from 1 to 1000, where small
    // fractions are common. Adding 1 keeps the total from being zero, which the modulo below and
    // the division need.
    const auto total = static_cast<std::uint32_t>(random() % (i % 2 ? 0xFFFFFFFFull : 1000) + 1);
    const auto sector = static_cast<std::uint32_t>(random() % total);
    // The percentage is an exact half when sector * 200 / total is a whole odd number. 59 of 200
    // gives 59 and is skipped; 1 of 4 gives 50, which is 25 percent exactly, and is kept. The
    // product is taken in 64 bits because it outgrows 32 for large sectors.
    if (std::uint64_t{sector} * 200 % total == 0 && std::uint64_t{sector} * 200 / total % 2 == 1) continue;
    const long double percent = static_cast<long double>(sector) / total * 100.0L;
    // nearbyintl follows the current rounding mode, so the comparison relies on the default, to
    // nearest with halves to even.
    ASSERT_EQ(recovery::ScanPercent(sector, total), static_cast<int>(std::nearbyintl(percent)))
        << sector << " of " << total;
  }
}

}  // namespace
}  // namespace scantest
