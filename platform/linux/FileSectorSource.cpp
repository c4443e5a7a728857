// Sector sources over a device or image file: plain reads at sector offsets
// of a descriptor opened read-only.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SectorSource.h"

namespace platform {
namespace {

constexpr std::uint32_t kImageSectorSize = 512;

// The size in bytes of what the descriptor reads: a device's or a file's.
std::optional<std::uint64_t> ByteSize(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  // For a block device st_size does not give the capacity, so only other files are answered from
  // it; the driver is asked for a device's size.
  if (!S_ISBLK(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
  std::uint64_t size = 0;
  if (::ioctl(descriptor, BLKGETSIZE64, &size) != 0) return std::nullopt;
  return size;
}

// A device's logical sector size; 512 for a file.
std::uint32_t NativeSectorSize(int descriptor) {
  struct stat info {};
  int size = 0;
  if (::fstat(descriptor, &info) == 0 && S_ISBLK(info.st_mode) && ::ioctl(descriptor, BLKSSZGET, &size) == 0 &&
      size > 0) {
    return static_cast<std::uint32_t>(size);
  }
  return kImageSectorSize;
}

// Owns its descriptor from construction until the destructor closes it. Copying is deleted because
// two objects would close the same number, perhaps after it had been reused for another file.
class FileSectorSource final : public SectorSource {
 public:
  FileSectorSource(int descriptor, std::uint32_t sectorSize, std::uint64_t sectorCount)
      : descriptor_(descriptor), sectorSize_(sectorSize), sectorCount_(sectorCount) {}
  FileSectorSource(const FileSectorSource&) = delete;
  FileSectorSource& operator=(const FileSectorSource&) = delete;
  ~FileSectorSource() override { ::close(descriptor_); }

  std::uint32_t SectorSize() const override { return sectorSize_; }
  std::uint64_t SectorCount() const override { return sectorCount_; }

  // Measures the source again through the open descriptor, while SectorCount keeps the number
  // taken at opening. The two differ once a file has grown or shrunk.
  std::optional<std::uint64_t> CurrentSectorCount() override {
    const std::optional<std::uint64_t> bytes = ByteSize(descriptor_);
    if (!bytes) return std::nullopt;
    return *bytes / sectorSize_;
  }

  // The copy has its own number, so it stays open after this source is gone and must be closed
  // separately.
  int DuplicateDescriptor() override { return ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0); }
  bool ReadsMayRunTogether() const override { return true; }

 protected:
  // Positioned reads: the read-ahead's thread and the scan never share a file
  // position. A read that ends early (the medium shrank) fails.
  bool ReadInside(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) override {
    // Widened before multiplying: 8388608 sectors of 512 bytes are 2^32 bytes, which would wrap to
    // 0 in 32 bits.
    std::size_t left = std::size_t{count} * sectorSize_;
    auto offset = static_cast<off_t>(first * sectorSize_);
    while (left > 0) {
      const ssize_t got = ::pread(descriptor_, buffer, left, offset);
      // A signal came before any byte was read; nothing has advanced, so the same read is
      // repeated.
      if (got < 0 && errno == EINTR) continue;
      // Zero means the end was reached with bytes still wanted. The buffer may then be partly
      // filled, so its contents count only when true is returned.
      if (got <= 0) return false;
      buffer += got;
      offset += got;
      left -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int descriptor_;
  std::uint32_t sectorSize_;
  std::uint64_t sectorCount_;
};

}  // namespace

// Takes over the descriptor in every outcome: a failure closes it here, a success leaves it to the
// returned source. Callers must not close it themselves.
std::shared_ptr<SectorSource> OpenSectorSourceFromDescriptor(int descriptor, const std::string& path,
                                                             std::uint32_t sectorSize, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::shared_ptr<SectorSource> {
    if (descriptor >= 0) ::close(descriptor);
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  if (descriptor < 0) return fail("not open");
  const std::optional<std::uint64_t> bytes = ByteSize(descriptor);
  // The reason text is built from errno before fail runs, so the close inside it cannot change the
  // message.
  if (!bytes) return fail(std::strerror(errno));
  if (sectorSize == 0) sectorSize = NativeSectorSize(descriptor);
  // The division drops an incomplete last sector: 1000000 bytes at 512 give 1953 sectors, and the
  // last 64 bytes are out of reach.
  return std::make_shared<FileSectorSource>(descriptor, sectorSize, *bytes / sectorSize);
}

std::shared_ptr<SectorSource> OpenSectorSource(const std::string& path, std::uint32_t sectorSize,
                                               std::string* error) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Nothing was opened, so there is nothing to close; after this point the descriptor belongs to
  // the call below.
  if (descriptor < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return OpenSectorSourceFromDescriptor(descriptor, path, sectorSize, error);
}

}  // namespace platform
