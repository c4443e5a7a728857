/*
 * Adapts the drive reader's free functions to the SectorSource interface. The source keeps a drive
 * number and its own copy of the geometry, not a handle, so each read goes through IORoutines,
 * whose set-up must have run before.
 */
#include "drives/DriveReaderSource.h"

#include <algorithm>

namespace drives {
namespace {

class DriveReaderSource final : public platform::SectorSource {
 public:
  DriveReaderSource(std::uint8_t drive, const TDiskGeometry& geometry) : drive_(drive), geometry_(geometry) {}

  std::uint32_t SectorSize() const override { return geometry_.BytesPerSector; }
  std::uint64_t SectorCount() const override { return geometry_.TotalSectors; }
  std::optional<std::uint64_t> CurrentSectorCount() override { return ::CurrentSectorCount(drive_); }
  int DuplicateDescriptor() override { return DuplicateDriveDescriptor(drive_); }

 protected:
  // The reader counts in 16 bits: a longer read goes in several.
  bool ReadInside(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) override {
    while (count > 0) {
      // A count of 100000 is read as 65535 and then 34465 sectors; at 512 bytes each, the buffer
      // moves on by 33,553,920 bytes in between. When a part fails, the earlier parts are already
      // in the buffer.
      const auto part = static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0xFFFF));
      if (!ReadSectors(drive_, first, part, buffer)) return false;
      first += part;
      count -= part;
      buffer += std::size_t{part} * geometry_.BytesPerSector;
    }
    return true;
  }

 private:
  std::uint8_t drive_;
  TDiskGeometry geometry_;
};

}  // namespace

std::shared_ptr<platform::SectorSource> OpenDriveReaderSource(char letter, TDiskGeometry& geometry) {
  (void)GetDiskGeometry(DriveNumber(letter), geometry);  // the answer is not consulted
  return std::make_shared<DriveReaderSource>(DriveNumber(letter), geometry);
}

}  // namespace drives
