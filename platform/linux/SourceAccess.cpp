#include "platform/linux/SourceAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<SourceProblem> SourceReadProblem(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    return SourceProblem{SourceProblem::Kind::Missing, "cannot find " + path + ": " + std::strerror(errno)};
  }
  if (S_ISDIR(info.st_mode)) return SourceProblem{SourceProblem::Kind::Folder, path + " is a folder"};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  const int reason = errno;
  std::string text = "cannot read " + path + ": " + std::strerror(reason);
  if (reason == EACCES || reason == EPERM) {
    text += S_ISBLK(info.st_mode)
                ? "; reading a block device needs read permission: run as root or as a member of its group"
                : "; the image file needs read permission for this user";
  }
  return SourceProblem{SourceProblem::Kind::Unreadable, text};
}

}  // namespace platform
