// The zero half of a chunk survey: which sectors are nothing but zeros, as
// maximal runs; a single byte anywhere in a sector keeps it out.

#include "recovery/ChunkSurvey.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

using recovery::AllZero;
using recovery::ChunkSurvey;
using recovery::SurveyChunk;

TEST(AllZero, SeesAByteAnywhere) {
  for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 512u, 4096u}) {
    std::vector<std::uint8_t> bytes(size, 0);
    EXPECT_TRUE(AllZero(bytes)) << size;
    for (std::size_t at = 0; at < size; at += (size > 70 ? 37 : 1)) {
      bytes[at] = 0x80;
      EXPECT_FALSE(AllZero(bytes)) << size << " @" << at;
      bytes[at] = 0;
    }
    if (size > 0) {
      bytes[size - 1] = 1;
      EXPECT_FALSE(AllZero(bytes)) << size << " last byte";
    }
  }
}

struct RunCase {
  const char* name;
  std::uint32_t bytesPerSector;
  std::vector<int> sectors;  // 0: all zero, 1: one byte set in its middle, 2: its last byte set
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
};

class ZeroRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ZeroRuns, AreTheMaximalRunsOfZeroSectors) {
  const RunCase& c = GetParam();
  std::vector<std::uint8_t> chunk(c.sectors.size() * c.bytesPerSector, 0);
  for (std::size_t k = 0; k < c.sectors.size(); ++k) {
    if (c.sectors[k] == 1) chunk[k * c.bytesPerSector + c.bytesPerSector / 2] = 7;
    if (c.sectors[k] == 2) chunk[(k + 1) * c.bytesPerSector - 1] = 7;
  }
  ChunkSurvey survey;
  survey.ZeroRuns = {{99, 99}};  // replaced, not added to
  SurveyChunk(chunk, c.bytesPerSector, survey);
  EXPECT_EQ(survey.Surveyed, c.sectors.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const auto& run : survey.ZeroRuns) runs.emplace_back(run.First, run.Count);
  EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroRuns,
    ::testing::Values(RunCase{"NoZeros", 512, {1, 2, 1}, {}},
                      RunCase{"AllZeros", 512, {0, 0, 0, 0}, {{0, 4}}},
                      RunCase{"RunsBetweenData", 512, {0, 1, 0, 0, 2, 0}, {{0, 1}, {2, 2}, {5, 1}}},
                      RunCase{"LargeSectors", 4096, {2, 0, 0}, {{1, 2}}},
                      RunCase{"Empty", 512, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Surveyed says how far the survey went: all of it, or up to the block
// where it was told to stop, with nothing listed beyond.
TEST(ChunkSurveyExtent, CoversTheWholeChunkOrStopsWhenTold) {
  std::vector<std::uint8_t> chunk(200 * 512, 0);
  ChunkSurvey survey;
  SurveyChunk(chunk, 512, survey);
  EXPECT_EQ(survey.Surveyed, 200u);
  ASSERT_EQ(survey.ZeroRuns.size(), 1u);
  EXPECT_EQ(survey.ZeroRuns[0].Count, 200u);

  const std::atomic<bool> stop{true};
  SurveyChunk(chunk, 512, survey, &stop);
  EXPECT_EQ(survey.Surveyed, 0u);
  EXPECT_TRUE(survey.ZeroRuns.empty());
  EXPECT_TRUE(survey.Starts.empty());
}

TEST(ChunkSurveyZeros, APartialSectorAtTheEndIsLeftOut) {
  std::vector<std::uint8_t> chunk(512 + 100, 0);
  ChunkSurvey survey;
  SurveyChunk(chunk, 512, survey);
  ASSERT_EQ(survey.ZeroRuns.size(), 1u);
  EXPECT_EQ(survey.ZeroRuns[0].First, 0u);
  EXPECT_EQ(survey.ZeroRuns[0].Count, 1u);
}

// The survey's crew is half the cores the process may run on, one at least
// and four at most: run on threads held to that many cores.
TEST(SurveyCrewSize, IsHalfTheUsableCoresFromOneToFour) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int available = CPU_COUNT(&allowed);
  for (const auto& [cores, members] : {std::pair{1, 1u}, std::pair{2, 1u}, std::pair{3, 1u}, std::pair{4, 2u},
                                       std::pair{7, 3u}, std::pair{8, 4u}, std::pair{12, 4u}}) {
    if (cores > available) continue;
    unsigned size = 0;
    std::thread([&, cores = cores] {
      cpu_set_t some;
      CPU_ZERO(&some);
      int taken = 0;
      for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &some);
        ++taken;
      }
      if (::sched_setaffinity(0, sizeof some, &some) == 0) size = recovery::SurveyCrewSize();
    }).join();
    EXPECT_EQ(size, members) << cores << " cores";
  }
}

}  // namespace
