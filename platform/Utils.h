#pragma once
// Small helpers shared by the modules: where the program lives, the cores it
// may use, and substring search with 1-based positions (0 means "not found").

#include <cstddef>
#include <string>

// The full path of the running executable; empty when it cannot be read.
std::string GetProgramPath();
// The folder of the running executable, always ending in "/".
std::string GetProgramFolder();
// The executable's file name without folder and without its extension (the
// part from the last "." on); a name without "." is returned whole.
std::string GetProgramBaseName();

// The processor cores this process may run on (its affinity, which a
// container or taskset narrows), at least 1.
unsigned UsableCores();
// How many files this process may have open at once (its soft limit);
// 1024 where no limit can be read, SIZE_MAX where none is set.
std::size_t OpenFilesAllowed();

// 1-based position of the first occurrence of `SubStr` in `S` that starts at
// `Offset` or later; 0 when either is empty, Offset < 1, or there is none.
int PosFrom(const std::string& SubStr, const std::string& S, int Offset);
// 1-based position of the N-th occurrence of `SubStr` in `S` (overlapping
// occurrences count); 0 when there are fewer. N <= 1 gives the first.
int NthPos(const std::string& S, const std::string& SubStr, int N);

namespace utils_detail {
// The two halves of an executable's path, as GetProgramFolder and
// GetProgramBaseName answer them for that path.
std::string FolderOfPath(const std::string& path);
std::string BaseNameOfPath(const std::string& path);
}  // namespace utils_detail
