#pragma once
// What the read-ahead learns of a chunk on its own thread, from the bytes
// alone: where searched formats start, and which sectors hold nothing but
// zeros (so the scan can leave them to the file system as holes).

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/FileDetection.h"

namespace recovery {

class WorkerCrew;

// Sectors First .. First + Count - 1, counted from the chunk's first.
struct SectorRun {
  std::uint32_t First;
  std::uint32_t Count;
};

// Covers the chunk's first Surveyed sectors: the rest was not looked at.
struct ChunkSurvey {
  std::uint32_t Surveyed = 0;
  std::vector<FileStartHit> Starts;  // in sector order
  std::vector<SectorRun> ZeroRuns;   // maximal runs of all-zero sectors, in order
};

// Surveys the whole sectors of `chunk` in order for starts of `formats`,
// replacing what `survey` held, and stops early, at a block boundary, once
// `stop` is set. Safe on another thread: it only reads `formats`.
void SurveyChunk(const PreparedFormats& formats, std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector,
                 ChunkSurvey& survey, const std::atomic<bool>* stop = nullptr);
// The same, the chunk cut into pieces of whole blocks that the caller and the
// crew's free members survey side by side: the answer is exactly the
// one-thread survey's (up to where the first piece that was stopped got,
// when one was).
void SurveyChunk(const PreparedFormats& formats, std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector,
                 ChunkSurvey& survey, WorkerCrew& crew, const std::atomic<bool>* stop = nullptr);
// How many members a survey crew is given on this machine.
[[nodiscard]] unsigned SurveyCrewSize();
// The same with the formats the last PrepareFormats compiled.
void SurveyChunk(std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector, ChunkSurvey& survey,
                 const std::atomic<bool>* stop = nullptr);

// Whether every byte of `bytes` is zero.
[[nodiscard]] bool AllZero(std::span<const std::uint8_t> bytes);

}  // namespace recovery
