// report.csv: one row per recovered file, fields quoted as RFC 4180 has them.

#include <string>

#include "recovery/ScanReport.h"

namespace recovery {
namespace {

// Quoted when it holds a comma, a quote or a line break; quotes doubled.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Ending(const ReportedFile& file) {
  std::string text = EndingName(file.Ending);
  if (file.ListedSize) text += "; listed size " + std::to_string(*file.ListedSize);
  if (file.FormatEndAt) text += ", format end at " + std::to_string(*file.FormatEndAt);
  for (const StartInside& start : file.StartsInside) {
    text += "; kept start of " + start.FormatTitle + " at sector " + std::to_string(start.Sector);
  }
  return text;
}

}  // namespace

std::string CsvReport(const ScanReport& report) {
  std::string csv = "name,format,first_sector,byte_offset,size,sha256,ending,original_length\r\n";
  for (const ReportedFile& file : report.Files) {
    csv += Field(file.Name) + "," + Field(file.FormatTitle) + "," + std::to_string(file.FirstSector) + "," +
           std::to_string(file.ByteOffset) + "," + std::to_string(file.Size) + "," + file.Sha256 + "," +
           Field(Ending(file)) + "," + (file.OriginalLength ? std::to_string(*file.OriginalLength) : "") + "\r\n";
  }
  return csv;
}

}  // namespace recovery
