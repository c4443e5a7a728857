#pragma once
// Folders below an open folder, reached from its descriptor without following
// a symbolic link or climbing out by "..": a folder swapped for a link while
// the scan runs cannot redirect a recovered file.

#include <string_view>
#include <system_error>

namespace recovery {

enum class BeneathWalk {
  Best,        // one openat2 call confined below the folder where the kernel has it, else part by part
  PartByPart,  // openat with O_NOFOLLOW, one part after the other
};

// Opens the folder `relative` (parts joined by "/") below the open folder
// `base` as an O_PATH descriptor for the caller to close; with `create`,
// missing parts are made on the way. Answers -1, with the reason in `error`,
// when a part is "." or ".." (invalid_argument), is not a real folder (a
// symbolic link among them: not_a_directory), is missing or cannot be made.
[[nodiscard]] int OpenFolderBeneath(int base, std::string_view relative, bool create, std::error_code& error,
                                    BeneathWalk walk = BeneathWalk::Best);

}  // namespace recovery
