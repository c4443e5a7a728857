#pragma once
// One scan as values: what it is asked to do, and what it did. The scan reads
// no setting of the program and writes none; a front end makes the request
// from its settings and keeps what the result tells it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DriveView.h"
#include "platform/SectorSource.h"
#include "recovery/FileDetection.h"

struct Settings;

namespace recovery {

// What the front end knows of a scan that the scan itself does not, for its
// report.
struct ReportContext {
  std::string Program;      // "salvix-recover", "SalvixPro"
  std::string Version;
  std::string CommandLine;  // the arguments, or "wizard"
  std::string Source;       // the device or image behind the letter, as described
  // The drive's runs that were read, when only its free space was; empty:
  // the whole drive.
  std::vector<platform::ByteRun> FreeSpaceRuns;
};

struct ScanRequest {
  // The drive scanned (A: .. Z:): named in the log, and the target folder
  // must not lie on it.
  char DriveLetter = '\0';
  // What is read; null reads the drive behind DriveLetter through the sector
  // reader. The free-space view is one such source, over the drive's.
  std::shared_ptr<platform::SectorSource> Source;
  // The drive's byte runs that Source reads, in order, when it is a view of
  // parts of the drive; empty when it reads the drive whole.
  std::vector<platform::ByteRun> SourceRuns;
  // The sector reader runs on the 9x family, whose 32-bit calls reach the
  // first MaxSectors9x sectors only: the log says so for a larger drive, and
  // no file system is read for the free-space view.
  bool NineXReader = false;
  // Where recovered files go; the scan adds a missing trailing separator.
  std::string TargetFolder;
  // Shown and kept with the settings, never used for a name: a recovered
  // file takes its format's prefix.
  std::string FilenamePrefix = "file";
  std::int32_t SectorsPerRead = 5000;  // below 1 counts as 1
  std::int32_t RetryCount = 1;         // 0 or below: one attempt only
  bool TrimFiles = false;              // cut files where their format ends
  bool FreeSpaceOnly = false;          // read the sectors no live file system claims
  bool OriginalNames = false;          // name files after the deleted entries they were
  bool ReadAhead = false;              // read each next chunk on a worker thread
  bool WriteReport = false;            // report.xml and report.csv of the files written
  ReportContext Report;
  // The searched formats, compiled; null searches none.
  std::shared_ptr<const PreparedFormats> Formats;
};

enum class ScanOutcome {
  NothingToScan,  // the drive reported no sectors; nothing was shown or changed
  Finished,
  Cancelled,
  FatalError,
};

struct ScanResult {
  ScanOutcome Outcome = ScanOutcome::NothingToScan;
  // The target folder as the scan used it, with its trailing separator.
  std::string TargetFolder;
  std::int32_t FilesFound = 0;  // starts detected, written or not
  std::int32_t ReadErrors = 0;
  std::vector<std::string> FilesWritten;  // full paths, in the order created
  // The reports written at the end, full paths; empty when none was.
  std::string ReportXml;
  std::string ReportCsv;
};

// A request for the drive with the scan options of `settings`; no formats yet.
[[nodiscard]] ScanRequest ScanRequestFor(const Settings& settings, char driveLetter);
// The same with the formats the program's catalogue searches now and the
// sector reader's family.
[[nodiscard]] ScanRequest ProgramScanRequest(const Settings& settings, char driveLetter);

}  // namespace recovery
