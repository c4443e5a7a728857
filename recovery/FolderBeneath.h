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

// Opens (with O_CREAT in `flags`, creates) the file `relative` below the open
// folder `base` with open(2)'s `flags` and `mode`, never following a
// symbolic link on the way or in its place: one openat2 call where the
// kernel has it, else its folder as above and then the file. Answers the
// descriptor, or -1 with the reason in `error`: as above for its folders,
// file_exists for a name taken under O_EXCL.
[[nodiscard]] int OpenFileBeneath(int base, std::string_view relative, int flags, unsigned mode,
                                  std::error_code& error, BeneathWalk walk = BeneathWalk::Best);

}  // namespace recovery
