#pragma once
// Replacing a file so that readers see either the old or the new content,
// never a torn mix: a crash or a full disk leaves the old file in place.

#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and
// renames it over `path`. A new file gets the usual permissions (0666 less the
// umask); an existing file keeps its permission bits. On failure the old file
// is untouched, the temporary file is removed and `error` (when not null)
// receives a short reason naming the path.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                                       std::string* error);

// Reads a whole file. Answers false when it cannot be opened or read; a missing
// file is told apart through `missing` (when not null).
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes,
                                 bool* missing = nullptr);

}  // namespace platform
