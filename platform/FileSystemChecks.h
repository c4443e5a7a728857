#pragma once
// What a file system says about itself, checked against the drive and against
// its own tables before its allocation map is trusted. A damaged file system
// can claim space it does not have (a length past the drive's end), put its
// tables where none are (a reserved area grown by a bit flip) or mark almost
// every block in use: a map read from it would hide the very files a user is
// looking for, so such a file system is better not used at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform {

// One file system as The Sleuth Kit opened it.
struct ClaimedFileSystem {
  std::string type;  // the library's short name: "fat32", "exfat", "ext4", "ntfs"
  std::uint64_t offset = 0;  // its first byte on the drive
  std::uint64_t blockSize = 0;
  std::uint64_t blockCount = 0;
  std::uint64_t driveBytes = 0;
  std::uint32_t sectorSize = 512;  // the drive's, for the messages
};

// Reads bytes of the drive at an offset; false when they cannot be read.
using ReadDrive = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> bytes)>;

// Why the file system's map is not to be walked ("it claims 9 sectors, more
// than the drive's 8"), or nullopt when nothing it says is out of place.
[[nodiscard]] std::optional<std::string> DoubtBeforeWalk(const ClaimedFileSystem& fileSystem,
                                                         const ReadDrive& read);

// The free bytes the file system counts for itself (an ext2/3/4 superblock,
// a FAT32 FSInfo sector), when it keeps such a count. (An exFAT's percentage
// in use is left alone: not every system keeps it up to date.)
[[nodiscard]] std::optional<std::uint64_t> OwnFreeBytes(const ClaimedFileSystem& fileSystem, const ReadDrive& read);

// Why a map that shows `mapFreeBytes` free is not to be trusted when the file
// system counts `ownFreeBytes` for itself: far less free space than it says
// means tables read from the wrong place or damaged.
[[nodiscard]] std::optional<std::string> DoubtAfterWalk(const ClaimedFileSystem& fileSystem,
                                                        std::uint64_t ownFreeBytes, std::uint64_t mapFreeBytes);

}  // namespace platform
