#pragma once
// What the read-ahead learns of a chunk on its own thread, from the bytes
// alone: where searched formats start, and which sectors hold nothing but
// zeros (so the scan can leave them to the file system as holes).

#include <cstdint>
#include <span>
#include <vector>

#include "recovery/FileDetection.h"

namespace recovery {

// Sectors First .. First + Count - 1, counted from the chunk's first.
struct SectorRun {
  std::uint32_t First;
  std::uint32_t Count;
};

struct ChunkSurvey {
  std::vector<FileStartHit> Starts;  // in sector order
  std::vector<SectorRun> ZeroRuns;   // maximal runs of all-zero sectors, in order
};

// Surveys the whole sectors of `chunk`, replacing what `survey` held. Safe on
// another thread under the terms of FindFileStarts.
void SurveyChunk(std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector, ChunkSurvey& survey);

// Whether every byte of `bytes` is zero.
[[nodiscard]] bool AllZero(std::span<const std::uint8_t> bytes);

}  // namespace recovery
