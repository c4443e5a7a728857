// The whole-chunk search the read-ahead runs must list exactly the sectors
// where the one-sector test answers true, with the same format, over the
// shipped catalogue and real file beginnings.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/FileDetection.h"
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

}  // namespace
