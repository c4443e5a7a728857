#include "recovery/ChunkSurvey.h"

#include <algorithm>
#include <cstring>

#include "platform/Utils.h"
#include "recovery/WorkerCrew.h"

namespace recovery {
namespace {

// A block at a time: its bytes are still in the cache for the zero test, and
// the owner waiting for the chunk is never kept waiting long.
constexpr std::uint32_t kBlockSectors = 64;

// Surveys sectors first .. end - 1 of `chunk`, adding to `survey`, whose
// Surveyed is `first` or where an earlier range ended: it ends at `end`, or
// at the block where `stop` was found set.
void SurveySectors(const PreparedFormats& formats, std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector,
                   std::uint32_t first, std::uint32_t end, ChunkSurvey& survey, const std::atomic<bool>* stop) {
  for (std::uint32_t block = first; block < end; block += kBlockSectors) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const std::uint32_t blockEnd = std::min(end, block + kBlockSectors);
    formats.FindStartsIn(chunk, bytesPerSector, block, blockEnd, survey.Starts);
    for (std::uint32_t k = block; k < blockEnd; ++k) {
      if (!AllZero(chunk.subspan(std::size_t{k} * bytesPerSector, bytesPerSector))) continue;
      std::vector<SectorRun>& runs = survey.ZeroRuns;
      if (!runs.empty() && runs.back().First + runs.back().Count == k) {
        ++runs.back().Count;
      } else {
        runs.push_back({k, 1});
      }
    }
    survey.Surveyed = blockEnd;
  }
}

void Empty(ChunkSurvey& survey) {
  survey.Surveyed = 0;
  survey.Starts.clear();
  survey.ZeroRuns.clear();
}

// Appends a later piece's findings, which begin where `whole` ends: a zero run
// across the seam becomes one.
void Append(ChunkSurvey& whole, const ChunkSurvey& piece) {
  whole.Starts.insert(whole.Starts.end(), piece.Starts.begin(), piece.Starts.end());
  auto run = piece.ZeroRuns.begin();
  std::vector<SectorRun>& runs = whole.ZeroRuns;
  if (run != piece.ZeroRuns.end() && !runs.empty() && runs.back().First + runs.back().Count == run->First) {
    runs.back().Count += run->Count;
    ++run;
  }
  runs.insert(runs.end(), run, piece.ZeroRuns.end());
  whole.Surveyed = piece.Surveyed;
}

}  // namespace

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
  Empty(survey);
  if (bytesPerSector == 0) return;
  const auto sectors = static_cast<std::uint32_t>(chunk.size() / bytesPerSector);
  SurveySectors(formats, chunk, bytesPerSector, 0, sectors, survey, stop);
}

void SurveyChunk(const PreparedFormats& formats, std::span<const std::uint8_t> chunk, std::uint32_t bytesPerSector,
                 ChunkSurvey& survey, WorkerCrew& crew, const std::atomic<bool>* stop) {
  Empty(survey);
  if (bytesPerSector == 0) return;
  const auto sectors = static_cast<std::uint32_t>(chunk.size() / bytesPerSector);
  // Pieces of whole blocks, so a stopped piece stops where one thread would;
  // several to each member, so that members that come late still help.
  constexpr std::uint32_t kPieceSectors = 8 * kBlockSectors;
  const std::uint32_t pieces = (sectors + kPieceSectors - 1) / kPieceSectors;
  if (pieces <= 1 || crew.Size() <= 1) {
    SurveySectors(formats, chunk, bytesPerSector, 0, sectors, survey, stop);
    return;
  }
  std::vector<ChunkSurvey> found(pieces);
  crew.Run(pieces, [&](std::uint32_t piece) {
    const std::uint32_t first = piece * kPieceSectors;
    found[piece].Surveyed = first;
    SurveySectors(formats, chunk, bytesPerSector, first, std::min(sectors, first + kPieceSectors), found[piece],
                  stop);
  });
  // In order, up to the first piece that did not reach its end.
  for (const ChunkSurvey& piece : found) {
    const std::uint32_t end = std::min(sectors, survey.Surveyed + kPieceSectors);
    Append(survey, piece);
    if (survey.Surveyed != end) break;
  }
}

unsigned SurveyCrewSize() {
  // A few cores are plenty: four threads copy from the page cache about as
  // fast as memory gives. Half of those this process may run on, so that on
  // a process held to a few cores the crew never outnumbers them.
  constexpr unsigned kMost = 4;
  return std::clamp(UsableCores() / 2, 1u, kMost);
}

}  // namespace recovery
