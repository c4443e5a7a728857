/*
 * Splits one large sector read into pieces that a worker crew reads side by side, each into its
 * own stretch of the buffer, and does a single plain read when there is nothing to share out.
 */
#include "recovery/CrewRead.h"

#include <algorithm>
#include <atomic>

namespace recovery {

bool ReadWithCrew(platform::SectorSource& source, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer,
                  WorkerCrew& crew) {
  constexpr std::uint32_t kPieceBytes = 256 << 10;
  const std::uint32_t sectorSize = source.SectorSize();
  const std::uint32_t pieceSectors = std::max<std::uint32_t>(1, kPieceBytes / std::max<std::uint32_t>(1, sectorSize));
  // Rounded up: with 512-byte sectors a piece holds 512 sectors, so 1025 sectors make three
  // pieces, the last of one sector.
  const std::uint32_t pieces = (count + pieceSectors - 1) / pieceSectors;
  if (pieces <= 1 || crew.Size() <= 1 || !source.ReadsMayRunTogether()) return source.Read(first, count, buffer);
  std::atomic<bool> allRead{true};
  crew.Run(pieces, [&](std::uint32_t piece) {
    const std::uint32_t from = piece * pieceSectors;
    const std::uint32_t sectors = std::min(count - from, pieceSectors);
    if (!source.Read(first + from, sectors, buffer + std::size_t{from} * sectorSize)) allRead = false;
  });
  return allRead;
}

}  // namespace recovery
