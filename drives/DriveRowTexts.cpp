/*
 * Formats the facts gathered in TViewDriveParams as display strings, without asking the drive
 * anything.
 */
#include "drives/DriveRowTexts.h"

#include <cstdio>

std::string FormatDriveSize(std::int64_t size, const std::string& thousandsSeparator) {
  if (size < 0) return "not available";
  const std::string digits = std::to_string(size);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += thousandsSeparator;
    grouped += digits[i];
  }
  return grouped;
}

TDriveRowTexts DriveRowTexts(const TViewDriveParams& params, const std::string& thousandsSeparator) {
  TDriveRowTexts row;
  row.Caption = std::string(1, params.Letter);
  if (!params.VolumeLabel.empty()) row.Caption += " (" + params.VolumeLabel + ")";
  row.TypeName = params.TypeName;
  row.TotalSpace = FormatDriveSize(params.TotalSpace, thousandsSeparator);
  // Eight digits and the terminator; 0x1A2B becomes "00001A2B".
  char serial[9];
  std::snprintf(serial, sizeof serial, "%08X", static_cast<unsigned>(params.SerialNumber));
  row.SerialNumber = serial;
  row.Status = params.MediaPresent ? "Ready" : "No media";
  return row;
}
