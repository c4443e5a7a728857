// The scan with the read-ahead turned on: everything a front end sees and
// every byte written is what the scan without it gives; only the sector
// reader sees the extra reads.

#include <map>

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using recovery::ScanOutcome;

std::vector<std::uint64_t> Offsets(std::initializer_list<std::uint32_t> sectors) {
  std::vector<std::uint64_t> offsets;
  for (std::uint32_t s : sectors) offsets.push_back(std::uint64_t{s} * kSector);
  return offsets;
}

// Everything one scan showed and wrote.
struct Observed {
  ScanOutcome outcome{};
  std::int32_t readErrors = 0;
  std::vector<std::string> log;
  std::vector<std::string> events;
  std::vector<std::uint64_t> sectorsShown;
  std::vector<int> percents;
  std::vector<std::int32_t> readErrorsShown;
  std::vector<std::int32_t> filesFoundShown;
  int pumps = 0;
  std::vector<std::size_t> writeSizes;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

struct Scenario {
  const char* name;
  std::uint32_t sectors;
  std::vector<std::uint32_t> starts;
  std::int32_t sectorsPerRead;
  std::int32_t retries;
  std::vector<std::uint32_t> unreadable;  // every read of these fails
  std::optional<std::uint32_t> stopAt;
  std::set<int> failingWrites;
};

class ReadAheadScan : public RecoveryScanTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  Observed ScanWithReadAhead(bool on) {
    const Scenario& s = GetParam();
    RecoverySectorsToRead = s.sectorsPerRead;
    RecoveryRetryCount = s.retries;
    std::filesystem::remove_all(OutFolder());
    RecoveryTargetFolder = OutFolder();
    RecordingObserver observer(state_);
    observer.stopAtSector = s.stopAt;
    FaultyOutputFiles files;
    files.failingWrites = s.failingWrites;

    Observed seen;
    {
      recovery::RecoveryScan scan(ProgramRequest(state_, on), state_, observer, files);
      const recovery::ScanResult result = scan.Run();
      seen.outcome = result.Outcome;
      seen.readErrors = result.ReadErrors;
    }
    seen.log = observer.log;
    seen.events = observer.events;
    seen.sectorsShown.assign(observer.sectorsShown.begin(), observer.sectorsShown.end());
    seen.percents = observer.percents;
    seen.readErrorsShown = observer.readErrorsShown;
    seen.filesFoundShown = observer.filesFoundShown;
    seen.pumps = observer.pumps;
    seen.writeSizes = files.writeSizes;
    for (const std::string& name : RecoveredNames()) seen.files[name] = ReadFile(name);
    return seen;
  }
};

