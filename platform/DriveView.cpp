/*
 * Brings lists of byte runs into order and translates view offsets into drive offsets.
 * NormalizedRuns gives RunsOutside and DriveViewMap the form they rely on: non-empty runs,
 * ascending, with a gap between neighbours. The map keeps the view offset of each run in a
 * parallel list, which Pieces searches for its first run.
 */
#include "platform/DriveView.h"

#include <algorithm>

namespace platform {

std::vector<ByteRun> NormalizedRuns(std::vector<ByteRun> runs) {
  std::erase_if(runs, [](const ByteRun& run) { return run.length == 0; });
  std::sort(runs.begin(), runs.end(), [](const ByteRun& a, const ByteRun& b) { return a.offset < b.offset; });
  std::vector<ByteRun> joined;
  for (const ByteRun& run : runs) {
    // The larger end wins, since a run may lie inside the one before: {0,10}, {10,5} and {12,10}
    // grow to {0,15} and then {0,22}.
    if (!joined.empty() && run.offset <= joined.back().End()) {
      joined.back().length = std::max(joined.back().End(), run.End()) - joined.back().offset;
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}

std::vector<ByteRun> RunsOutside(const std::vector<ByteRun>& runs, std::uint64_t size) {
  std::vector<ByteRun> outside;
  std::uint64_t cursor = 0;
  for (const ByteRun& run : NormalizedRuns(runs)) {
    if (run.offset >= size) break;
    if (run.offset > cursor) outside.push_back({cursor, run.offset - cursor});
    cursor = std::max(cursor, std::min(run.End(), size));
  }
  if (cursor < size) outside.push_back({cursor, size - cursor});
  return outside;
}

DriveViewMap::DriveViewMap(std::vector<ByteRun> runs) : runs_(NormalizedRuns(std::move(runs))) {
  starts_.reserve(runs_.size());
  std::uint64_t start = 0;
  for (const ByteRun& run : runs_) {
    starts_.push_back(start);
    start += run.length;
  }
}

// With runs {100,50} and {300,20} the starts are 0 and 50. Pieces(40, 30) begins 40 bytes into the
// first run and gives {140,10} and {300,20}.
std::vector<ByteRun> DriveViewMap::Pieces(std::uint64_t viewOffset, std::uint64_t length) const {
  std::vector<ByteRun> pieces;
  const std::uint64_t size = Size();
  if (viewOffset >= size || length == 0) return pieces;
  std::uint64_t remaining = std::min(length, size - viewOffset);
  // The run holding viewOffset: the last one starting at or before it.
  auto index = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), viewOffset) -
                                        starts_.begin() - 1);
  std::uint64_t within = viewOffset - starts_[index];
  // `remaining` was cut to what the view still holds, so it reaches zero before `index` can pass
  // the last run.
  while (remaining > 0) {
    const ByteRun& run = runs_[index];
    const std::uint64_t take = std::min(remaining, run.length - within);
    pieces.push_back({run.offset + within, take});
    remaining -= take;
    within = 0;
    ++index;
  }
  return pieces;
}

}  // namespace platform
