#pragma once
// Whether this user can read a device node or disk image file, and if not,
// why, in words a user can act on.

#include <optional>
#include <string>

namespace platform {

struct SourceProblem {
  enum class Kind { Missing, Folder, Unreadable };
  Kind kind;
  std::string text;  // "cannot read /dev/sdb1: Permission denied; reading a block device needs ..."
};

// nullopt when `path` exists, is no folder and opens for reading.
[[nodiscard]] std::optional<SourceProblem> SourceReadProblem(const std::string& path);

}  // namespace platform