TEST_P(ReadAheadScan, ShowsCountsAndWritesExactlyWhatTheScanWithoutItDoes) {
  const Scenario& s = GetParam();
  MakeDrive(s.sectors, s.starts);
  for (std::uint32_t bad : s.unreadable) kernel_.FailRead('E', bad, platform::SimulatedKernel::kAlways);

  const Observed without = ScanWithReadAhead(false);
  const Observed with = ScanWithReadAhead(true);

  EXPECT_EQ(with.outcome, without.outcome);
  EXPECT_EQ(with.readErrors, without.readErrors);
  EXPECT_EQ(with.log, without.log);
  EXPECT_EQ(with.events, without.events);
  EXPECT_EQ(with.sectorsShown, without.sectorsShown);
  EXPECT_EQ(with.percents, without.percents);
  EXPECT_EQ(with.readErrorsShown, without.readErrorsShown);
  EXPECT_EQ(with.filesFoundShown, without.filesFoundShown);
  EXPECT_EQ(with.pumps, without.pumps);
  EXPECT_EQ(with.writeSizes, without.writeSizes);
  EXPECT_EQ(with.files, without.files);
  EXPECT_FALSE(without.files.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ReadAheadScan,
    ::testing::Values(
        Scenario{"WholeChunks", 64, {0, 9, 17, 40}, 8, 1, {}, std::nullopt, {}},
        Scenario{"LastChunkShort", 61, {0, 30, 60}, 8, 1, {}, std::nullopt, {}},
        Scenario{"OneSectorChunks", 12, {0, 1, 7}, 1, 1, {}, std::nullopt, {}},
        Scenario{"BadSectorTwoRetries", 30, {0, 12}, 8, 2, {4, 13, 29}, std::nullopt, {}},
        Scenario{"BadSectorsNoRetry", 30, {1, 20}, 8, 0, {3, 4, 21}, std::nullopt, {}},
        Scenario{"StopInAChunk", 40, {0, 5, 12}, 8, 1, {}, 3u, {}},
        Scenario{"StopAfterARetry", 40, {0, 5}, 8, 1, {6}, 9u, {}},
        Scenario{"WriteFailsLastInChunk", 24, {0, 2}, 4, 1, {}, std::nullopt, {2}},
        Scenario{"WriteFailsThenSucceeds", 24, {0, 2}, 4, 1, {}, std::nullopt, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sector B = 4 cannot be read; chunks of 8 start at A = 0; two retries. Each
// read-ahead that covers B fails and is thrown away, and the chunk is read
// again the ordinary way: the read errors are the ones of the scan without it.
TEST_F(RecoveryScanTest, FailedReadAheadIsReadAgainWithTheRetryRuleAndItsCount) {
  RecoverySectorsToRead = 8;
  RecoveryRetryCount = 2;
  readAhead_ = true;
  MakeDrive(12, {0});
  kernel_.FailRead('E', 4, platform::SimulatedKernel::kAlways);

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);

  // Chunk 0 read ordinarily; then for 1, 2, 3 and 4 a failed read-ahead before
  // the ordinary attempts; the read-ahead from 5 succeeds and is used.
  EXPECT_THAT(ReadOffsets(), ElementsAreArray(Offsets({0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5})));
  EXPECT_EQ(readErrors_, 4 + 3);
  EXPECT_THAT(observer_.readErrorsShown, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  std::vector<std::uint8_t> expected = drive_;
  std::fill(expected.begin() + 4 * kSector, expected.begin() + 5 * kSector, 0);
  EXPECT_EQ(ReadFile("file1.zip"), expected);
  EXPECT_EQ(observer_.pumps, 1 + 12 + 7);
}

TEST_F(RecoveryScanTest, StopWithReadAheadEndsAfterTheCurrentChunkAndWritesNothingReadAhead) {
  RecoverySectorsToRead = 8;
  readAhead_ = true;
  MakeDrive(24, {0, 5});
  observer_.stopAtSector = 3;

  EXPECT_EQ(RunScan(), ScanOutcome::Cancelled);
  // The next chunk was read ahead...
  EXPECT_THAT(ReadOffsets(), ElementsAreArray(Offsets({0, 8})));
  // ...and none of it reached a file.
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(5, 3));
  EXPECT_EQ(observer_.sectorsShown.back(), 0u);
  EXPECT_EQ(observer_.sectorsShown.size(), 8u + 1);
  EXPECT_EQ(observer_.log.back(), "Recovery cancelled.");
}

TEST_F(RecoveryScanTest, FatalWriteWithReadAheadEndsAfterTheCurrentChunkAndWritesNothingReadAhead) {
  RecoverySectorsToRead = 4;
  files_.failingWrites = {2};
  readAhead_ = true;
  MakeDrive(12, {0, 2});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_THAT(ReadOffsets(), ElementsAreArray(Offsets({0, 4})));
  // file1 got sectors 0-1, file2's write of 2-3 failed; sectors 4-7 never went anywhere.
  EXPECT_THAT(files_.writeSizes, ElementsAre(2 * kSector, 2 * kSector));
  EXPECT_EQ(ReadFile("file2.zip"), std::vector<std::uint8_t>{});
  EXPECT_EQ(files_.opened, files_.closed);
  EXPECT_EQ(observer_.log.back(), "Recovery encountered an fatal error.");
}

}  // namespace
}  // namespace scantest
