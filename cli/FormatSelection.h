#pragma once
// Which catalogue formats a command-line scan searches.

#include <string>
#include <vector>

namespace cli {

// Sets every format's Search flag: all of them, or those whose title or
// extension (either case) is named. Answers the names that matched nothing.
// The catalogue is not marked modified: the flags live for this run only.
[[nodiscard]] std::vector<std::string> SelectFormats(const std::vector<std::string>& names, bool all);

// How many formats will be searched.
[[nodiscard]] int SearchedFormatCount();

}  // namespace cli
