#pragma once
// The listings salvix-recover prints instead of scanning.

#include <cstdint>
#include <string>

namespace cli {

// The catalogue by category, in catalogue order; "*" marks a searched format.
[[nodiscard]] std::string FormatListing();

// Bytes grouped by three with commas (2048 gives "2,048"); "not available" below 0.
[[nodiscard]] std::string GroupedSize(std::int64_t bytes);

}  // namespace cli
