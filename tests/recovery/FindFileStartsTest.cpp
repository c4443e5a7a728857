// The whole-chunk search the read-ahead runs must list exactly the sectors
// where the one-sector test answers true, with the same format, over the
// shipped catalogue and real file beginnings; a survey shared by a crew must
// give exactly what one thread's gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/ChunkSurvey.h"
#include "recovery/FileDetection.h"
#include "recovery/WorkerCrew.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kSector = 512;

// The shipped catalogue with every format searched, for one test.
class ShippedCatalogue {
 public:
  ShippedCatalogue() : storage_((fs::path(SALVIX_SOURCE_DIR) / "data" / "SalvixPro.ini").string()) {
    storage_.LoadFormats();
    for (int i = 0; i < storage_.Formats.Count(); ++i) storage_.Formats[i]->Search = true;
    previous_ = DataStorage;
    DataStorage = &storage_;
    PrepareFormats();
  }
  ~ShippedCatalogue() {
    DataStorage = previous_;
    PrepareFormats();
  }
  ShippedCatalogue(const ShippedCatalogue&) = delete;
  ShippedCatalogue& operator=(const ShippedCatalogue&) = delete;

 private:
  TDataStorage storage_;
  TDataStorage* previous_ = nullptr;
};

// Random sectors with the first kilobyte of every sample file laid in at
// sector starts, some of them at the chunk's last sector so that tests reach
// past its end.
std::vector<std::uint8_t> ChunkOfSamples(std::size_t sectors) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> chunk(sectors * kSector);
  for (auto& byte : chunk) byte = static_cast<std::uint8_t>(random());
  std::vector<fs::path> samples;
  for (const auto& entry : fs::directory_iterator(fs::path(SALVIX_FIXTURES_DIR) / "formats")) {
    samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  std::size_t sector = 1;
  for (const fs::path& sample : samples) {
    const std::string bytes = testing_support::ReadTextFile(sample);
    const std::size_t at = std::min(sector, sectors - 1) * kSector;
    const std::size_t size = std::min<std::size_t>({bytes.size(), 1024, chunk.size() - at});
    std::copy_n(bytes.begin(), size, chunk.begin() + static_cast<std::ptrdiff_t>(at));
    sector += 3;
  }
  return chunk;
}

TEST(FindFileStarts, ListsTheSectorsAndFormatsTheOneSectorTestFinds) {
  ShippedCatalogue catalogue;
  for (std::size_t sectors : {std::size_t{1}, std::size_t{2}, std::size_t{40}, std::size_t{400}}) {
    const std::vector<std::uint8_t> chunk = ChunkOfSamples(sectors);
    std::vector<FileStartHit> hits{{99, 99}};  // whatever was there is replaced
    FindFileStarts(chunk, kSector, hits);

    std::size_t next = 0;
    for (std::uint32_t k = 0; k < sectors; ++k) {
      std::string prefix = "-", extension = "-";
      const bool start = DetectFileStart(chunk.data() + std::size_t{k} * kSector, kSector, prefix, extension, chunk);
      const bool listed = next < hits.size() && hits[next].Sector == k;
      ASSERT_EQ(listed, start) << sectors << " sectors, sector " << k;
      if (!start) continue;
      const std::string fileEnd = DetectedFileEnd();
      std::string acceptedPrefix, acceptedExtension;
      AcceptFileStart(hits[next++], acceptedPrefix, acceptedExtension);
      EXPECT_EQ(acceptedPrefix, prefix) << "sector " << k;
      EXPECT_EQ(acceptedExtension, extension) << "sector " << k;
      EXPECT_EQ(DetectedFileEnd(), fileEnd) << "sector " << k;
    }
    EXPECT_EQ(next, hits.size()) << sectors << " sectors";
    if (sectors == 400) {
      EXPECT_GT(hits.size(), 40u) << "the samples should start files";
    }
  }
}

TEST(FindFileStarts, AChunkShorterThanASectorHasNoHits) {
  ShippedCatalogue catalogue;
  const std::vector<std::uint8_t> chunk = ChunkOfSamples(1);
  std::vector<FileStartHit> hits{{0, 0}};
  FindFileStarts(std::span(chunk).first(kSector - 1), kSector, hits);
  EXPECT_TRUE(hits.empty());
  FindFileStarts(chunk, 0, hits);
  EXPECT_TRUE(hits.empty());
}

using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Runs ZeroRunsOf(const recovery::ChunkSurvey& survey) {
  Runs runs;
  for (const recovery::SectorRun& run : survey.ZeroRuns) runs.emplace_back(run.First, run.Count);
  return runs;
}

