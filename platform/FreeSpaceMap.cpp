/*
 * Turns the allocation maps of a drive's file systems into a list of free byte runs. FindFreeSpace
 * opens the drive, reads a map per file system, pools the claimed runs of those that pass the
 * checks and returns the rest of the drive, so space that no accepted map claims counts as free.
 * Each map is gathered as free blocks by the walk's callback and then inverted within the file
 * system's extent. One Progress is shared throughout, so a stop noticed deep in a walk is seen
 * again at the end, where the partial result is dropped.
 */
#include "platform/FreeSpaceMap.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "platform/FileSystemChecks.h"
#include "platform/Kernel.h"
#include "platform/TskDrive.h"

namespace platform {
namespace {

using tsk::FileSystem;
using tsk::FileSystemName;
using tsk::OpenDrive;
using tsk::OpenFileSystems;
using tsk::Progress;

// Collects the unallocated blocks of one file system as joined byte runs.
struct UnallocatedRuns {
  // Handed to the walk as its untyped context, so it must outlive the walk.
  std::uint64_t base;
  std::uint64_t blockSize;
  Progress& progress;
  std::vector<ByteRun> runs;
  std::uint64_t bytes = 0;
  std::uint64_t blocksSeen = 0;
};

TSK_WALK_RET_ENUM AddUnallocatedBlock(const TSK_FS_BLOCK* block, void* context) {
  auto* collected = static_cast<UnallocatedRuns*>(context);
  // A long stretch of free blocks reads nothing: ask about going on here too.
  if (++collected->blocksSeen % 4096 == 0 && !collected->progress.GoOn()) return TSK_WALK_STOP;
  const std::uint64_t offset = collected->base + block->addr * collected->blockSize;
  collected->bytes += collected->blockSize;
  // Joining relies on blocks arriving in ascending order. With base 0 and 4096-byte blocks, blocks
  // 5 and 6 become one run at 20480 of 8192 bytes; a gap starts a new run.
  if (!collected->runs.empty() && collected->runs.back().End() == offset) {
    collected->runs.back().length += collected->blockSize;
  } else {
    collected->runs.push_back({offset, collected->blockSize});
  }
  return TSK_WALK_CONT;
}

// What the file system says of itself, for the checks.
ClaimedFileSystem Claims(const TSK_FS_INFO* fileSystem, const OpenDrive& drive) {
  ClaimedFileSystem claims;
  const char* type = tsk::Calls().fs_type_toname(fileSystem->ftype);
  // A std::string cannot be built from a null name.
  claims.type = type ? type : "";
  claims.offset = static_cast<std::uint64_t>(fileSystem->offset);
  claims.blockSize = fileSystem->block_size;
  claims.blockCount = fileSystem->block_count;
  claims.driveBytes = drive.Size();
  claims.sectorSize = drive.BytesPerSector();
  return claims;
}

ReadDrive ReaderOf(TSK_IMG_INFO* image) {
  // Holds the bare image pointer, so the reader must not outlive the open drive. A partial read
  // counts as failure.
  return [image](std::uint64_t offset, std::span<std::uint8_t> bytes) {
    return tsk::Calls().img_read(image, static_cast<TSK_OFF_T>(offset), reinterpret_cast<char*>(bytes.data()),
                        bytes.size()) == static_cast<ssize_t>(bytes.size());
  };
}

// One file system's map: the bytes it claims, or why it is not to be trusted.
struct FileSystemMap {
  std::vector<ByteRun> claimed;
  std::optional<std::string> doubt;
};

// Nullopt when its allocation cannot be read (or the build was stopped).
std::optional<FileSystemMap> ReadFileSystemMap(TSK_FS_INFO* fileSystem, const OpenDrive& drive, Progress& progress) {
  const ClaimedFileSystem claims = Claims(fileSystem, drive);
  const ReadDrive read = ReaderOf(drive.Image());
  // A block size of zero is turned away here, before the division further down.
  if (auto doubt = DoubtBeforeWalk(claims, read)) return FileSystemMap{{}, std::move(doubt)};
  if (!progress.GoOn()) return std::nullopt;
  const std::uint64_t base = claims.offset;
  UnallocatedRuns unallocated{base, claims.blockSize, progress, {}};
  // AONLY asks for addresses without block contents, so free blocks are not read from the drive.
  const auto flags = static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(TSK_FS_BLOCK_WALK_FLAG_UNALLOC |
                                                              TSK_FS_BLOCK_WALK_FLAG_AONLY);
  // The checks keep the file system inside the drive; the walk stays there too.
  const std::uint64_t lastOnDrive = (drive.Size() - base) / claims.blockSize - 1;
  const TSK_DADDR_T last = std::min<std::uint64_t>(fileSystem->last_block, lastOnDrive);
  // A walk that the callback stopped can still return 0, so the stop has to be asked for
  // separately; otherwise a half-finished map would pass as complete.
  if (tsk::Calls().fs_block_walk(fileSystem, fileSystem->first_block, last, flags, AddUnallocatedBlock, &unallocated) != 0 ||
      progress.Stopped()) {
    tsk::Calls().error_reset();
    return std::nullopt;
  }
  if (const auto own = OwnFreeBytes(claims, read)) {
    if (auto doubt = DoubtAfterWalk(claims, *own, unallocated.bytes)) return FileSystemMap{{}, std::move(doubt)};
  }
  const std::uint64_t extent = claims.blockCount * claims.blockSize;
  FileSystemMap map;
  // The inversion starts at byte 0 of the drive, so the part before `base` is cut off again. With
  // base 4096, two 4096-byte blocks and the second one free, the rest is 0 to 8192, and 4096 to
  // 8192 is claimed.
  for (const ByteRun& run : RunsOutside(unallocated.runs, extent + base)) {
    if (run.End() > base) map.claimed.push_back({std::max(run.offset, base), run.End() - std::max(run.offset, base)});
  }
  return map;
}

// Free runs rounded out to whole sectors, inside the drive: a sector is free
// when any byte of it is.
std::vector<ByteRun> WholeSectors(const std::vector<ByteRun>& runs, std::uint64_t sector, std::uint64_t size) {
  std::vector<ByteRun> rounded;
  const std::uint64_t lastWhole = size / sector * sector;
  for (const ByteRun& run : runs) {
    const std::uint64_t start = run.offset / sector * sector;
    // With 512-byte sectors, a run from 700 to 1300 becomes 512 to 1536. The cap leaves out a
    // partial sector at the drive's end, and a run wholly inside it is dropped below.
    const std::uint64_t end = std::min((run.End() + sector - 1) / sector * sector, lastWhole);
    if (end > start) rounded.push_back({start, end - start});
  }
  // Rounding can make neighbours overlap: runs ending at 700 and starting at 900 both take the
  // sector at 512.
  return NormalizedRuns(std::move(rounded));
}

}  // namespace

std::optional<FreeSpaceFinding> FindFreeSpace(char letter, const KeepGoing& keepGoing) {
  Progress progress(keepGoing);
  FreeSpaceFinding stopped;
  stopped.stopped = true;
  // Asked before the drive is opened, so an early stop leaves it untouched.
  if (!progress.GoOn()) return stopped;
  FreeSpaceFinding finding;
  const OpenDrive drive(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), progress);
  if (drive.Size() == 0) return std::nullopt;
  finding.driveBytes = drive.Size();
  finding.bytesPerSector = drive.BytesPerSector();
  std::vector<ByteRun> claimed;
  if (drive.Image()) {
    for (const FileSystem& fileSystem : OpenFileSystems(drive.Image())) {
      const std::optional<FileSystemMap> map = ReadFileSystemMap(fileSystem.get(), drive, progress);
      // A file system whose map could not be read claims nothing, so its extent stays in the free
      // runs. A stop also comes through here and is sorted out after the loop.
      if (!map) continue;
      const std::string name = FileSystemName(fileSystem->ftype);
      if (map->doubt) {
        finding.doubts.push_back({name, *map->doubt});
        continue;
      }
      claimed.insert(claimed.end(), map->claimed.begin(), map->claimed.end());
      finding.fileSystems.push_back(name);
    }
  } else {
    // A drive the library could not open as an image still has a size; it is reported as free
    // throughout.
    tsk::ResetError();
  }
  // Must come before the free runs are built: after a stop `claimed` is incomplete, and live data
  // would be listed as free.
  if (progress.Stopped()) return stopped;
  finding.freeRuns = WholeSectors(RunsOutside(claimed, drive.Size()), drive.BytesPerSector(), drive.Size());
  return finding;
}

}  // namespace platform
