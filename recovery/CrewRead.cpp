#include "recovery/CrewRead.h"

#include <algorithm>
#include <atomic>

namespace recovery {

bool ReadWithCrew(platform::SectorSource& source, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer,
                  WorkerCrew& crew) {
  constexpr std::uint64_t kLeastPiece = 256 << 10;
  const std::uint32_t sectorSize = source.SectorSize();
  const std::uint64_t bytes = std::uint64_t{count} * sectorSize;
  const std::uint64_t most = std::max<std::uint64_t>(1, bytes / kLeastPiece);
  const auto members = static_cast<std::uint32_t>(std::min<std::uint64_t>(crew.Size(), most));
  if (members <= 1 || !source.ReadsMayRunTogether()) return source.Read(first, count, buffer);
  const std::uint32_t pieceSectors = (count + members - 1) / members;
  std::atomic<bool> allRead{true};
  crew.Run([&](unsigned member) {
    const std::uint32_t from = std::min(count, member * pieceSectors);
    const std::uint32_t sectors = std::min(count - from, pieceSectors);
    if (member >= members || sectors == 0) return;
    if (!source.Read(first + from, sectors, buffer + std::size_t{from} * sectorSize)) allRead = false;
  });
  return allRead;
}

}  // namespace recovery
