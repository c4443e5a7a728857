/*
 * Runs one scan from start to end: works out what is to be read, may end there, and otherwise sets
 * up the output files and the scan, runs it and logs where its reports went.
 */
#include "recovery/ScanSession.h"

#include <memory>
#include <optional>
#include <utility>

#include "recovery/OutputFiles.h"
#include "recovery/ScanSource.h"
#include "recovery/ScanTexts.h"

namespace recovery {

ScanResult RunScanSession(ScanRequest request, TScanState& state, ScanObserver& observer,
                          const platform::KeepGoing& keepGoing, const std::string& wholeDriveHint) {
  const ScanSource source(request.DriveLetter, request.Source, request.NineXReader, request.FreeSpaceOnly, keepGoing);
  if (!source.LogLine().empty()) observer.LogLine(source.LogLine());
  if (const std::optional<ScanOutcome> ended = source.EndWithoutScan(state, observer, wholeDriveHint)) {
    ScanResult result;
    result.Outcome = *ended;
    return result;
  }
  // The view, its runs and the report's context must be in the request before it is moved into the
  // scan below.
  if (source.ReadsView()) {
    request.Source = source.View();
    request.SourceRuns = source.ViewRuns();
  }
  if (request.WriteReport) {
    request.Report = ReportContextFor(request.Report.Program, request.Report.Version, request.Report.CommandLine,
                                      request.DriveLetter, source.ViewRuns());
  }
  // Declared before the scan, which is given a reference to it, so that it is destroyed after the
  // scan.
  const std::unique_ptr<OutputFiles> files = CreateNativeOutputFiles();
  RecoveryScan scan(std::move(request), state, observer, *files);
  ScanResult result = scan.Run();
  if (!result.ReportXml.empty()) {
    observer.LogLine(texts::ReportWritten + result.ReportXml + " and " + result.ReportCsv + ".");
  }
  if (source.ReadsView()) observer.LogLine(wholeDriveHint);
  return result;
}

}  // namespace recovery
