#pragma once
// The one-line progress display of salvix-recover on a terminal.

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

struct ProgressFacts {
  int percent = 0;
  std::uint64_t sector = 0;
  std::uint64_t totalSectors = 0;
  std::int32_t filesFound = 0;
  std::int32_t readErrors = 0;
  double bytesPerSecond = 0;              // 0 while unknown
  std::optional<double> secondsLeft;      // unset while unknown
};

// "42% sector 1234 of 4096, 3 files found, 0 read errors, 81.2 MB/s, 0:00:07 left"
[[nodiscard]] std::string FormatProgressLine(const ProgressFacts& facts);

// Seconds as h:mm:ss.
[[nodiscard]] std::string FormatDuration(double seconds);

}  // namespace cli
