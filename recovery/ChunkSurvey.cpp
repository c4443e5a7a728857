#include "recovery/ChunkSurvey.h"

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

void SurveyChunk(std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector, ChunkSurvey& survey) {
  FindFileStarts(chunk, bytesPerSector, survey.Starts);
  survey.ZeroRuns.clear();
  if (bytesPerSector == 0) return;
  const std::size_t sectors = chunk.size() / bytesPerSector;
  for (std::size_t k = 0; k < sectors; ++k) {
    if (!AllZero(chunk.subspan(k * bytesPerSector, bytesPerSector))) continue;
    const auto sector = static_cast<std::uint32_t>(k);
    if (!survey.ZeroRuns.empty() && survey.ZeroRuns.back().First + survey.ZeroRuns.back().Count == sector) {
      ++survey.ZeroRuns.back().Count;
    } else {
      survey.ZeroRuns.push_back({sector, 1});
    }
  }
}

}  // namespace recovery
