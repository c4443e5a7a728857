#pragma once
// A drive seen through a list of its byte runs, joined in drive order into
// one stream: offset 0 of the view is the first byte of the first run. The
// map is a list of runs, not a bit per sector, so it stays small on any drive.

#include <cstdint>
#include <vector>

namespace platform {

// Bytes [offset, offset + length) of a drive.
struct ByteRun {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t End() const { return offset + length; }
  bool operator==(const ByteRun&) const = default;
};

// Sorts `runs`, drops empty ones and joins those that overlap or touch.
[[nodiscard]] std::vector<ByteRun> NormalizedRuns(std::vector<ByteRun> runs);

// The parts of [0, size) that no run of `runs` covers, in order.
[[nodiscard]] std::vector<ByteRun> RunsOutside(const std::vector<ByteRun>& runs, std::uint64_t size);

class DriveViewMap {
 public:
  DriveViewMap() = default;
  // The runs are normalised first.
  explicit DriveViewMap(std::vector<ByteRun> runs);

  const std::vector<ByteRun>& Runs() const { return runs_; }
  // Bytes in the view: the sum of the runs.
  std::uint64_t Size() const { return starts_.empty() ? 0 : starts_.back() + runs_.back().length; }

  // The drive's pieces behind [viewOffset, viewOffset + length) of the view,
  // one per run touched, in order; cut at the view's end.
  [[nodiscard]] std::vector<ByteRun> Pieces(std::uint64_t viewOffset, std::uint64_t length) const;

 private:
  std::vector<ByteRun> runs_;
  std::vector<std::uint64_t> starts_;  // view offset of each run
};

}  // namespace platform
