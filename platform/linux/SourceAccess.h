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

}  // namespace platform
