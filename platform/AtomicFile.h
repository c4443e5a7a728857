#pragma once
// Replacing a file so that readers see either the old or the new content,
// never a torn mix: a crash or a full disk leaves the old file in place.

#include <cstddef>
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

// The most a file that the program reads whole (the formats file, the
// settings store, the drive map) may hold; they are a few KiB in use.
inline constexpr std::size_t kWholeFileLimit = 64u << 20;

// Reads a whole file. Only a regular file of at most kWholeFileLimit bytes is
// read: a FIFO, a device (/dev/zero) or a larger file is refused without
// waiting for a writer or reading on. Answers false when the file cannot be
// opened, is refused or cannot be read; a missing file is told apart through
// `missing`, and `error` receives a short reason naming the path (each when
// not null).
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes,
                                 bool* missing = nullptr, std::string* error = nullptr);

}  // namespace platform
