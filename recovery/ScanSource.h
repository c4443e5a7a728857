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

namespace recovery {

class ScanSource {
 public:
  // Builds the view once, when `freeSpaceOnly` is set and a file system of
  // the drive can be read; otherwise the drive is read whole, as ever. A
  // drive without sectors gets neither a view nor a line.
  ScanSource(char letter, bool freeSpaceOnly);
  ~ScanSource();
  ScanSource(const ScanSource&) = delete;
  ScanSource& operator=(const ScanSource&) = delete;

  // The line the log shows before the scan's first line; empty with the
  // option off.
  const std::string& LogLine() const { return logLine_; }
  bool ReadsView() const { return view_ != nullptr; }

 private:
  std::string logLine_;
  std::unique_ptr<platform::DriveViewKernel> view_;
  platform::Kernel* previousKernel_ = nullptr;
};

// The log line for what FindFreeSpace found (nullopt: nothing could be read).
[[nodiscard]] std::string FreeSpaceLogLine(const std::optional<platform::FreeSpaceFinding>& finding);

}  // namespace recovery
