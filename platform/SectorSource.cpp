#include "platform/SectorSource.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

bool SectorSource::Read(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) {
  const std::uint64_t total = SectorCount();
  if (count == 0 || buffer == nullptr || first >= total || count > total - first) return false;
  return ReadInside(first, count, buffer);
}

namespace {

class RunsView final : public SectorSource {
 public:
  RunsView(std::shared_ptr<SectorSource> inner, DriveViewMap map)
      : inner_(std::move(inner)), map_(std::move(map)), sectorSize_(inner_->SectorSize()) {}

  std::uint32_t SectorSize() const override { return sectorSize_; }
  // A last run that ends inside a sector gives no sector of its own.
  std::uint64_t SectorCount() const override { return map_.Size() / sectorSize_; }

  // The view's sectors that still lie on the medium: those of its runs
  // before the medium's end now.
  std::optional<std::uint64_t> CurrentSectorCount() override {
    const std::optional<std::uint64_t> now = inner_->CurrentSectorCount();
    if (!now) return std::nullopt;
    const std::uint64_t end = *now * sectorSize_;
    std::uint64_t bytes = 0;
    for (const ByteRun& run : map_.Runs()) {
      if (run.offset >= end) break;
      bytes += std::min(run.End(), end) - run.offset;
    }
    return std::min(bytes / sectorSize_, SectorCount());
  }

  // The view itself only reads its map.
  bool ReadsMayRunTogether() const override { return inner_->ReadsMayRunTogether(); }

 protected:
  bool ReadInside(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) override {
    std::uint8_t* into = buffer;
    for (const ByteRun& piece : map_.Pieces(first * sectorSize_, std::uint64_t{count} * sectorSize_)) {
      if (!ReadPiece(piece, into)) return false;
      into += piece.length;
    }
    return true;
  }

 private:
  // One piece of one run: straight into the buffer when it covers whole
  // sectors, else through the whole sectors around it.
  bool ReadPiece(const ByteRun& piece, std::uint8_t* into) {
    const std::uint64_t firstSector = piece.offset / sectorSize_;
    const std::uint64_t endSector = (piece.End() + sectorSize_ - 1) / sectorSize_;
    const auto sectors = static_cast<std::uint32_t>(endSector - firstSector);
    if (piece.offset % sectorSize_ == 0 && piece.length % sectorSize_ == 0) {
      return inner_->Read(firstSector, sectors, into);
    }
    std::vector<std::uint8_t> whole(std::size_t{sectors} * sectorSize_);
    if (!inner_->Read(firstSector, sectors, whole.data())) return false;
    std::memcpy(into, whole.data() + piece.offset % sectorSize_, piece.length);
    return true;
  }

  std::shared_ptr<SectorSource> inner_;
  DriveViewMap map_;
  std::uint32_t sectorSize_;
};

}  // namespace

std::shared_ptr<SectorSource> ViewOfRuns(std::shared_ptr<SectorSource> inner, DriveViewMap map) {
  return std::make_shared<RunsView>(std::move(inner), std::move(map));
}

}  // namespace platform
