#pragma once
// A drive opened as an image of The Sleuth Kit, read-only through the current
// kernel's "\\.\X:", and the file systems found on it: one at its start (a
// card without a partition table), else one per allocated partition.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FreeSpaceMap.h"
#include "platform/Kernel.h"

#include "platform/TskLibrary.h"

namespace platform::tsk {

// The library's calls, for code that holds an image: OpenDrive opens one
// only once they are bound.
inline const Library& Calls() { return *Loaded(); }

// Clears the library's error, where it may not have been loaded.
inline void ResetError() {
  if (const Library* library = Loaded()) library->error_reset();
}

// Whether to go on reading the drive: asks the front end, and remembers a stop.
class Progress {
 public:
  explicit Progress(const KeepGoing& keepGoing) : keepGoing_(keepGoing) {}
  bool GoOn() {
    if (!stopped_ && keepGoing_ && !keepGoing_()) stopped_ = true;
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  const KeepGoing& keepGoing_;
  bool stopped_ = false;
};

struct KernelImage;
struct ImageDeleter {
  void operator()(TSK_IMG_INFO* info) const { Calls().img_close(info); }
};
struct FileSystemDeleter {
  void operator()(TSK_FS_INFO* info) const { Calls().fs_close(info); }
};
using FileSystem = std::unique_ptr<TSK_FS_INFO, FileSystemDeleter>;

// The drive opened read-only through the current kernel (or `kernel`); no
// image where the library cannot be loaded.
class OpenDrive {
 public:
  OpenDrive(char letter, Progress& progress);
  OpenDrive(Kernel& kernel, char letter, Progress& progress);
  ~OpenDrive();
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

// "FAT32", "exFAT", "NTFS", or the library's own name for the type.
[[nodiscard]] std::string FileSystemName(TSK_FS_TYPE_ENUM type);

// The file systems of the drive: one at its start, else one per allocated
// partition that opens.
[[nodiscard]] std::vector<FileSystem> OpenFileSystems(TSK_IMG_INFO* image);

}  // namespace platform::tsk
