// Putting report.xml and report.csv into the target folder, each whole or
// not at all, beside the recovered files and never over another entry.

#include <system_error>

#include "recovery/RecoveryScan.h"
#include "recovery/ScanReport.h"

namespace recovery {
namespace {

// Writes `text` to a fresh temporary name, then renames it to `name`.
// Answers what went wrong, or nothing.
std::string Place(OutputFiles& files, const std::string& name, const std::string& text) {
  std::string temporary;
  OutputFiles::Handle file = OutputFiles::NoFile;
  std::error_code error;
  for (int attempt = 0; attempt <= MaxNameOffset && file == OutputFiles::NoFile; ++attempt) {
    temporary = "." + name + "." + std::to_string(attempt) + ".part";
    if (files.Exists(temporary)) continue;
    file = files.Create(temporary, OutputFiles::Creation::New, error);
    if (file == OutputFiles::NoFile && error != std::errc::file_exists) break;
  }
  if (file == OutputFiles::NoFile) return WithReason("could not be created", error);
  const bool written = files.Write(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
  files.Close(file);
  if (written && files.Rename(temporary, name)) return {};
  (void)files.Remove(temporary);
  return written ? std::string("could not be put in place") : WithReason("could not be written", error);
}

}  // namespace

WrittenReports WriteReports(OutputFiles& files, const std::string& folder, const ScanReport& report) {
  WrittenReports written;
  std::string number;
  for (int n = 1; files.Exists("report" + number + ".xml") || files.Exists("report" + number + ".csv"); ++n) {
    if (n > MaxNameOffset) {
      written.Problem = "no free name for the report in " + folder;
      return written;
    }
    number = std::to_string(n);
  }
  const std::string xmlName = "report" + number + ".xml";
  const std::string csvName = "report" + number + ".csv";
  if (const std::string problem = Place(files, xmlName, DfxmlReport(report)); !problem.empty()) {
    written.Problem = folder + xmlName + " " + problem;
    return written;
  }
  written.XmlPath = folder + xmlName;
  if (const std::string problem = Place(files, csvName, CsvReport(report)); !problem.empty()) {
    written.Problem = folder + csvName + " " + problem;
    return written;
  }
  written.CsvPath = folder + csvName;
  return written;
}

}  // namespace recovery
