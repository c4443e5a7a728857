#include "platform/DeletedEntries.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>

#include "platform/ExfatEntries.h"
#include "platform/FatClusters.h"
#include "platform/LocalTimeZone.h"
#include "platform/TskDrive.h"

namespace platform {
namespace {

struct Walk {
  TSK_FS_INFO* fileSystem;
  std::uint64_t driveBytes;
  tsk::Progress& progress;
  DeletedEntryListing& listing;
  std::optional<ExfatEntrySlots> exfatSlots;  // exFAT's entries are read where the library is off
  // Blocks taken or freed together: FAT and exFAT clusters, of several of
  // The Sleuth Kit's blocks (sectors); one look at any of them says for all.
  std::uint64_t unitBlocks = 1;
  std::uint64_t seen = 0;
};

std::optional<std::array<std::uint8_t, 512>> BootSectorOf(TSK_FS_INFO* fileSystem) {
  std::array<std::uint8_t, 512> boot{};
  if (tsk::Calls().img_read(fileSystem->img_info, fileSystem->offset, reinterpret_cast<char*>(boot.data()),
                            boot.size()) != static_cast<ssize_t>(boot.size())) {
    return std::nullopt;
  }
  return boot;
}

std::optional<ExfatEntrySlots> ExfatSlotsOf(TSK_FS_INFO* fileSystem,
                                            const std::optional<std::array<std::uint8_t, 512>>& boot) {
  if (fileSystem->ftype != TSK_FS_TYPE_EXFAT || !boot) return std::nullopt;
  return ExfatEntrySlots::FromBootSector(*boot);
}

std::uint64_t UnitBlocksOf(TSK_FS_INFO* fileSystem, const std::optional<std::array<std::uint8_t, 512>>& boot) {
  if (!TSK_FS_TYPE_ISFAT(fileSystem->ftype) || !boot || fileSystem->block_size == 0) return 1;
  const std::optional<std::uint64_t> cluster = FatClusterBytes(*boot);
  if (!cluster || *cluster < fileSystem->block_size || *cluster % fileSystem->block_size != 0) return 1;
  return *cluster / fileSystem->block_size;
}

// The 32 bytes of the library's exFAT entry `inum`.
std::optional<std::array<std::uint8_t, 32>> ExfatEntry(const Walk& walk, TSK_INUM_T inum) {
  const std::optional<std::uint64_t> at = walk.exfatSlots ? walk.exfatSlots->ByteOf(inum) : std::nullopt;
  std::array<std::uint8_t, 32> bytes{};
  if (!at || *at > static_cast<std::uint64_t>(std::numeric_limits<TSK_OFF_T>::max() - walk.fileSystem->offset) ||
      tsk::Calls().img_read(walk.fileSystem->img_info, walk.fileSystem->offset + static_cast<TSK_OFF_T>(*at),
                            reinterpret_cast<char*>(bytes.data()), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

// What the entries say where the library is off (see ExfatEntries.h): their
// times, and no runs for a file in one piece that the library laid in more.
void TakeExfatEntries(const Walk& walk, TSK_INUM_T inum, DeletedEntry& entry) {
  if (!walk.exfatSlots) return;
  if (const auto file = ExfatEntry(walk, inum)) {
    if (const std::optional<ExfatTimes> times = ExfatFileEntryTimes(*file)) {
      entry.modified = times->modified;
      entry.accessed = times->accessed;
      entry.written = std::max(times->created, times->modified);  // exFAT keeps no change time
    }
  }
  // The library looks for the stream entry in the next slot first.
  const auto stream = ExfatEntry(walk, inum + 1);
  if (stream && ExfatStreamInOnePiece(*stream).value_or(false) && entry.runs.size() > 1) entry.runs.clear();
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b"; a null path gives no folders.
std::vector<std::string> Folders(const char* path) {
  std::vector<std::string> folders;
  std::string part;
  for (const char* at = path ? path : ""; *at != '\0'; ++at) {
    if (*at != '/') {
      part += *at;
    } else if (!part.empty()) {
      folders.push_back(std::move(part));
      // A moved-from string has unspecified content, so it is cleared before the next part is
      // gathered.
      part.clear();
    }
  }
  if (!part.empty()) folders.push_back(std::move(part));
  return folders;
}

// Where the file system offers no block_getflags, no block counts as live.
bool BlockIsLive(const Walk& walk, TSK_DADDR_T block) {
  return walk.fileSystem->block_getflags != nullptr &&
         (walk.fileSystem->block_getflags(walk.fileSystem, block) & TSK_FS_BLOCK_FLAG_ALLOC);
}

// The drive's byte where the file's data began, when its first run is a real
// one inside the drive.
std::optional<std::uint64_t> FirstByte(TSK_FS_FILE* file, Walk& walk) {
  const TSK_FS_ATTR* data = tsk::Calls().fs_file_attr_get(file);
  if (data == nullptr) {
    tsk::Calls().error_reset();
    return std::nullopt;
  }
  if (!(data->flags & TSK_FS_ATTR_NONRES) || data->nrd.run == nullptr) return std::nullopt;
  const TSK_FS_ATTR_RUN* run = data->nrd.run;
  if (run->flags & (TSK_FS_ATTR_RUN_FLAG_SPARSE | TSK_FS_ATTR_RUN_FLAG_FILLER) || run->addr == 0) {
    return std::nullopt;
  }
  const std::uint64_t blockSize = walk.fileSystem->block_size;
  const auto base = static_cast<std::uint64_t>(walk.fileSystem->offset);
  // Dividing avoids an overflow of addr * blockSize with a damaged address. With 1000000 drive
  // bytes, base 0 and 4096-byte blocks, 999999 / 4096 = 244 is the last block that begins on the
  // drive.
  if (base >= walk.driveBytes || run->addr > (walk.driveBytes - base - 1) / blockSize) {
    ++walk.listing.pastTheDrive;  // a copy cut short, or a damaged entry
    return std::nullopt;
  }
  // A block a live file holds now is that file's: the entry's data is gone.
  if (BlockIsLive(walk, run->addr)) return std::nullopt;
  return base + run->addr * blockSize;
}

// The drive byte runs of the file's first `size` bytes, when every block of
// them is a real one inside the drive that no live file holds.
std::vector<ByteRun> MappedRuns(TSK_FS_FILE* file, const Walk& walk, std::uint64_t size) {
  const TSK_FS_ATTR* data = tsk::Calls().fs_file_attr_get(file);
  if (data == nullptr || !(data->flags & TSK_FS_ATTR_NONRES)) return {};
  const std::uint64_t blockSize = walk.fileSystem->block_size;
  const auto base = static_cast<std::uint64_t>(walk.fileSystem->offset);
  const std::uint64_t blocksOnDrive = (walk.driveBytes - base) / blockSize;
  std::vector<ByteRun> runs;
  std::uint64_t mapped = 0;
  for (const TSK_FS_ATTR_RUN* run = data->nrd.run; run != nullptr && mapped < size; run = run->next) {
    if (run->flags & (TSK_FS_ATTR_RUN_FLAG_SPARSE | TSK_FS_ATTR_RUN_FLAG_FILLER) || run->addr == 0) return {};
    if (run->addr >= blocksOnDrive || run->len > blocksOnDrive - run->addr) return {};
    const std::uint64_t length = std::min<std::uint64_t>(run->len * blockSize, size - mapped);
    if (AnyBlockIsLive(run->addr, (length + blockSize - 1) / blockSize, walk.unitBlocks,
                       [&walk](std::uint64_t block) { return BlockIsLive(walk, block); })) {
      return {};
    }
    if (!runs.empty() && runs.back().End() == base + run->addr * blockSize) {
      runs.back().length += length;
    } else {
      runs.push_back({base + run->addr * blockSize, length});
    }
    mapped += length;
  }
  return mapped == size ? runs : std::vector<ByteRun>();
}

TSK_WALK_RET_ENUM AddDeletedFile(TSK_FS_FILE* file, const char* path, void* context) {
  auto* walk = static_cast<Walk*>(context);
  if (++walk->seen % 1024 == 0 && !walk->progress.GoOn()) return TSK_WALK_STOP;
  if (file->name == nullptr || file->meta == nullptr || file->name->name == nullptr) return TSK_WALK_CONT;
  // Both the name and what it names unused: data a live file took is not its.
  if (!(file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) || !(file->meta->flags & TSK_FS_META_FLAG_UNALLOC)) {
    return TSK_WALK_CONT;
  }
  if (file->meta->type != TSK_FS_META_TYPE_REG) return TSK_WALK_CONT;
  const std::string name = file->name->name;
  if (name.empty() || name == "." || name == "..") return TSK_WALK_CONT;
  const std::optional<std::uint64_t> first = FirstByte(file, *walk);
  if (!first) return TSK_WALK_CONT;
  DeletedEntry entry;
  entry.folders = Folders(path);
  entry.name = name;
  entry.size = file->meta->size > 0 ? static_cast<std::uint64_t>(file->meta->size) : 0;
  entry.modified = file->meta->mtime;
  entry.accessed = file->meta->atime;
  entry.written = std::max({file->meta->crtime, file->meta->mtime, file->meta->ctime});
  entry.firstByte = *first;
  if (entry.size > 0) entry.runs = MappedRuns(file, *walk, entry.size);
  TakeExfatEntries(*walk, file->meta->addr, entry);
  walk->listing.entries.push_back(std::move(entry));
  return TSK_WALK_CONT;
}

}  // namespace

std::optional<DeletedEntryListing> ListDeletedEntries(Kernel& kernel, char letter, const KeepGoing& keepGoing) {
  KeepLocalTimeZoneRead();  // entries' times are converted as local times
  tsk::Progress progress(keepGoing);
  DeletedEntryListing listing;
  if (!progress.GoOn()) {
    listing.stopped = true;
    return listing;
  }
  const tsk::OpenDrive drive(kernel, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), progress);
  if (drive.Size() == 0) return std::nullopt;
  if (drive.Image() == nullptr) {
    tsk::ResetError();
    return listing;
  }
  for (const tsk::FileSystem& fileSystem : tsk::OpenFileSystems(drive.Image())) {
    const std::optional<std::array<std::uint8_t, 512>> boot = BootSectorOf(fileSystem.get());
    Walk walk{fileSystem.get(), drive.Size(), progress, listing, ExfatSlotsOf(fileSystem.get(), boot),
              UnitBlocksOf(fileSystem.get(), boot)};
    // With orphans: on FAT and exFAT, The Sleuth Kit finds the files of a
    // folder whose own entry is gone (or that the driver shrank when it was
    // emptied) by reading every free cluster for entries no folder names.
    const auto flags = static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(TSK_FS_DIR_WALK_FLAG_ALLOC |
                                                              TSK_FS_DIR_WALK_FLAG_UNALLOC |
                                                              TSK_FS_DIR_WALK_FLAG_RECURSE);
    // A walk that fails part way keeps what it found before.
    if (tsk::Calls().fs_dir_walk(fileSystem.get(), fileSystem->root_inum, flags, AddDeletedFile, &walk) != 0) {
      tsk::Calls().error_reset();
    }
    listing.fileSystems.push_back(tsk::FileSystemName(fileSystem->ftype));
    if (progress.Stopped()) break;
  }
  listing.stopped = progress.Stopped();
  return listing;
}

}  // namespace platform
