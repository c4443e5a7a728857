/*
 * Tells exFAT by its name at byte 3 and adds its two shifts; any other sector is read as FAT, size
 * times count.
 */
#include "platform/FatClusters.h"

#include <algorithm>
#include <string_view>

namespace platform {

std::optional<std::uint64_t> FatClusterBytes(std::span<const std::uint8_t> boot) {
  if (boot.size() < 512) return std::nullopt;
  constexpr std::string_view kExfat = "EXFAT   ";
  if (std::equal(kExfat.begin(), kExfat.end(), boot.begin() + 3)) {
    const unsigned sectorShift = boot[108];
    const unsigned clusterShift = boot[109];
    // The cap of 25 (32 MiB) also keeps a garbage shift byte, up to 255, from overflowing the
    // 64-bit shift below.
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25) return std::nullopt;
    return std::uint64_t{1} << (sectorShift + clusterShift);
  }
  const unsigned bytesPerSector = boot[11] | boot[12] << 8;
  const unsigned sectorsPerCluster = boot[13];
  // Zero bytes per sector passes this mask test; the range check below rejects it.
  const bool powersOfTwo = (bytesPerSector & (bytesPerSector - 1)) == 0 && sectorsPerCluster != 0 &&
                           (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !powersOfTwo) return std::nullopt;
  return std::uint64_t{bytesPerSector} * sectorsPerCluster;
}

}  // namespace platform
