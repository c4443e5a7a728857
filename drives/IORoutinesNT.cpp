// The NT family: volumes opened as "\\.\X:" and read with the file calls.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "drives/IORoutinesInternal.h"

namespace ioroutines {
namespace {

using namespace platform;

// A read goes in pieces of at most 128 sectors.
constexpr std::size_t kSectorsPerPiece = 128;

std::string DeviceName(std::uint8_t drive) {
  return std::string("\\\\.\\") + static_cast<char>(drive + 64) + ":";
}

std::string RootName(std::uint8_t drive) {
  return std::string(1, static_cast<char>(drive + 64)) + ":\\";
}

void ApplyMediaType(std::int32_t mediaType, TDiskGeometry& geometry) {
  if (mediaType == 0) {
    geometry.MediaKind = 0;
    geometry.Removable = 0;
  } else if ((mediaType >= 1 && mediaType <= 10) || (mediaType >= 13 && mediaType <= 22)) {
    geometry.MediaKind = 1;
    geometry.Removable = 1;
  } else if (mediaType == 11) {
    geometry.MediaKind = 2;
    geometry.Removable = 1;
  } else if (mediaType == 12) {
    geometry.MediaKind = 3;
    geometry.Removable = 0;
  }
  // Other media types leave the kind as it was and the medium fixed.
}

std::uint8_t RoundedLog2(std::uint32_t value) {
  if (value == 0) return 0;
  return static_cast<std::uint8_t>(std::lround(std::log2(static_cast<double>(value))));
}

// OpenDrive: one cached volume handle for the read path.
bool OpenDrive(std::uint8_t drive, bool readMode) {
  UnitState& state = State();
  Kernel& kernel = CurrentKernel();
  if (state.driveHandle != INVALID_HANDLE_VALUE) {
    if (state.cachedDrive == drive && state.cachedReadMode == readMode) return true;
    CloseDriveHandle();
  }
  state.driveHandle = kernel.CreateFileA(DeviceName(drive).c_str(), readMode ? GENERIC_READ : GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_WRITE_THROUGH, 0);
  state.cachedDrive = drive;
  state.cachedReadMode = readMode;
  state.cachedGeometryKnown = GetDiskGeometryNT(drive, state.cachedGeometry);
  state.sectorShift = RoundedLog2(state.cachedGeometry.BytesPerSector);
  if (state.driveHandle != INVALID_HANDLE_VALUE && !state.cachedGeometryKnown) {
    // Without a sector size the handle cannot serve a read; drop it so the
    // next read opens and asks again (a medium may have arrived).
    CloseDriveHandle();
    return false;
  }
  return state.driveHandle != INVALID_HANDLE_VALUE;
}

}  // namespace

void CloseDriveHandle() {
  UnitState& state = State();
  if (state.driveHandle != INVALID_HANDLE_VALUE) CurrentKernel().CloseHandle(state.driveHandle);
  state.driveHandle = INVALID_HANDLE_VALUE;
}

bool GetDiskGeometryNT(std::uint8_t drive, TDiskGeometry& geometry) {
  Kernel& kernel = CurrentKernel();
  const HANDLE handle =
      kernel.CreateFileA(DeviceName(drive).c_str(), 0, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (kernel.GetDriveTypeA(RootName(drive).c_str()) == DRIVE_CDROM) {
    geometry = {};
    geometry.MediaKind = 4;
    geometry.Removable = 1;
    geometry.BytesPerSector = 2048;
    kernel.CloseHandle(handle);
    return true;
  }
  DISK_GEOMETRY reported{};
  DWORD returned = 0;
  const BOOL ok = kernel.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &reported,
                                         sizeof reported, &returned, nullptr);
  kernel.CloseHandle(handle);
  if (!ok) return false;
  TDiskGeometry result = geometry;
  result.Removable = 0;
  // A negative cylinder count is no drive to read.
  result.Cylinders = reported.Cylinders > 0 ? static_cast<std::uint64_t>(reported.Cylinders) : 0;
  result.TracksPerCylinder = reported.TracksPerCylinder;
  result.SectorsPerTrack = reported.SectorsPerTrack;
  result.BytesPerSector = reported.BytesPerSector;
  result.TotalSectors = SectorCount(result.Cylinders, reported.TracksPerCylinder, reported.SectorsPerTrack);
  ApplyMediaType(reported.MediaType, result);
  geometry = result;
  return true;
}

bool ReadSectorsNT(std::uint8_t drive, std::uint64_t firstSector, std::uint16_t count, void* buffer) {
  if (!OpenDrive(drive, true)) return false;
  UnitState& state = State();
  Kernel& kernel = CurrentKernel();
  // The seek takes a signed 64-bit byte offset: a sector beyond it does not exist.
  if (firstSector > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) >> state.sectorShift)) {
    return false;
  }
  const std::uint64_t offset = firstSector << state.sectorShift;
  LONG high = static_cast<LONG>(offset >> 32);
  if (kernel.SetFilePointer(state.driveHandle, static_cast<LONG>(static_cast<std::uint32_t>(offset)), &high,
                            FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return false;
  }
  const std::size_t pieceLimit = kSectorsPerPiece * std::size_t{state.cachedGeometry.BytesPerSector};
  std::size_t remaining = std::size_t{count} * state.cachedGeometry.BytesPerSector;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Each piece goes straight to its place in the caller's buffer: an
  // intermediate buffer would cost a second copy of every byte.
  do {
    const DWORD piece = static_cast<DWORD>(std::min(remaining, pieceLimit));
    DWORD got = 0;
    if (!kernel.ReadFile(state.driveHandle, out, piece, &got, nullptr) || got != piece) {
      return false;
    }
    out += piece;
    remaining -= piece;
  } while (remaining > 0);
  return true;
}

std::optional<std::uint64_t> CurrentSectorCountNT(std::uint8_t drive) {
  const UnitState& state = State();
  if (state.driveHandle == INVALID_HANDLE_VALUE || state.cachedDrive != drive) {
    TDiskGeometry geometry;
    if (!GetDiskGeometryNT(drive, geometry)) return std::nullopt;
    return geometry.TotalSectors;
  }
  // The open handle answers for the very file or device being read, even
  // where its name now leads elsewhere.
  DISK_GEOMETRY reported{};
  DWORD returned = 0;
  if (!CurrentKernel().DeviceIoControl(state.driveHandle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &reported,
                                       sizeof reported, &returned, nullptr)) {
    return std::nullopt;
  }
  const std::uint64_t cylinders = reported.Cylinders > 0 ? static_cast<std::uint64_t>(reported.Cylinders) : 0;
  return SectorCount(cylinders, reported.TracksPerCylinder, reported.SectorsPerTrack);
}

int DuplicateDriveDescriptorNT(std::uint8_t drive) {
  if (!OpenDrive(drive, true)) return -1;
  const UnitState& state = State();
  // Reads seek to sector << shift: only where that is sector x bytes per
  // sector do the descriptor's offsets match the sectors of a read buffer.
  if ((std::uint64_t{1} << state.sectorShift) != state.cachedGeometry.BytesPerSector) return -1;
  return CurrentKernel().DuplicateDescriptor(state.driveHandle);
}

}  // namespace ioroutines
