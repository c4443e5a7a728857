#pragma once
// The sector reader's unit state, shared by its NT and VWIN32 halves.
// Unit-wide and unguarded: the reader is not reentrant.

#include <cstdint>
#include <optional>

#include "drives/IORoutines.h"
#include "platform/Kernel.h"

namespace ioroutines {

struct UnitState {
  bool isNT = false;
  bool isOSR2 = false;
  platform::HANDLE vwin32Handle = platform::INVALID_HANDLE_VALUE;
  platform::HANDLE driveHandle = platform::INVALID_HANDLE_VALUE;
  std::uint8_t cachedDrive = 0;
  bool cachedReadMode = false;
  // False when the geometry query of the last open failed: no sector size is
  // known for the cached handle, so it cannot be read.
  bool cachedGeometryKnown = false;
  TDiskGeometry cachedGeometry{};
  std::uint8_t sectorShift = 0;
};

UnitState& State();

// Clamps a geometry's sector count to the 32 bits the 9x family can address.
std::uint32_t ClampedSectorCount(std::uint64_t cylinders, std::uint64_t heads, std::uint64_t sectorsPerTrack);
// The full sector count of a geometry; only a product beyond 64 bits (no real
// drive) is held at 2^64 - 1.
std::uint64_t SectorCount(std::uint64_t cylinders, std::uint32_t heads, std::uint32_t sectorsPerTrack);

bool GetDiskGeometryNT(std::uint8_t drive, TDiskGeometry& geometry);
bool ReadSectorsNT(std::uint8_t drive, std::uint64_t firstSector, std::uint16_t count, void* buffer);
int DuplicateDriveDescriptorNT(std::uint8_t drive);
std::optional<std::uint64_t> CurrentSectorCountNT(std::uint8_t drive);
// Closes the cached volume handle, if any.
void CloseDriveHandle();

bool GetDiskGeometryVWin32(std::uint8_t drive, TDiskGeometry& geometry);
bool ReadSectorsVWin32(std::uint8_t drive, std::uint64_t firstSector, std::uint16_t count, void* buffer);

}  // namespace ioroutines
