#pragma once
// The raw sector reader: drive geometry and reads of whole sectors by absolute
// number, on both Windows families, through platform::Kernel.

#include <cstdint>
#include <optional>

struct TDiskGeometry {
  std::uint16_t MediaKind = 0;  // 0 unknown, 1 floppy, 2 removable, 3 fixed, 4 CD-ROM
  std::uint16_t Removable = 0;
  std::uint64_t Cylinders = 0;
  std::uint32_t TracksPerCylinder = 0;
  std::uint32_t SectorsPerTrack = 0;
  std::uint32_t BytesPerSector = 0;
  std::uint64_t TotalSectors = 0;  // drives of more than 2^32 - 1 sectors are common
};

// The most sectors the 9x family's calls can address: their sector numbers
// and counts are 32 bits wide.
inline constexpr std::uint64_t MaxSectors9x = 0xFFFFFFFFu;

// Drive numbers: 1 = A:, 2 = B:, 3 = C:, ...
// The number of drive letter A..Z, in either case; every drive number the
// program uses comes from here.
[[nodiscard]] std::uint8_t DriveNumber(char letter);
bool GetDiskGeometry(std::uint8_t Drive, TDiskGeometry& Geometry);
// Count stays 16-bit: the 9x family's transfer packet counts in 16 bits, and a
// scan chunk is far smaller anyway.
bool ReadSectors(std::uint8_t Drive, std::uint64_t FirstSector, std::uint16_t Count, void* Buffer);

// How many sectors the drive holds now, asked of the handle the reads go
// through: after a failed read a scan tells a bad sector from a drive that
// shrank (an image cut short) or went away (nullopt: it no longer answers).
std::optional<std::uint64_t> CurrentSectorCount(std::uint8_t Drive);

// A descriptor of the drive's own, for copying its sectors to a file inside the
// operating system: sector s starts at byte s x BytesPerSector of it. -1 where
// the drive offers none (the 9x family, a simulated or mapped drive, a drive
// that cannot be opened). The caller closes it; it is read only at explicit
// offsets, so the read path's position is never disturbed.
int DuplicateDriveDescriptor(std::uint8_t Drive);

// Closes the read path's cached drive handle, so the next read opens the
// drive again: for when what a drive name opens changes, or a descriptor
// lent for one scan is to be closed.
void ReleaseDriveHandle();

// Module set-up (family detection, exit hook, VWIN32) and tear-down.
void InitIORoutines();
void FinalizeIORoutines();
