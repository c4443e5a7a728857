// Deleted files the file system still maps whole come back from their runs
// under their names: a file split around other data comes back joined, a file
// whose format is not searched comes back all the same, and a file whose
// first sector the scan began at is that file, never a second one.

#include "RecoveryScanTestSupport.h"
#include "ReportReading.h"

namespace scantest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using recovery::ScanOutcome;
using ::testing::Contains;
using ::testing::ElementsAre;

// Adds a hand-made listing of deleted files to the base fixture. A test lays out the drive, calls
// List() for each deleted file, then Scan(), and compares what was written with DriveBytes().
class RecoveryScanMappedFilesTest : public RecoveryScanTest {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    RecoveryOriginalNames = true;
    RecoveryWriteReport = true;
  }
  // Both settings go back to off before the base class cleans up, mirroring SetUp() in reverse.
  void TearDown() override {
    RecoveryOriginalNames = false;
    RecoveryWriteReport = false;
    RecoveryScanTest::TearDown();
  }

  // Lists `name` with its bytes at the drive's `runs` (sector, byte count).
  void List(const std::string& name, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& runs) {
    platform::DeletedEntry entry;
    entry.name = name;
    entry.firstByte = std::uint64_t{runs.front().first} * kSector;
    entry.modified = 1622903420;
    for (const auto& [sector, length] : runs) {
      entry.runs.push_back({std::uint64_t{sector} * kSector, length});
      entry.size += length;
    }
    listing_.entries.push_back(std::move(entry));
  }

  // Builds the expected content by joining the runs in the order given, not in drive order. Every
  // run must end inside drive_, since the iterators are not checked.
  Bytes DriveBytes(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& runs) const {
    std::vector<std::uint8_t> bytes;
    for (const auto& [sector, length] : runs) {
      const auto begin = drive_.begin() + std::size_t{sector} * kSector;
      bytes.insert(bytes.end(), begin, begin + static_cast<std::ptrdiff_t>(length));
    }
    return bytes;
  }

  // The listing goes in before Run(), so List() has to be called first. The whole result stays in
  // result_ for tests that read the report.
  ScanOutcome Scan() {
    recovery::RecoveryScan scan(ProgramRequest(state_), state_, observer_, files_);
    scan.SetDeletedEntriesForTesting(listing_);
    result_ = scan.Run();
    return result_.Outcome;
  }

  platform::DeletedEntryListing listing_{{"NTFS"}, {}, false};
};

TEST_F(RecoveryScanMappedFilesTest, ASplitFileComesBackJoinedFromItsRunsAndWhatLiesBetweenIsCarvedApart) {
  // split.zip: sectors 2-3 and 7 (300 bytes of it); a file of its own at 5.
  MakeDrive(10, {2, 5});
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> runs = {{2, 2 * kSector}, {7, 300}};
  List("split.zip", runs);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("split.zip"), DriveBytes(runs));
  // The carve runs from sector 5 to the end of the drive, so sector 7 ends up in both files. It is
  // number 2 because split.zip was counted first.
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(5, 5));
  EXPECT_EQ(state_.FilesFound, 2);
  EXPECT_THAT(observer_.log, Contains("Recovering file: split.zip..."));
  const reporttest::XmlReport xml = reporttest::ReadXmlReport(result_.ReportXml);
  ASSERT_EQ(xml.files.size(), 2u);
  EXPECT_EQ(xml.files[0].name, "split.zip");
  // Each Run reads offset in the file, offset on the drive, length. The second piece starts in the
  // file where the first one ended, at 2 * kSector.
  EXPECT_THAT(xml.files[0].runs, ElementsAre(reporttest::Run{0, 2 * kSector, 2 * kSector},
                                             reporttest::Run{2 * kSector, 7 * kSector, 300}));
  EXPECT_EQ(xml.files[0].ending, "listed-size");
}

TEST_F(RecoveryScanMappedFilesTest, AFileWhoseFormatIsNotSearchedComesBackNamedAndCounted) {
  MakeDrive(8, {0});
  // No start lies at sector 3, so only the listing can bring this file back. Both lengths end
  // inside a sector, which shows that runs are cut to the byte.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> runs = {{3, kSector + 17}, {6, 40}};
  List("notes.txt", runs);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("notes.txt"), DriveBytes(runs));
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 8)) << "the carve is as before";
  EXPECT_EQ(state_.FilesFound, 2);
  // The order matters: the carved file is announced first, the mapped one after it.
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\",
                                         "Original names: 1 deleted files listed; file systems read: NTFS.",
                                         "Recovering file: file1.zip...", "Recovering file: notes.txt...",
                                         "Recovery finished."));
}

TEST_F(RecoveryScanMappedFilesTest, AFileTheScanBeganAtItsFirstSectorIsThatFileNeverASecondOne) {
  MakeDrive(6, {1});
  List("photo.zip", {{1, 3 * kSector}});

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_THAT(RecoveredNames(), ElementsAre("photo.zip", "report.csv", "report.xml"));
  // The listing says 3 sectors, yet sectors 1 to 5 are written: for a file in one piece the
  // listing gives the name, not the length.
  EXPECT_EQ(ReadFile("photo.zip"), DriveSectors(1, 5)) << "carved as ever: one piece";
  EXPECT_EQ(state_.FilesFound, 1);
}

TEST_F(RecoveryScanMappedFilesTest, AStoppedScanWritesNoMappedFileAfterTheLastChunk) {
  // With no starts on the drive, the listed file is the only one that could be written, so an
  // empty folder proves it was left out.
  MakeDrive(8, {});
  List("late.txt", {{6, 100}});
  observer_.stopAtSector = 2;

  ASSERT_EQ(Scan(), ScanOutcome::Cancelled);
  EXPECT_TRUE(RecoveredNames().empty());
  EXPECT_EQ(state_.FilesFound, 0);
}

}  // namespace
}  // namespace scantest
