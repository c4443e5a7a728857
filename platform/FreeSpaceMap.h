#pragma once
// Finds the space of a drive that no live file system claims, with The Sleuth
// Kit's allocation maps. The drive is read through the current kernel's
// read-only open of "\\.\X:", like every other read of a drive. A file
// system whose own words do not hold up (FileSystemChecks.h) is not used.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveView.h"

namespace platform {

// Asked now and then while the map is built (first before any of it); false
// stops the build.
using KeepGoing = std::function<bool()>;

// A file system whose own words do not hold up, and why.
struct FileSystemDoubt {
  std::string fileSystem;  // "FAT32"
  std::string reason;      // "its boot region does not match its checksum"
};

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
  // File systems found damaged: their maps are not used, and with any here
  // the drive is better scanned whole.
  std::vector<FileSystemDoubt> doubts;
  // `keepGoing` said stop before the map was built; nothing else is set.
  bool stopped = false;
};

// Nullopt when the drive cannot be opened or has no size. The walk of a file
// system's blocks never goes past the drive's end.
[[nodiscard]] std::optional<FreeSpaceFinding> FindFreeSpace(char letter, const KeepGoing& keepGoing = {});

}  // namespace platform
