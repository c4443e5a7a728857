#pragma once
// What a scan of a drive reads: the drive itself, or, with the free-space
// option, a view of it made of the sectors no live file system claims, in
// drive order. The view is a sector source over the drive's own, handed to
// the scan in its request; nothing else in the process sees it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FreeSpaceMap.h"
#include "platform/SectorSource.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanObserver.h"

namespace recovery {

class ScanSource {
 public:
  // Builds the view once, when `freeSpaceOnly` is set and a file system of
  // the drive can be read and holds up to its checks; otherwise the drive is
  // read whole, as ever. A drive without sectors gets neither a view nor a
  // line. `keepGoing` is asked now and then while the map is built, first
  // before any of it; false stops the build.
  // `drive` is what the scan reads of the drive behind `letter`: null, the
  // sector reader; `nineXReader` says the reader runs on the 9x family, whose
  // calls no file system is read through.
  ScanSource(char letter, std::shared_ptr<platform::SectorSource> drive, bool nineXReader, bool freeSpaceOnly,
             const platform::KeepGoing& keepGoing = {});
  // The drive through the sector reader, of the family it found.
  ScanSource(char letter, bool freeSpaceOnly, const platform::KeepGoing& keepGoing = {});
  ScanSource(const ScanSource&) = delete;
  ScanSource& operator=(const ScanSource&) = delete;

  // The line the log shows before the scan's first line; empty with the
  // option off.
  const std::string& LogLine() const { return logLine_; }
  bool ReadsView() const { return view_ != nullptr; }
  // The view the scan reads instead of the drive; null when it reads the drive.
  const std::shared_ptr<platform::SectorSource>& View() const { return view_; }
  // The drive's runs the view is made of; empty when the drive is read whole.
  const std::vector<platform::ByteRun>& ViewRuns() const { return viewRuns_; }
  // The build of the map was stopped: the run ends cancelled, reading nothing.
  bool Stopped() const { return stopped_; }
  // The file systems claim every sector: the run ends with nothing to read.
  bool NothingFree() const { return nothingFree_; }

  // Ends a run that has nothing to read as a scan ends (its last lines, the
  // state's end values, the page idle) and answers how it ended; nullopt
  // when the scan is to run. `wholeDriveHint` tells how to scan the whole
  // drive instead.
  std::optional<ScanOutcome> EndWithoutScan(TScanState& state, ScanObserver& observer,
                                            const std::string& wholeDriveHint) const;

 private:
  std::string logLine_;
  bool stopped_ = false;
  bool nothingFree_ = false;
  std::shared_ptr<platform::SectorSource> view_;
  std::vector<platform::ByteRun> viewRuns_;
};

// The log line for what FindFreeSpace found (nullopt: nothing could be read).
[[nodiscard]] std::string FreeSpaceLogLine(const std::optional<platform::FreeSpaceFinding>& finding);

}  // namespace recovery
