/*
 * Checks whether a path can serve as a drive's source by looking at its file type first and then
 * trying a real open. A failure becomes a SourceProblem whose kind, errno and block-device flag
 * are what DiskServiceMayOpen later judges, while its text carries the hint for the user. Opens
 * here go through OpenSourceForReading, so the test switch affects them in one place.
 */
#include "platform/linux/SourceAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

bool DirectOpenRefusedForTests() {
  const char* value = std::getenv("SALVIX_TEST_REFUSE_DIRECT_OPEN");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

int OpenSourceForReading(const std::string& path, int flags) {
  if (DirectOpenRefusedForTests()) {
    // Callers read errno after -1, so the forced refusal must look like one from open itself.
    errno = EACCES;
    return -1;
  }
  return ::open(path.c_str(), O_RDONLY | flags);
}

std::optional<SourceProblem> SourceReadProblem(const std::string& path) {
  struct stat info{};
  // stat follows symbolic links, so a link to a device is judged by its target.
  if (::stat(path.c_str(), &info) != 0) {
    return SourceProblem{SourceProblem::Kind::Missing, "cannot find " + path + ": " + std::strerror(errno)};
  }
  if (S_ISDIR(info.st_mode)) return SourceProblem{SourceProblem::Kind::Folder, path + " is a folder"};
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    return SourceProblem{SourceProblem::Kind::NotADrive,
                         path + (S_ISFIFO(info.st_mode) ? " is a FIFO (named pipe)" : "") +
                             ": not a disk image file or a block device"};
  }
  // Non-blocking all the same: the path may have been swapped since the stat.
  const int fd = OpenSourceForReading(path, O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  // Saved at once, because the calls below may overwrite errno.
  const int reason = errno;
  const bool forced = DirectOpenRefusedForTests();
  const bool blockDevice = S_ISBLK(info.st_mode) || forced;
  // A forced refusal is reported as non-root, so tests run as root still get the ordinary
  // permission hint.
  return SourceProblem{SourceProblem::Kind::Unreadable,
                       "cannot read " + path + ": " + std::strerror(reason) +
                           ReadFailureHint(reason, blockDevice, ::geteuid() == 0 && !forced),
                       reason, blockDevice};
}

bool DiskServiceMayOpen(const SourceProblem& problem) {
  return problem.kind == SourceProblem::Kind::Unreadable && problem.blockDevice &&
         (problem.error == EACCES || problem.error == EPERM);
}

// Each hint starts with "; " because it is appended straight to the system message.
std::string ReadFailureHint(int error, bool blockDevice, bool root) {
  switch (error) {
    case EACCES:
    case EPERM:
      if (root) return "; the system refuses even root here (a container or a security policy keeps it from this process)";
      return blockDevice ? "; reading a block device needs read permission: run as root or as a member of its group"
                         : "; the image file needs read permission for this user";
    case EBUSY:
      return "; the device is busy: another program holds it open for itself";
    case ENOMEDIUM:
      return "; there is no medium in the drive";
    case EIO:
      return "; the device answers with an input/output error: it may be failing or disconnected";
    default:
      return "";
  }
}

}  // namespace platform
