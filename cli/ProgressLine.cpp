/*
 * Formats scan progress and durations as text, leaving out the speed and the time left while they
 * are unknown.
 */
#include "cli/ProgressLine.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace cli {

std::string FormatDuration(double seconds) {
  // Negative and NaN input count as 0.
  const long long whole = seconds > 0 ? std::llround(seconds) : 0;
  char text[32];
  // 3725 seconds give 1:02:05; hours are not wrapped into days.
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string FormatProgressLine(const ProgressFacts& facts) {
  char text[256];
  std::snprintf(text, sizeof text, "%d%% sector %" PRIu64 " of %" PRIu64 ", %d files found, %d read errors",
                facts.percent, facts.sector, facts.totalSectors, facts.filesFound, facts.readErrors);
  // Copied out here because the speed reuses the buffer.
  std::string line = text;
  if (facts.bytesPerSecond > 0) {
    std::snprintf(text, sizeof text, ", %.1f MB/s", facts.bytesPerSecond / 1e6);
    line += text;
  }
  if (facts.secondsLeft) line += ", " + FormatDuration(*facts.secondsLeft) + " left";
  return line;
}

}  // namespace cli
