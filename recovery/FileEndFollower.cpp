#include "recovery/FileEndFollower.h"

#include <algorithm>

namespace recovery {

void FileEndFollower::Reset(bool enabled) {
  enabled_ = enabled;
  finder_.reset();
  taken_ = 0;
  startKeptAt_.reset();
  cutTo_.reset();
}

FileEndFollower::Share FileEndFollower::Begin(const std::string& rule,
                                              std::span<const std::uint8_t> firstSector) {
  finder_.reset();
  taken_ = 0;
  startKeptAt_.reset();
  cutTo_.reset();
  if (enabled_ && !rule.empty()) finder_ = CreateFileEndFinder(rule);
  if (!finder_) return {firstSector.size(), false, false};
  return Feed(firstSector, false);
}

FileEndFollower::Share FileEndFollower::Feed(std::span<const std::uint8_t> sector, bool startDetected) {
  const std::uint64_t before = taken_;
  const EndAnswer answer = finder_->Feed(sector);
  Share share{sector.size(), false, false};
  switch (answer.Kind) {
    case EndKind::Inside:
      share.StartInside = startDetected;
      break;
    case EndKind::Unknown:
      break;
    case EndKind::Ended:
    case EndKind::Broken:
      if (startKeptAt_ && answer.Checked <= *startKeptAt_) {
        // Nothing was checked since a start was kept inside: that start may
        // have been a file of its own, so keep every byte as if not following.
        finder_.reset();
        break;
      }
      if (answer.Kind == EndKind::Broken) return Cut(answer.End, sector.size(), !startDetected, false);
      // A finished structure that reaches past the sector's first byte holds
      // the start that was detected there.
      share.StartInside = startDetected && answer.End > before;
      return Cut(answer.End, sector.size(), !startDetected || share.StartInside, share.StartInside);
  }
  if (share.StartInside) startKeptAt_ = before;
  if (!startDetected || share.StartInside) taken_ = before + share.Kept;
  return share;
}

FileEndFollower::Share FileEndFollower::Cut(std::uint64_t end, std::size_t size, bool takesSector,
                                            bool startInside) {
  const std::uint64_t before = taken_;
  Share share{0, false, startInside};
  if (takesSector) {
    share.Ends = true;
    if (end >= before) {
      share.Kept = static_cast<std::size_t>(std::min<std::uint64_t>(end - before, size));
    } else {
      cutTo_ = end;  // the end lies in bytes written already
    }
    taken_ = before + share.Kept;
  } else if (end < before) {
    cutTo_ = end;  // closed at the next start, then cut back to the end
  }
  finder_.reset();
  return share;
}

std::optional<std::uint64_t> FileEndFollower::CutAtClose() {
  std::optional<std::uint64_t> cut = cutTo_;
  if (!cut && finder_) {
    cut = finder_->EndAtClose(taken_);
    if (cut && *cut >= taken_) cut.reset();
  }
  finder_.reset();
  cutTo_.reset();
  startKeptAt_.reset();
  taken_ = 0;
  return cut;
}

}  // namespace recovery
