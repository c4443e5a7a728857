#include "platform/FreeSpaceMap.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "platform/FileSystemChecks.h"
#include "platform/Kernel.h"

// The library defines TRUE and FALSE as macros: it comes after the kernel's
// constants of those names, and the macros go again.
#include <tsk/libtsk.h>
#undef TRUE
#undef FALSE

namespace platform {
namespace {

// Whether to go on building the map: asks the front end, and remembers a stop.
class Progress {
 public:
  explicit Progress(const platform::KeepGoing& keepGoing) : keepGoing_(keepGoing) {}
  bool GoOn() {
    if (!stopped_ && keepGoing_ && !keepGoing_()) stopped_ = true;
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  const platform::KeepGoing& keepGoing_;
  bool stopped_ = false;
};

// The drive as an image of The Sleuth Kit. The library's record comes first,
// so the library's pointer is also ours.
struct KernelImage {
  TSK_IMG_INFO info;
  Kernel* kernel;
  HANDLE handle;
  Progress* progress;
};

ssize_t ReadImage(TSK_IMG_INFO* info, TSK_OFF_T offset, char* buffer, size_t length) {
  auto* image = reinterpret_cast<KernelImage*>(info);
  // A stop fails every read, so whatever the library is doing ends soon.
  if (offset < 0 || !image->progress->GoOn()) return -1;
  LONG high = static_cast<LONG>(static_cast<std::uint64_t>(offset) >> 32);
  if (image->kernel->SetFilePointer(image->handle, static_cast<LONG>(static_cast<std::uint32_t>(offset)), &high,
                                    FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return -1;
  }
  DWORD got = 0;
  if (!image->kernel->ReadFile(image->handle, buffer, static_cast<DWORD>(length), &got, nullptr)) return -1;
  return static_cast<ssize_t>(got);
}

void CloseImage(TSK_IMG_INFO*) {}  // the handle and the record belong to OpenDrive below

void DescribeImage(TSK_IMG_INFO*, FILE*) {}

struct ImageDeleter {
  void operator()(TSK_IMG_INFO* info) const { tsk_img_close(info); }
};
struct VolumeSystemDeleter {
  void operator()(TSK_VS_INFO* info) const { tsk_vs_close(info); }
};
struct FileSystemDeleter {
  void operator()(TSK_FS_INFO* info) const { tsk_fs_close(info); }
};
using FileSystem = std::unique_ptr<TSK_FS_INFO, FileSystemDeleter>;

// The drive opened read-only through the current kernel.
class OpenDrive {
 public:
  OpenDrive(char letter, Progress& progress) : kernel_(CurrentKernel()) {
    const std::string name = std::string("\\\\.\\") + letter + ":";
    handle_ = kernel_.CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, 0);
    if (handle_ == INVALID_HANDLE_VALUE) return;
    DISK_GEOMETRY geometry{};
    DWORD returned = 0;
    if (!kernel_.DeviceIoControl(handle_, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                 &returned, nullptr) ||
        geometry.BytesPerSector == 0 || geometry.Cylinders <= 0) {
      return;
    }
    bytesPerSector_ = geometry.BytesPerSector;
    size_ = static_cast<std::uint64_t>(geometry.Cylinders) * geometry.TracksPerCylinder * geometry.SectorsPerTrack *
            geometry.BytesPerSector;
    // The record holds the library's read cache: 2 MiB, so not on the stack.
    record_ = std::make_unique<KernelImage>();
    std::memset(&record_->info, 0, sizeof record_->info);
    record_->kernel = &kernel_;
    record_->handle = handle_;
    record_->progress = &progress;
    image_.reset(tsk_img_open_external(record_.get(), static_cast<TSK_OFF_T>(size_), bytesPerSector_, ReadImage,
                                       CloseImage, DescribeImage));
  }
  ~OpenDrive() {
    image_.reset();
    if (handle_ != INVALID_HANDLE_VALUE) kernel_.CloseHandle(handle_);
  }
  OpenDrive(const OpenDrive&) = delete;
  OpenDrive& operator=(const OpenDrive&) = delete;

  TSK_IMG_INFO* Image() const { return image_.get(); }
  std::uint64_t Size() const { return size_; }
  std::uint32_t BytesPerSector() const { return bytesPerSector_; }

 private:
  Kernel& kernel_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
  std::uint32_t bytesPerSector_ = 0;
  std::unique_ptr<KernelImage> record_;
  std::unique_ptr<TSK_IMG_INFO, ImageDeleter> image_;
};

std::string FileSystemName(TSK_FS_TYPE_ENUM type) {
  static const std::map<std::string, std::string> shown = {
      {"fat12", "FAT12"}, {"fat16", "FAT16"}, {"fat32", "FAT32"}, {"exfat", "exFAT"},
      {"ntfs", "NTFS"},   {"hfs", "HFS+"},    {"iso9660", "ISO 9660"}};
  const char* name = tsk_fs_type_toname(type);
  const std::string text = name ? name : "unknown";
  const auto it = shown.find(text);
  return it == shown.end() ? text : it->second;
}

FileSystem OpenFileSystem(TSK_IMG_INFO* image, std::uint64_t offset) {
  FileSystem fileSystem(tsk_fs_open_img(image, static_cast<TSK_OFF_T>(offset), TSK_FS_TYPE_DETECT));
  if (!fileSystem) tsk_error_reset();
  return fileSystem;
}

// The file systems of the drive: one at its start (a card without a
// partition table), else one per allocated partition that opens.
std::vector<FileSystem> OpenFileSystems(TSK_IMG_INFO* image) {
  std::vector<FileSystem> found;
  if (FileSystem whole = OpenFileSystem(image, 0)) {
    found.push_back(std::move(whole));
    return found;
  }
  std::unique_ptr<TSK_VS_INFO, VolumeSystemDeleter> volumes(tsk_vs_open(image, 0, TSK_VS_TYPE_DETECT));
  if (!volumes) {
    tsk_error_reset();
    return found;
  }
  for (TSK_PNUM_T index = 0; index < volumes->part_count; ++index) {
    const TSK_VS_PART_INFO* part = tsk_vs_part_get(volumes.get(), index);
    if (!part || !(part->flags & TSK_VS_PART_FLAG_ALLOC)) continue;
    if (FileSystem fileSystem = OpenFileSystem(image, std::uint64_t{part->start} * volumes->block_size)) {
      found.push_back(std::move(fileSystem));
    }
  }
  return found;
}

// Collects the unallocated blocks of one file system as joined byte runs.
struct UnallocatedRuns {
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
  const char* type = tsk_fs_type_toname(fileSystem->ftype);
  claims.type = type ? type : "";
  claims.offset = static_cast<std::uint64_t>(fileSystem->offset);
  claims.blockSize = fileSystem->block_size;
  claims.blockCount = fileSystem->block_count;
  claims.driveBytes = drive.Size();
  claims.sectorSize = drive.BytesPerSector();
  return claims;
}

ReadDrive ReaderOf(TSK_IMG_INFO* image) {
  return [image](std::uint64_t offset, std::span<std::uint8_t> bytes) {
    return tsk_img_read(image, static_cast<TSK_OFF_T>(offset), reinterpret_cast<char*>(bytes.data()),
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
  if (auto doubt = DoubtBeforeWalk(claims, read)) return FileSystemMap{{}, std::move(doubt)};
  if (!progress.GoOn()) return std::nullopt;
  const std::uint64_t base = claims.offset;
  UnallocatedRuns unallocated{base, claims.blockSize, progress, {}};
  const auto flags = static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(TSK_FS_BLOCK_WALK_FLAG_UNALLOC |
                                                              TSK_FS_BLOCK_WALK_FLAG_AONLY);
  // The checks keep the file system inside the drive; the walk stays there too.
  const std::uint64_t lastOnDrive = (drive.Size() - base) / claims.blockSize - 1;
  const TSK_DADDR_T last = std::min<std::uint64_t>(fileSystem->last_block, lastOnDrive);
  if (tsk_fs_block_walk(fileSystem, fileSystem->first_block, last, flags, AddUnallocatedBlock, &unallocated) != 0 ||
      progress.Stopped()) {
    tsk_error_reset();
    return std::nullopt;
  }
  if (const auto own = OwnFreeBytes(claims, read)) {
    if (auto doubt = DoubtAfterWalk(claims, *own, unallocated.bytes)) return FileSystemMap{{}, std::move(doubt)};
  }
  const std::uint64_t extent = claims.blockCount * claims.blockSize;
  FileSystemMap map;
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
    const std::uint64_t end = std::min((run.End() + sector - 1) / sector * sector, lastWhole);
    if (end > start) rounded.push_back({start, end - start});
  }
  return NormalizedRuns(std::move(rounded));
}

}  // namespace

std::optional<FreeSpaceFinding> FindFreeSpace(char letter, const KeepGoing& keepGoing) {
  Progress progress(keepGoing);
  FreeSpaceFinding stopped;
  stopped.stopped = true;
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
    tsk_error_reset();
  }
  if (progress.Stopped()) return stopped;
  finding.freeRuns = WholeSectors(RunsOutside(claimed, drive.Size()), drive.BytesPerSector(), drive.Size());
  return finding;
}

}  // namespace platform
