/*
 * Checks the arithmetic that lays separate byte runs of a drive end to end as one continuous view,
 * and the reverse question of which bytes the runs leave out. Building a map sorts and joins its
 * runs; Pieces then turns a range of the view back into drive ranges, split where a run ends.
 * RunsOutside works on a plain list of runs and a size, without a map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/DriveView.h"
#include "support/ByteRunPrinting.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


TEST(DriveViewMap, RunsAreSortedJoinedAndEmptyOnesDropped) {
  // 0-1024 swallows 300-400 and meets 1024-1536, giving 1536 bytes from 0; 4000-4200 overlaps
  // 4096-4608, giving 608 bytes from 4000.
  const DriveViewMap map({{4096, 512}, {0, 1024}, {1024, 512}, {300, 100}, {8192, 0}, {4000, 200}});
  EXPECT_THAT(map.Runs(), ElementsAre(ByteRun{0, 1536}, ByteRun{4000, 608}));
  EXPECT_EQ(map.Size(), 1536u + 608u);
}

TEST(DriveViewMap, AnEmptyMapHasNoBytesAndNoPieces) {
  const DriveViewMap map;
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_THAT(map.Pieces(0, 512), IsEmpty());
}

struct PieceRow {
  const char* name;
  std::uint64_t viewOffset;
  std::uint64_t length;
  std::vector<ByteRun> pieces;
};

class DriveViewPiecesTest : public ::testing::TestWithParam<PieceRow> {};

// Three runs: sectors 2-4, sector 9 and sectors 12-19 of a 512-byte drive.
const DriveViewMap kMap({{2 * 512, 3 * 512}, {9 * 512, 512}, {12 * 512, 8 * 512}});

TEST_P(DriveViewPiecesTest, AViewRangeBecomesOnePiecePerRunTouched) {
  EXPECT_EQ(kMap.Pieces(GetParam().viewOffset, GetParam().length), GetParam().pieces);
}

// In the view the runs of kMap begin at bytes 0, 1536 and 2048, and the view ends at 6144. A range
// at 10 * 512 = 5120 is therefore 3072 bytes, or six sectors, into the third run: it starts at
// sector 18 and has 1024 of its 5000 bytes left.
INSTANTIATE_TEST_SUITE_P(
    Rows, DriveViewPiecesTest,
    ::testing::Values(
        PieceRow{"InsideTheFirstRun", 512, 1024, {{3 * 512, 1024}}},
        PieceRow{"AByteRangeInsideARun", 100, 50, {{2 * 512 + 100, 50}}},
        PieceRow{"FromTheFirstRunIntoTheSecond", 2 * 512, 1024, {{4 * 512, 512}, {9 * 512, 512}}},
        PieceRow{"AcrossAllThreeRuns", 0, 12 * 512, {{2 * 512, 3 * 512}, {9 * 512, 512}, {12 * 512, 8 * 512}}},
        PieceRow{"StartingExactlyAtARun", 3 * 512, 512, {{9 * 512, 512}}},
        PieceRow{"TheLastPartialRunIsCutAtTheViewsEnd", 10 * 512, 5000, {{18 * 512, 1024}}},
        PieceRow{"PastTheEndThereIsNothing", 12 * 512, 512, {}},
        PieceRow{"NothingAskedNothingGiven", 512, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutsideRow {
  const char* name;
  std::vector<ByteRun> runs;
  std::uint64_t size;
  std::vector<ByteRun> outside;
};

class RunsOutsideTest : public ::testing::TestWithParam<OutsideRow> {};

TEST_P(RunsOutsideTest, AnswersTheGapsInOrder) {
  EXPECT_EQ(RunsOutside(GetParam().runs, GetParam().size), GetParam().outside);
}

// Runs 10-20 and 40-45 in a size of 100 leave 0-10, 20-40 and 45-100.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunsOutsideTest,
    ::testing::Values(OutsideRow{"NoRunsIsEverything", {}, 100, {{0, 100}}},
                      OutsideRow{"GapsBetweenAndAround", {{10, 10}, {40, 5}}, 100, {{0, 10}, {20, 20}, {45, 55}}},
                      OutsideRow{"RunsCoveringEverything", {{0, 60}, {50, 50}}, 100, {}},
                      OutsideRow{"RunsPastTheSizeAreCut", {{90, 50}, {200, 5}}, 100, {{0, 90}}},
                      OutsideRow{"UnsortedRuns", {{50, 10}, {0, 10}}, 70, {{10, 40}, {60, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
