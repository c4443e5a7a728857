/*
 * Settles once, in the constructor, whether a scan reads a view of the drive's free runs or the
 * drive itself. The constructor ends with a view, with a reason to scan nothing (stopped or
 * nothing free), or with neither, which means the drive is read whole. EndWithoutScan turns the
 * second case into the run's closing lines and end state, so it has to be asked before a scan
 * starts.
 */
#include "recovery/ScanSource.h"

#include <utility>

#include "drives/DriveReaderSource.h"
#include "drives/IORoutines.h"
#include "drives/IORoutinesState.h"
#include "recovery/ScanTexts.h"

namespace recovery {
namespace {

// Adds up bytes before dividing, so two runs of 256 bytes count as one sector of 512, not as none.
std::uint64_t Sectors(const std::vector<platform::ByteRun>& runs, std::uint32_t bytesPerSector) {
  std::uint64_t bytes = 0;
  for (const platform::ByteRun& run : runs) bytes += run.length;
  return bytes / bytesPerSector;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

std::string FreeSpaceLogLine(const std::optional<platform::FreeSpaceFinding>& finding) {
  // Doubts are tested first: a finding that lists file systems but doubts one is still reported as
  // damaged.
  if (finding && !finding->doubts.empty()) {
    const platform::FileSystemDoubt& doubt = finding->doubts.front();
    return texts::FreeSpaceOnly + std::string("the ") + doubt.fileSystem + texts::FreeSpaceDamaged + doubt.reason +
           texts::FreeSpaceDamagedEnd;
  }
  if (!finding || finding->fileSystems.empty()) return texts::FreeSpaceNoFileSystem;
  return texts::FreeSpaceOnly + std::to_string(Sectors(finding->freeRuns, finding->bytesPerSector)) + " of " +
         std::to_string(finding->driveBytes / finding->bytesPerSector) + " sectors are free; file systems read: " +
         JoinedNames(finding->fileSystems) + ".";
}

ScanSource::ScanSource(char letter, bool freeSpaceOnly, const platform::KeepGoing& keepGoing)
    : ScanSource(letter, nullptr, !IORoutinesIsNT(), freeSpaceOnly, keepGoing) {}

ScanSource::ScanSource(char letter, std::shared_ptr<platform::SectorSource> drive, bool nineXReader,
                       bool freeSpaceOnly, const platform::KeepGoing& keepGoing) {
  if (!freeSpaceOnly) return;
  // A drive with nothing to scan stays silent, as the scan does.
  if (!drive) {
    TDiskGeometry geometry;
    drive = drives::OpenDriveReaderSource(letter, geometry);
    if (geometry.TotalSectors == 0) return;
  } else if (drive->SectorCount() == 0) {
    return;
  }
  // The view is opened through the file calls of the NT family only.
  std::optional<platform::FreeSpaceFinding> finding;
  if (!nineXReader) finding = platform::FindFreeSpace(letter, keepGoing);
  // Tested before the log line is made, so a stopped build leaves the line empty and its finding
  // unused.
  if (finding && finding->stopped) {
    stopped_ = true;
    return;
  }
  logLine_ = FreeSpaceLogLine(finding);
  // These are the cases in which FreeSpaceLogLine says the whole drive is scanned; change both
  // together, or the log contradicts the scan.
  if (!finding || finding->fileSystems.empty() || !finding->doubts.empty()) return;
  if (finding->freeRuns.empty()) {
    nothingFree_ = true;
    return;
  }
  view_ = platform::ViewOfRuns(std::move(drive), platform::DriveViewMap(finding->freeRuns));
  viewRuns_ = finding->freeRuns;
}

std::optional<ScanOutcome> ScanSource::EndWithoutScan(TScanState& state, ScanObserver& observer,
                                                      const std::string& wholeDriveHint) const {
  // The constructor returns as soon as it sets either flag, so both are never set together.
  if (!stopped_ && !nothingFree_) return std::nullopt;
  if (nothingFree_) observer.LogLine(texts::FreeSpaceNoneFree);
  observer.LogLine(stopped_ ? texts::Cancelled : texts::Finished);
  if (nothingFree_) observer.LogLine(wholeDriveHint);
  observer.ShowIdle();
  state.FilesFound = 0;
  state.Busy = false;
  state.ScanDone = true;
  return stopped_ ? ScanOutcome::Cancelled : ScanOutcome::Finished;
}

}  // namespace recovery
