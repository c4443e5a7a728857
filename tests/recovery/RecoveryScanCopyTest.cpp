// A scan with read-ahead on a drive that offers a descriptor lets the system
// copy the sectors of chunks read whole; every byte and line must still be
// what the plain scan gives, whether the copies take all, part or none of
// what they are asked, and sectors that a retry left unread must never be
// copied from the drive.

#include <sys/stat.h>

#include <map>
#include <numeric>

#include "RecoveryScanTestSupport.h"
#include "support/ScratchFolder.h"

namespace scantest {
namespace {

using recovery::ScanOutcome;

struct CopyCase {
  const char* name;
  std::uint32_t sectors;
  std::vector<std::uint32_t> starts;
  std::int32_t sectorsPerRead;
  std::size_t copyLimit;
  std::vector<std::uint32_t> unreadable;  // every read of these fails
  std::set<int> failingWrites;
  bool copiesExpected;
  recovery::SectorRun zeros{0, 0};  // sectors made all zero
  bool holesRefused = false;        // the output set cannot leave holes
};

struct Seen {
  ScanOutcome outcome{};
  std::int32_t readErrors = 0;
  std::vector<std::string> log;
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::size_t written = 0;
  std::size_t copied = 0;
  std::size_t copyCalls = 0;
  std::size_t holes = 0;  // zero bytes left as holes
  std::uint64_t allocated = 0;  // bytes the recovered files take on disk
};

class CopyingScan : public RecoveryScanTest, public ::testing::WithParamInterface<CopyCase> {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    const CopyCase& c = GetParam();
    MakeDrive(c.sectors, c.starts);
    std::fill_n(drive_.begin() + std::size_t{c.zeros.First} * kSector, std::size_t{c.zeros.Count} * kSector, 0);
    kernel_.Drive('E').bytes = drive_;
    const std::string image = (root_ / "drive.img").string();
    testing_support::WriteTextFile(image, std::string(drive_.begin(), drive_.end()));
    kernel_.Drive('E').descriptorFile = image;
    for (std::uint32_t s : c.unreadable) kernel_.FailRead('E', s, platform::SimulatedKernel::kAlways);
    RecoverySectorsToRead = c.sectorsPerRead;
    RecoveryRetryCount = 1;
  }

