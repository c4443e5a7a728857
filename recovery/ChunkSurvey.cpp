#include "recovery/ChunkSurvey.h"

#include <algorithm>
#include <cstring>

namespace recovery {

bool AllZero(std::span<const std::uint8_t> bytes) {
  // Most sectors that are not zero say so in their first bytes; the rest is
  // checked a block at a time, which the compiler turns into wide loads.
  constexpr std::size_t kBlock = 64;
  std::size_t at = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    std::uint64_t words[kBlock / 8];
    std::memcpy(words, bytes.data() + at, kBlock);
    std::uint64_t any = 0;
    for (std::uint64_t word : words) any |= word;
    if (any != 0) return false;
  }
  for (; at < bytes.size(); ++at) {
    if (bytes[at] != 0) return false;
  }
  return true;
}

void SurveyChunk(std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector, ChunkSurvey& survey,
                 const std::atomic<bool>* stop) {
  SurveyChunk(*LastPreparedFormats(), chunk, bytesPerSector, survey, stop);
}

void SurveyChunk(const PreparedFormats& formats, std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector,
                 ChunkSurvey& survey, const std::atomic<bool>* stop) {
  survey.Surveyed = 0;
  survey.Starts.clear();
  survey.ZeroRuns.clear();
  if (bytesPerSector == 0) return;
  const auto sectors = static_cast<std::uint32_t>(chunk.size() / bytesPerSector);
  // A block at a time: its bytes are still in the cache for the zero test,
  // and the owner waiting for the chunk is never kept waiting long.
  constexpr std::uint32_t kBlockSectors = 64;
  for (std::uint32_t block = 0; block < sectors; block += kBlockSectors) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const std::uint32_t end = std::min(sectors, block + kBlockSectors);
    formats.FindStartsIn(chunk, bytesPerSector, block, end, survey.Starts);
    for (std::uint32_t k = block; k < end; ++k) {
      if (!AllZero(chunk.subspan(std::size_t{k} * bytesPerSector, bytesPerSector))) continue;
      std::vector<SectorRun>& runs = survey.ZeroRuns;
      if (!runs.empty() && runs.back().First + runs.back().Count == k) {
        ++runs.back().Count;
      } else {
        runs.push_back({k, 1});
      }
    }
    survey.Surveyed = end;
  }
}

}  // namespace recovery
