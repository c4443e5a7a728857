#pragma once
// What a scan of a drive reads: the drive itself, or, with the free-space
// option, a view of it made of the sectors no live file system claims, in
// drive order. The view is a drive of the platform layer: while a ScanSource
// lives it answers for the drive's letter, so the scan reads it through the
// sector reader like any drive and does not know about it. Both front ends
// build one around their scan.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/DriveViewKernel.h"
#include "platform/FreeSpaceMap.h"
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
  ScanSource(char letter, bool freeSpaceOnly, const platform::KeepGoing& keepGoing = {});
  ~ScanSource();
  ScanSource(const ScanSource&) = delete;
  ScanSource& operator=(const ScanSource&) = delete;

  // The line the log shows before the scan's first line; empty with the
  // option off.
  const std::string& LogLine() const { return logLine_; }
  bool ReadsView() const { return view_ != nullptr; }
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
  std::unique_ptr<platform::DriveViewKernel> view_;
  platform::Kernel* previousKernel_ = nullptr;
};

// The log line for what FindFreeSpace found (nullopt: nothing could be read).
[[nodiscard]] std::string FreeSpaceLogLine(const std::optional<platform::FreeSpaceFinding>& finding);

}  // namespace recovery
