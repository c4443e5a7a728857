#pragma once
// Finds the space of a drive that no live file system claims, with The Sleuth
// Kit's allocation maps. The drive is read through the current kernel's
// read-only open of "\\.\X:", like every other read of a drive.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveView.h"

namespace platform {

struct FreeSpaceFinding {
  std::uint64_t driveBytes = 0;
  std::uint32_t bytesPerSector = 0;
  // The file systems whose allocation was read, in drive order ("FAT32").
  std::vector<std::string> fileSystems;
  // In drive order, in whole sectors: the unallocated blocks of every file
  // system read, and whole all space outside them (partitions no file system
  // could be read from, space outside every partition). With no file system
  // read it is the whole drive.
  std::vector<ByteRun> freeRuns;
};

// Nullopt when the drive cannot be opened or has no size.
[[nodiscard]] std::optional<FreeSpaceFinding> FindFreeSpace(char letter);

}  // namespace platform
