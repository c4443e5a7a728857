#pragma once
// Whether this user can read a device node or disk image file, and if not,
// why, in words a user can act on.

#include <optional>
#include <string>

namespace platform {

struct SourceProblem {
  enum class Kind { Missing, Folder, NotADrive, Unreadable };
  Kind kind;
  std::string text;  // "cannot read /dev/sdb1: Permission denied; reading a block device needs ..."
  int error = 0;     // errno of the refused open (Unreadable)
  bool blockDevice = false;
};

// What to say after "cannot read <path>: <system message>" for an open that
// failed with `error`, true for the user who asked: a permission hint only
// where more permission would help (not to root), the busy, missing-medium
// and I/O cases in words; empty where there is nothing to add.
[[nodiscard]] std::string ReadFailureHint(int error, bool blockDevice, bool root);

// nullopt when `path` is a regular file or a block device that opens for
// reading. Anything else (a FIFO, a character device such as /dev/zero, a
// socket) is refused without being opened, so nothing waits for a writer.
[[nodiscard]] std::optional<SourceProblem> SourceReadProblem(const std::string& path);

// The source is a block device this user may not open for want of
// permission: the system's disk service (udisks2) may open it on their behalf.
[[nodiscard]] bool DiskServiceMayOpen(const SourceProblem& problem);

// open(path, O_RDONLY | flags) for a drive's source. With the environment
// variable SALVIX_TEST_REFUSE_DIRECT_OPEN=1 (for tests only) every such open
// is refused with EACCES and image files count as block devices, so tests
// that cannot make a device this user may not read still take the path
// through the disk service.
[[nodiscard]] int OpenSourceForReading(const std::string& path, int flags);
[[nodiscard]] bool DirectOpenRefusedForTests();

}  // namespace platform
