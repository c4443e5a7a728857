/*
 * Opens folders and files below a base descriptor while refusing symbolic links and "..". The
 * relative path is first split and checked; then a single openat2 call is tried, and where that is
 * unavailable the path is walked one descriptor at a time. Folders are created only by that walk,
 * so a folder open with create also goes there when something is missing.
 */
#include "recovery/FolderBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace recovery {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A link met on the way is a part that is not a real folder.
std::error_code PartError(int error) {
  return std::make_error_code(error == ELOOP ? std::errc::not_a_directory : static_cast<std::errc>(error));
}

// Empty parts are dropped, so "a//b/" gives a and b, and an empty path gives no parts, which opens
// the base itself.
bool SplitParts(std::string_view relative, std::vector<std::string>& parts) {
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return false;
    parts.emplace_back(part);
  }
  return true;
}

int OpenPartByPart(int base, const std::vector<std::string>& parts, bool create, std::error_code& error) {
  // Opening "." gives a descriptor of its own, so the loop can close each one it leaves without
  // closing the caller's base.
  int at = ::openat(base, ".", kFolderFlags);
  for (const std::string& part : parts) {
    if (at < 0) break;
    // A name already there is accepted whatever it is; the open that follows fails if it is not a
    // real folder.
    if (create && ::mkdirat(at, part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = PartError(errno);
      ::close(at);
      return -1;
    }
    // O_NOFOLLOW with O_DIRECTORY: a link in the part's place fails the open.
    const int next = ::openat(at, part.c_str(), kFolderFlags);
    // Saved because close may overwrite errno before the failure is reported.
    const int openError = errno;
    ::close(at);
    at = next;
    if (at < 0) errno = openError;
  }
  if (at < 0) error = PartError(errno);
  return at;
}

// -1 with `unavailable` set where the kernel (or a filter) has no openat2.
int OpenConfined(int base, const std::string& path, std::error_code& error, bool& unavailable,
                 std::uint64_t flags = O_PATH | O_DIRECTORY | O_CLOEXEC, std::uint64_t mode = 0) {
  open_how how{};
  how.flags = flags;
  how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // Only these errors send the caller on to the walk part by part; others, such as a link met on
  // the way, are final answers.
  unavailable = errno == ENOSYS || errno == EPERM || errno == E2BIG;
  error = PartError(errno);
  return -1;
}

}  // namespace

int OpenFolderBeneath(int base, std::string_view relative, bool create, std::error_code& error, BeneathWalk walk) {
  std::vector<std::string> parts;
  if (!SplitParts(relative, parts)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return -1;
  }
  if (walk == BeneathWalk::Best && !parts.empty()) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    bool unavailable = false;
    const int fd = OpenConfined(base, path, error, unavailable);
    // Made part by part only where something is missing.
    if (fd >= 0 || (!unavailable && !(create && error == std::errc::no_such_file_or_directory))) return fd;
    error.clear();
  }
  return OpenPartByPart(base, parts, create, error);
}

int OpenFileBeneath(int base, std::string_view relative, int flags, unsigned mode, std::error_code& error,
                    BeneathWalk walk) {
  std::vector<std::string> parts;
  // A file needs a last part to name it, and a trailing slash would be lost in splitting, so
  // "a/b/" is refused here rather than opened as the file b.
  if (!SplitParts(relative, parts) || parts.empty() || relative.back() == '/') {
    error = std::make_error_code(std::errc::invalid_argument);
    return -1;
  }
  const int fileFlags = flags | O_NOFOLLOW | O_CLOEXEC;
  if (walk == BeneathWalk::Best) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    bool unavailable = false;
    const int fd = OpenConfined(base, path, error, unavailable, static_cast<std::uint64_t>(fileFlags), mode);
    if (fd >= 0 || !unavailable) return fd;
    error.clear();
  }
  const std::string leaf = parts.back();
  parts.pop_back();
  const int folder = parts.empty() ? ::openat(base, ".", kFolderFlags) : OpenPartByPart(base, parts, false, error);
  if (folder < 0) {
    // OpenPartByPart has already filled in error; the direct open of the base has not, so its
    // errno is still to be translated.
    if (!error) error = PartError(errno);
    return -1;
  }
  const int fd = ::openat(folder, leaf.c_str(), fileFlags, mode);
  if (fd < 0) error = PartError(errno);
  ::close(folder);
  return fd;
}

}  // namespace recovery