  Seen Scan(bool readAhead, bool wholeSurveys = false) {
    const CopyCase& c = GetParam();
    std::filesystem::remove_all(OutFolder());
    RecordingObserver observer(state_);
    FaultyOutputFiles files;
    files.copyLimit = c.copyLimit;
    files.failingWrites = c.failingWrites;
    files.holesRefused = c.holesRefused;
    Seen seen;
    {
      recovery::RecoveryScan scan(ProgramRequest(state_, readAhead), state_, observer, files);
      scan.LetSurveysFinishForTesting(wholeSurveys);
      const recovery::ScanResult result = scan.Run();
      seen.outcome = result.Outcome;
      seen.readErrors = result.ReadErrors;
    }
    seen.log = observer.log;
    for (const std::string& name : RecoveredNames()) seen.files[name] = ReadFile(name);
    seen.written = std::accumulate(files.writeSizes.begin(), files.writeSizes.end(), std::size_t{0});
    for (std::size_t size : files.copySizes) seen.copied += std::min(size, c.copyLimit);
    seen.copyCalls = files.copySizes.size();
    if (!c.holesRefused) seen.holes = std::accumulate(files.zeroSizes.begin(), files.zeroSizes.end(), std::size_t{0});
    for (const std::string& name : RecoveredNames()) {
      struct stat info{};
      if (::stat((root_ / "out" / name).c_str(), &info) == 0) seen.allocated += std::uint64_t(info.st_blocks) * 512;
    }
    return seen;
  }
};

TEST_P(CopyingScan, GivesThePlainScansFilesLinesAndCounts) {
  const CopyCase& c = GetParam();
  const Seen plain = Scan(false);
  // However far the read-ahead's surveys get before the scan wants each
  // chunk, the scan's own tests fill in the rest: the same files either way.
  const Seen hurried = Scan(true);
  EXPECT_EQ(hurried.log, plain.log);
  if (c.failingWrites.empty()) {
    EXPECT_EQ(hurried.files, plain.files);
  }
  const Seen copying = Scan(true, true);

  EXPECT_EQ(plain.copyCalls, 0u);
  EXPECT_EQ(copying.outcome, plain.outcome);
  EXPECT_EQ(copying.readErrors, plain.readErrors);
  EXPECT_EQ(copying.log, plain.log);
  if (c.failingWrites.empty()) {
    EXPECT_EQ(copying.files, plain.files);
  } else {
    // The flush whose write failed had copied its first bytes already: the
    // file keeps them, the plain scan's stops before them.
    ASSERT_EQ(copying.files.size(), plain.files.size());
    for (const auto& [name, bytes] : plain.files) {
      const std::vector<std::uint8_t>& longer = copying.files.at(name);
      ASSERT_GE(longer.size(), bytes.size()) << name;
      EXPECT_LE(longer.size() - bytes.size(), c.copyLimit) << name;
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), longer.begin())) << name;
    }
  }
  if (c.copiesExpected) {
    EXPECT_GT(copying.copyCalls, 0u);
  } else {
    EXPECT_EQ(copying.copied, 0u);
  }
  if (plain.outcome == ScanOutcome::Finished) {
    // Nothing is both copied and written: the two add up to the files.
    std::size_t total = 0;
    for (const auto& [name, bytes] : plain.files) total += bytes.size();
    EXPECT_EQ(copying.copied + copying.written + copying.holes, total);
  }
  if (c.zeros.Count * kSector >= recovery::kShortestHole && !c.holesRefused) {
    EXPECT_GT(copying.holes, 0u);
    // The file system may keep a block or two of a hole's edges.
    EXPECT_LT(copying.allocated + c.zeros.Count * kSector / 2, plain.allocated) << "the zeros take space";
  } else {
    EXPECT_EQ(copying.holes, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyingScan,
    ::testing::Values(
        CopyCase{"CopiesWhole", 64, {0, 9, 30, 31}, 8, SIZE_MAX, {}, {}, true},
        CopyCase{"CopiesStopPartWay", 64, {2, 20, 45}, 8, 700, {}, {}, true},
        CopyCase{"SystemCannotCopy", 64, {2, 20, 45}, 8, 0, {}, {}, false},
        CopyCase{"FilesSpanningChunks", 100, {1, 77}, 13, SIZE_MAX, {}, {}, true},
        // Sector 21 stays unreadable through the retries: the chunks that hold
        // it are read again one sector at a time and written from the buffer,
        // so 21 is recovered as the zeros the buffer holds, not the drive's bytes.
        CopyCase{"UnreadableSectorIsNeverCopied", 64, {0, 18}, 8, SIZE_MAX, {21}, {}, true},
        // Copies shorter than a sector leave a write in every flush, so the
        // second write is the same one in both scans.
        CopyCase{"WriteOfTheRestFails", 64, {2, 20, 45}, 8, 100, {}, {2}, true},
        // 400 zero sectors inside the first file, over chunks of 150: each
        // chunk's share of the run long enough becomes a hole.
        CopyCase{"LongZeroRunsBecomeHoles", 700, {3, 650}, 150, SIZE_MAX, {}, {}, true, {40, 400}},
        CopyCase{"ZerosWrittenWhereHolesAreRefused", 700, {3, 650}, 150, SIZE_MAX, {}, {}, true, {40, 400}, true},
        CopyCase{"ShortZeroRunsAreWritten", 700, {3, 650}, 150, SIZE_MAX, {}, {}, true, {200, 100}},
        // A zero run that reaches a file's start: the hole ends where the new
        // file begins, and the new file starts with its signature.
        CopyCase{"HoleEndsAtTheNextFile", 700, {3, 500}, 150, SIZE_MAX, {}, {}, true, {300, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoveryScanTest, ADriveWithoutADescriptorIsNeverCopied) {
  MakeDrive(40, {0, 17});
  readAhead_ = true;
  ASSERT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_TRUE(files_.copySizes.empty());
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 17));
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(17, 23));
}

}  // namespace
}  // namespace scantest
