/*
 * Turns the program's settings into the values of one scan, in two steps: the plain options first,
 * then what depends on the program's global state. Nothing is range-checked here.
 */
#include "recovery/ScanRequest.h"

#include "drives/IORoutinesState.h"
#include "formats/FileTypes.h"
#include "settings/settings.h"

namespace recovery {

ScanRequest ScanRequestFor(const Settings& settings, char driveLetter) {
  ScanRequest request;
  request.DriveLetter = driveLetter;
  request.TargetFolder = settings.RecoveryTargetFolder;
  request.FilenamePrefix = settings.RecoveryFilenamePrefix;
  request.SectorsPerRead = settings.RecoverySectorsToRead;
  request.RetryCount = settings.RecoveryRetryCount;
  request.TrimFiles = settings.RecoveryTrimFiles;
  request.FreeSpaceOnly = settings.RecoveryFreeSpaceOnly;
  request.WriteReport = settings.RecoveryWriteReport;
  request.OriginalNames = settings.RecoveryOriginalNames;
  return request;
}

ScanRequest ProgramScanRequest(const Settings& settings, char driveLetter) {
  ScanRequest request = ScanRequestFor(settings, driveLetter);
  // Until this is set the formats are null, and a scan would search for none.
  request.Formats = PreparedFormats::Prepare(DataStorage);
  request.NineXReader = !IORoutinesIsNT();
  return request;
}

}  // namespace recovery
