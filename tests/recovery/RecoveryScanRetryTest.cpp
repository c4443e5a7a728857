// Reads that fail: counted, retried sector by sector, never the end of a scan.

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

// Sector B = 4 cannot be read; chunks of 8 sectors start at A = 0; two retries.
TEST_F(RecoveryScanTest, UnreadableSectorCostsOneErrorPerChunkStartBeforeItAndThreeAtIt) {
  RecoverySectorsToRead = 8;
  RecoveryRetryCount = 2;
  MakeDrive(12, {0});
  kernel_.FailRead('E', 4, platform::SimulatedKernel::kAlways);

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);

  // Whole chunk, then the one sector, from A up to B; three tries at B; whole again after B.
  EXPECT_THAT(ReadOffsets(), ElementsAreArray(Offsets({0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5})));
  EXPECT_EQ(readErrors_, 4 + 3);
  EXPECT_THAT(observer_.readErrorsShown, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  // B is processed from the zeroed buffer; every other sector as read.
  std::vector<std::uint8_t> expected = drive_;
  std::fill(expected.begin() + 4 * kSector, expected.begin() + 5 * kSector, 0);
  EXPECT_EQ(ReadFile("file1.zip"), expected);
  // One pump per failed attempt on top of one per sector and one at the start.
  EXPECT_EQ(observer_.pumps, 1 + 12 + 7);
}

TEST_F(RecoveryScanTest, ReadThatSucceedsOnRetryLeavesTheChunkOneSectorLong) {
  RecoverySectorsToRead = 8;
  RecoveryRetryCount = 1;
  MakeDrive(8, {0});
  kernel_.FailRead('E', 0, 1);  // only the whole-chunk read fails

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(ReadOffsets(), ElementsAreArray(Offsets({0, 0, 1})));
  EXPECT_EQ(readErrors_, 1);
  EXPECT_EQ(ReadFile("file1.zip"), drive_);
}

class RecoveryScanNoRetryTest : public RecoveryScanTest, public ::testing::WithParamInterface<int> {};

// With no retries, each chunk start gets one attempt, and a failed sector is
// processed from zeros even though it alone could have been read.
TEST_P(RecoveryScanNoRetryTest, OneAttemptPerChunkStart) {
  RecoverySectorsToRead = 8;
  RecoveryRetryCount = GetParam();
  MakeDrive(8, {1, 5});
  kernel_.FailRead('E', 3, platform::SimulatedKernel::kAlways);

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(ReadOffsets(), ElementsAreArray(Offsets({0, 1, 2, 3, 4})));
  EXPECT_EQ(readErrors_, 4);
  // The start in sector 1 was lost with its zeroed sector; the one in 5 was read.
  EXPECT_EQ(state_.FilesFound, 1);
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(5, 3));
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, RecoveryScanNoRetryTest, ::testing::Values(0, -1, -100));

TEST_F(RecoveryScanTest, DriveThatCannotBeReadAtAllStillEndsFinished) {
  RecoverySectorsToRead = 4;
  RecoveryRetryCount = 1;
  MakeDrive(3, {});
  for (std::uint32_t s = 0; s < 3; ++s) kernel_.FailRead('E', s, platform::SimulatedKernel::kAlways);

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(readErrors_, 6);
  EXPECT_EQ(observer_.log.back(), "Recovery finished.");
  EXPECT_TRUE(RecoveredNames().empty());
}

}  // namespace
}  // namespace scantest
