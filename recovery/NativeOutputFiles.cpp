#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/KernelCopy.h"
#include "recovery/FolderBeneath.h"
#include "recovery/OutputFiles.h"

namespace recovery {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// A trailing separator would make the system follow a link in the last part.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Why the folder would not open. A link is refused with ENOTDIR; ELOOP,
// which the system gives for a link it will not follow, says more.
std::error_code FolderOpenError(const std::string& folder) {
  const std::error_code error = LastError();
  struct stat info{};
  if (error == std::errc::not_a_directory && ::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return error;
}

// Whether the file system of `folder` has no block left for us to write.
bool FileSystemIsFull(int folder) {
  struct statvfs space{};
  if (::fstatvfs(folder, &space) != 0 || space.f_blocks == 0) return false;  // cannot tell: let writes say
  const auto free = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
  return free == 0;
}

// The folder that holds `name` (below the open folder `folder`, parts joined
// by "/") and its last part: the open folder itself for a plain name. A
// folder on the way that is a link, or missing, gives -1, which every call
// made from it refuses.
class ParentOf {
 public:
  ParentOf(int folder, const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
      fd_ = folder;
      leaf_ = name;
      return;
    }
    leaf_ = name.substr(slash + 1);
    std::error_code ignored;  // the call made from it says why
    owned_ = OpenFolderBeneath(folder, std::string_view(name).substr(0, slash), false, ignored);
    fd_ = owned_;
  }
  ~ParentOf() {
    if (owned_ >= 0) ::close(owned_);
  }
  ParentOf(const ParentOf&) = delete;
  ParentOf& operator=(const ParentOf&) = delete;
  int Folder() const { return fd_; }
  const char* Leaf() const { return leaf_.c_str(); }

 private:
  int fd_ = -1;
  int owned_ = -1;
  std::string leaf_;
};

class NativeOutputFiles final : public OutputFiles {
 public:
  NativeOutputFiles() = default;
  NativeOutputFiles(const NativeOutputFiles&) = delete;
  NativeOutputFiles& operator=(const NativeOutputFiles&) = delete;
  ~NativeOutputFiles() override { CloseFolder(); }

  std::error_code OpenFolder(const std::string& path) override {
    CloseFolder();
    std::error_code created;
    std::filesystem::create_directories(path, created);
    // O_PATH: a folder we may write to but not list still takes new files.
    const std::string folder = WithoutTrailingSeparators(path);
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_ < 0) return created ? created : FolderOpenError(folder);
    if (::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
    if (FileSystemIsFull(folder_)) return std::make_error_code(std::errc::no_space_on_device);
    return {};
  }

  bool Exists(const std::string& name) override {
    const ParentOf parent(folder_, name);
    struct stat info{};
    return ::fstatat(parent.Folder(), parent.Leaf(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

  Handle Create(const std::string& name, Creation how, std::error_code& error) override {
    // O_NOFOLLOW: a link planted under a recovered file's name must not
    // redirect the write elsewhere. O_EXCL: a name another scan has just
    // taken is never truncated under it.
    // Its folders are reached without following a link either.
    const int flags = O_RDWR | O_CREAT | (how == Creation::New ? O_EXCL : O_TRUNC);
    if (name.find('/') != std::string::npos) {
      const int fd = OpenFileBeneath(folder_, name, flags, 0644, error);
      return fd < 0 ? NoFile : fd;
    }
    const int fd = ::openat(folder_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = LastError();
      return NoFile;
    }
    return fd;
  }

  bool Write(Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error) override {
    // A short write is continued; only an error (or no progress) is a failure,
    // so a full disk cannot pass for success.
    while (size > 0) {
      const ssize_t written = ::write(file, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        error = LastError();
        return false;
      }
      if (written == 0) {
        error = std::make_error_code(std::errc::no_space_on_device);
        return false;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  std::size_t CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size,
                       const std::uint8_t* same) override {
    (void)same;
    return platform::CopyFileBytes(source, offset, size, file);
  }

  std::size_t ReadBack(Handle file, std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t read = ::pread(file, into + done, size - done, static_cast<off_t>(offset + done));
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) break;
      done += static_cast<std::size_t>(read);
    }
    return done;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    if (::renameat2(folder_, from.c_str(), folder_, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails as well on a taken name.
    if (::linkat(folder_, from.c_str(), folder_, to.c_str(), 0) != 0) return false;
    (void)::unlinkat(folder_, from.c_str(), 0);
    return true;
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

  // Only system calls on the file's own descriptor.
  bool TruncatesOnAnyThread() const override { return true; }

  bool Truncate(Handle file, std::uint64_t size) override {
    struct stat info{};
    if (::fstat(file, &info) != 0) return false;
    // A file that came out shorter (its writes failed) stays as written: grown
    // with zeros it would look whole.
    if (static_cast<std::uint64_t>(info.st_size) <= size) return true;
    return ::ftruncate(file, static_cast<off_t>(size)) == 0;
  }

  std::error_code CreateFolders(const std::string& relative) override {
    std::error_code error;
    const int folder = OpenFolderBeneath(folder_, relative, true, error);
    if (folder >= 0) ::close(folder);
    return error;
  }

  bool SetOpenTimes(Handle file, std::int64_t modified, std::int64_t accessed) override {
    const timespec times[2] = {{static_cast<time_t>(accessed), 0}, {static_cast<time_t>(modified), 0}};
    return ::futimens(file, times) == 0;
  }

  bool SetTimes(const std::string& name, std::int64_t modified, std::int64_t accessed) override {
    const timespec times[2] = {{static_cast<time_t>(accessed), 0}, {static_cast<time_t>(modified), 0}};
    const ParentOf parent(folder_, name);
    return ::utimensat(parent.Folder(), parent.Leaf(), times, AT_SYMLINK_NOFOLLOW) == 0;
  }

  bool Remove(const std::string& path) override {
    // Inside the folder opened for the scan, like every name it created.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return ::unlinkat(folder_, name.c_str(), 0) == 0;
  }

 private:
  void CloseFolder() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
  }

  int folder_ = -1;  // the target folder while a scan runs
};

}  // namespace

std::unique_ptr<OutputFiles> CreateNativeOutputFiles() { return std::make_unique<NativeOutputFiles>(); }

}  // namespace recovery
