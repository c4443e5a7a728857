/*
 * Checks the exact text made from a set of progress facts and from a duration in seconds,
 * including what is left out while unknown.
 */
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(ProgressLine, ShowsEveryCounterAndSpeedAndTimeLeft) {
  ProgressFacts facts;
  facts.percent = 42;
  facts.sector = 1234;
  facts.totalSectors = 4096;
  facts.filesFound = 3;
  facts.readErrors = 1;
  // 81.25 lies exactly between two tenths and is printed as 81.2. The 3725 seconds below are 1
  // hour, 2 minutes and 5 seconds.
  facts.bytesPerSecond = 81.25e6;
  facts.secondsLeft = 3725;
  EXPECT_EQ(FormatProgressLine(facts), "42% sector 1234 of 4096, 3 files found, 1 read errors, 81.2 MB/s, 1:02:05 left");
}

TEST(ProgressLine, ShowsSectorsPastTwoToThe32InFull) {
  ProgressFacts facts;
  facts.percent = 67;
  facts.sector = 4294967301ull;      // 2^32 + 5
  facts.totalSectors = 6442450944ull;  // a 3 TiB drive of 512-byte sectors
  facts.secondsLeft = 2 * 3600 + 5;
  EXPECT_EQ(FormatProgressLine(facts),
            "67% sector 4294967301 of 6442450944, 0 files found, 0 read errors, 2:00:05 left");
}

TEST(ProgressLine, LeavesOutSpeedAndTimeWhileUnknown) {
  ProgressFacts facts;
  facts.totalSectors = 10;
  EXPECT_EQ(FormatProgressLine(facts), "0% sector 0 of 10, 0 files found, 0 read errors");
}

// 59.6 rounds to 60 and carries into the minutes, a negative time counts as zero, and hours are
// not padded.
TEST(ProgressLine, DurationsRoundToWholeSeconds) {
  EXPECT_EQ(FormatDuration(0), "0:00:00");
  EXPECT_EQ(FormatDuration(59.6), "0:01:00");
  EXPECT_EQ(FormatDuration(-3), "0:00:00");
  EXPECT_EQ(FormatDuration(36000), "10:00:00");
}

}  // namespace
}  // namespace cli
