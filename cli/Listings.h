#pragma once
// The listings salvix-recover prints instead of scanning.

#include <string>

namespace cli {

// The catalogue by category, in catalogue order; "*" marks a searched format,
// and a format whose script holds a number that cannot be read says where.
[[nodiscard]] std::string FormatListing();

}  // namespace cli