std::vector<std::pair<std::uint32_t, int>> StartsOf(const recovery::ChunkSurvey& survey) {
  std::vector<std::pair<std::uint32_t, int>> starts;
  for (const FileStartHit& hit : survey.Starts) starts.emplace_back(hit.Sector, hit.Format);
  return starts;
}

// Samples among random sectors, with zero runs laid across every place a
// piece of 64-sector blocks may end, and one sample just before a seam, so
// that its tests reach into the next piece.
std::vector<std::uint8_t> ChunkWithSeams(std::size_t sectors) {
  std::vector<std::uint8_t> chunk = ChunkOfSamples(std::max<std::size_t>(sectors, 1));
  chunk.resize(sectors * kSector);
  for (std::size_t seam = 64; seam < sectors; seam += 64) {
    const std::size_t from = seam - std::min<std::size_t>(seam, 3);
    const std::size_t to = std::min(sectors, seam + (seam / 64) % 3);
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(from * kSector),
              chunk.begin() + static_cast<std::ptrdiff_t>(to * kSector), 0);
  }
  if (sectors > 70) {
    const std::vector<std::uint8_t> samples = ChunkOfSamples(2);
    std::copy_n(samples.begin() + kSector, kSector, chunk.begin() + 63 * kSector);
  }
  return chunk;
}

TEST(SurveyWithACrew, GivesExactlyWhatOneThreadGives) {
  ShippedCatalogue catalogue;
  const std::shared_ptr<const PreparedFormats> formats = LastPreparedFormats();
  for (unsigned members : {1u, 2u, 3u, 4u, 7u}) {
    recovery::WorkerCrew crew(members);
    for (std::size_t sectors : {0u, 1u, 63u, 64u, 65u, 130u, 640u, 5000u}) {
      const std::vector<std::uint8_t> chunk = ChunkWithSeams(sectors);
      recovery::ChunkSurvey alone;
      recovery::SurveyChunk(*formats, chunk, kSector, alone);
      recovery::ChunkSurvey shared;
      shared.Starts = {{99, 99}};  // replaced, not added to
      shared.ZeroRuns = {{99, 99}};
      recovery::SurveyChunk(*formats, chunk, kSector, shared, crew);
      EXPECT_EQ(shared.Surveyed, sectors) << members << " members, " << sectors << " sectors";
      EXPECT_EQ(StartsOf(shared), StartsOf(alone)) << members << " members, " << sectors << " sectors";
      EXPECT_EQ(ZeroRunsOf(shared), ZeroRunsOf(alone)) << members << " members, " << sectors << " sectors";
      if (sectors == 5000) {
        EXPECT_GT(alone.Starts.size(), 40u) << "the samples should start files";
      }
      if (sectors >= 130) {
        EXPECT_GE(alone.ZeroRuns.size(), sectors / 64 - 1) << "zero runs across the seams";
      }
    }
  }
}

// Stopped at whatever moment, a shared survey covers a prefix of whole
// blocks (or the chunk), and lists exactly what one thread lists there.
TEST(SurveyWithACrew, StoppedItCoversAPrefixAndListsOnlyWhatLiesInIt) {
  ShippedCatalogue catalogue;
  const std::shared_ptr<const PreparedFormats> formats = LastPreparedFormats();
  constexpr std::size_t kSectors = 20000;
  const std::vector<std::uint8_t> chunk = ChunkWithSeams(kSectors);
  recovery::ChunkSurvey alone;
  recovery::SurveyChunk(*formats, chunk, kSector, alone);
  recovery::WorkerCrew crew(4);
  for (int delay = 0; delay < 200; delay += 10) {
    std::atomic<bool> stop{delay == 0};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      stop = true;
    });
    recovery::ChunkSurvey shared;
    recovery::SurveyChunk(*formats, chunk, kSector, shared, crew, &stop);
    stopper.join();
    const std::uint32_t covered = shared.Surveyed;
    EXPECT_TRUE(covered % 64 == 0 || covered == kSectors) << covered;
    std::vector<std::pair<std::uint32_t, int>> expected;
    for (const auto& start : StartsOf(alone)) {
      if (start.first < covered) expected.push_back(start);
    }
    Runs expectedRuns;
    for (const auto& [first, count] : ZeroRunsOf(alone)) {
      if (first < covered) expectedRuns.emplace_back(first, std::min(count, covered - first));
    }
    EXPECT_EQ(StartsOf(shared), expected) << "stopped after " << delay << " us at " << covered;
    EXPECT_EQ(ZeroRunsOf(shared), expectedRuns) << "stopped after " << delay << " us at " << covered;
    if (delay == 0) {
      EXPECT_EQ(covered, 0u);
    }
  }
}

}  // namespace
