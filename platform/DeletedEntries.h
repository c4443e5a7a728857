#pragma once
// Lists the files a drive's file systems still know of after their deletion:
// the directory entries (FAT, exFAT), MFT records (NTFS) and inodes (ext)
// marked unused whose metadata is unused too, read with The Sleuth Kit. The
// drive is read through the kernel's read-only open of "\\.\X:" and found as
// free-space mode finds it: a file system at its start, else in each
// partition.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FreeSpaceMap.h"
#include "platform/Kernel.h"

namespace platform {

struct DeletedEntry {
  // The folders it was in, from the file system's root, as the file system
  // spells them (not yet safe as names here).
  std::vector<std::string> folders;
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970, 0 when not kept
  std::int64_t accessed = 0;
  // The latest of the times it was created, modified and changed: where two
  // entries' data began at one place, the one written last wrote over the
  // other's and holds it.
  std::int64_t written = 0;
  // The drive's byte where its data began (its first cluster or run).
  std::uint64_t firstByte = 0;
  // Where all its `size` bytes lie on the drive, in file order, when the file
  // system still maps them and no live file holds any of them: NTFS keeps a
  // deleted file's runs; for FAT and exFAT The Sleuth Kit lays the size over
  // the clusters from the first on that no live file holds (for an exFAT
  // file that was in one piece, only when that is one piece). Empty
  // otherwise.
  std::vector<ByteRun> runs;
};

struct DeletedEntryListing {
  std::vector<std::string> fileSystems;  // the file systems read ("FAT32")
  std::vector<DeletedEntry> entries;     // in the order the walk met them
  bool stopped = false;                  // `keepGoing` said stop; the rest is partial
  std::size_t pastTheDrive = 0;          // entries left out: their data would begin past the drive's end
};

// Nullopt when the drive cannot be opened or has no size. Entries without a
// data block of their own (empty, resident in a record, map wiped) are left
// out: nothing on the drive starts where they did. Records no folder names
// any more (orphans) are listed under "$OrphanFiles": NTFS and ext find them
// in their tables of records; FAT and exFAT have none, and finding them there
// reads every free cluster of the drive (about as long as reading the free
// space once).
[[nodiscard]] std::optional<DeletedEntryListing> ListDeletedEntries(Kernel& kernel, char letter,
                                                                    const KeepGoing& keepGoing = {});

}  // namespace platform
