#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/KernelCopy.h"
#include "recovery/OutputFiles.h"

namespace recovery {
namespace {

class NativeOutputFiles final : public OutputFiles {
 public:
  void CreateFolder(const std::string& path) override {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
  }

  bool Exists(const std::string& path) override {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
  }

  Handle Create(const std::string& path) override {
    // O_NOFOLLOW: a link planted under a recovered file's name must not
    // redirect the write elsewhere.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd < 0 ? NoFile : fd;
  }

  bool Write(Handle file, const std::uint8_t* data, std::size_t size) override {
    // A short write is continued; only an error (or no progress) is a failure,
    // so a full disk cannot pass for success.
    while (size > 0) {
      const ssize_t written = ::write(file, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (written == 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  std::size_t CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size) override {
    return platform::CopyFileBytes(source, offset, size, file);
  }

  bool AppendZeros(Handle file, std::size_t size) override {
    // Growing the file past its end makes the hole; the position follows so
    // the next write lands after it.
    const off_t end = ::lseek(file, 0, SEEK_END);
    if (end < 0 || size > static_cast<std::size_t>(std::numeric_limits<off_t>::max() - end)) return false;
    const off_t grown = end + static_cast<off_t>(size);
    return ::ftruncate(file, grown) == 0 && ::lseek(file, grown, SEEK_SET) == grown;
  }

  void Close(Handle file) override { ::close(file); }

  bool Truncate(Handle file, std::uint64_t size) override {
    return ::ftruncate(file, static_cast<off_t>(size)) == 0;
  }

  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
};

}  // namespace

std::unique_ptr<OutputFiles> CreateNativeOutputFiles() { return std::make_unique<NativeOutputFiles>(); }

}  // namespace recovery
