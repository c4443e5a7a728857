#pragma once
// The texts of one drive's row in a drive list, the same in the window and on
// the terminal: caption, type, size, serial number and status.

#include <cstdint>
#include <string>

#include "drives/FileUtils.h"

struct TDriveRowTexts {
  std::string Caption;       // the letter, then " (" + label + ")" when labelled
  std::string TypeName;
  std::string TotalSpace;    // FormatDriveSize
  std::string SerialNumber;  // 8 upper-case hexadecimal digits
  std::string Status;        // "Ready" or "No media"
};

// A byte count as a whole number with its digits grouped by three, joined by
// `thousandsSeparator` (2048 gives "2,048" with ","); "not available" below 0.
[[nodiscard]] std::string FormatDriveSize(std::int64_t size, const std::string& thousandsSeparator);

[[nodiscard]] TDriveRowTexts DriveRowTexts(const TViewDriveParams& params, const std::string& thousandsSeparator);
