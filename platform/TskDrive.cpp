#include "platform/TskDrive.h"

#include <cstring>
#include <map>

namespace platform::tsk {

// The drive as an image of The Sleuth Kit. The library's record comes first,
// so the library's pointer is also ours.
struct KernelImage {
  TSK_IMG_INFO info;
  Kernel* kernel;
  HANDLE handle;
  Progress* progress;
};

namespace {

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

void CloseImage(TSK_IMG_INFO*) {}  // the handle and the record belong to OpenDrive

void DescribeImage(TSK_IMG_INFO*, FILE*) {}

struct VolumeSystemDeleter {
  void operator()(TSK_VS_INFO* info) const { Calls().vs_close(info); }
};

FileSystem OpenFileSystem(TSK_IMG_INFO* image, std::uint64_t offset) {
  FileSystem fileSystem(Calls().fs_open_img(image, static_cast<TSK_OFF_T>(offset), TSK_FS_TYPE_DETECT));
  if (!fileSystem) Calls().error_reset();
  return fileSystem;
}

}  // namespace

OpenDrive::OpenDrive(char letter, Progress& progress) : OpenDrive(CurrentKernel(), letter, progress) {}

OpenDrive::OpenDrive(Kernel& kernel, char letter, Progress& progress) : kernel_(kernel) {
  const std::string name = std::string("\\\\.\\") + letter + ":";
  handle_ = kernel_.CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, 0);
  if (handle_ == INVALID_HANDLE_VALUE) return;
  const Library* library = Loaded();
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
  if (library == nullptr) return;  // sized, but no file system can be read
  // The record holds the library's read cache: 2 MiB, so not on the stack.
  record_ = std::make_unique<KernelImage>();
  std::memset(&record_->info, 0, sizeof record_->info);
  record_->kernel = &kernel_;
  record_->handle = handle_;
  record_->progress = &progress;
  image_.reset(library->img_open_external(record_.get(), static_cast<TSK_OFF_T>(size_), bytesPerSector_, ReadImage,
                                     CloseImage, DescribeImage));
}

OpenDrive::~OpenDrive() {
  image_.reset();
  if (handle_ != INVALID_HANDLE_VALUE) kernel_.CloseHandle(handle_);
}

std::string FileSystemName(TSK_FS_TYPE_ENUM type) {
  static const std::map<std::string, std::string> shown = {
      {"fat12", "FAT12"}, {"fat16", "FAT16"}, {"fat32", "FAT32"}, {"exfat", "exFAT"},
      {"ntfs", "NTFS"},   {"hfs", "HFS+"},    {"iso9660", "ISO 9660"}};
  const char* name = Calls().fs_type_toname(type);
  const std::string text = name ? name : "unknown";
  const auto it = shown.find(text);
  return it == shown.end() ? text : it->second;
}

std::vector<FileSystem> OpenFileSystems(TSK_IMG_INFO* image) {
  std::vector<FileSystem> found;
  if (FileSystem whole = OpenFileSystem(image, 0)) {
    found.push_back(std::move(whole));
    return found;
  }
  std::unique_ptr<TSK_VS_INFO, VolumeSystemDeleter> volumes(Calls().vs_open(image, 0, TSK_VS_TYPE_DETECT));
  if (!volumes) {
    Calls().error_reset();
    return found;
  }
  for (TSK_PNUM_T index = 0; index < volumes->part_count; ++index) {
    const TSK_VS_PART_INFO* part = Calls().vs_part_get(volumes.get(), index);
    if (!part || !(part->flags & TSK_VS_PART_FLAG_ALLOC)) continue;
    if (FileSystem fileSystem = OpenFileSystem(image, std::uint64_t{part->start} * volumes->block_size)) {
      found.push_back(std::move(fileSystem));
    }
  }
  return found;
}

}  // namespace platform::tsk
