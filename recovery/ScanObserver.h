#pragma once
// What a front end sees of a running scan, and the questions the scan asks it.
// The scan calls these on its own thread; a front end decides how often it
// redraws (the window hands a snapshot to its own thread about every 50 ms).

#include <cstdint>
#include <string>

namespace recovery {

class ScanObserver {
 public:
  virtual ~ScanObserver() = default;

  virtual void LogLine(const std::string& line) = 0;

  // Start disabled, Stop enabled: the scan has begun.
  virtual void ShowRunning() = 0;
  // Status "Busy" and the find-file animation.
  virtual void ShowBusy() = 0;
  // Status "Idle", animation stopped and hidden, Start enabled, Stop disabled.
  virtual void ShowIdle() = 0;
  // The wizard re-evaluates its buttons while the scan is busy.
  virtual void CheckState() = 0;

  virtual void ShowTotalSectors(std::uint64_t total) = 0;
  virtual void ShowReadErrors(std::int32_t count) = 0;
  virtual void ShowCurrentSector(std::uint64_t sector) = 0;
  virtual void ShowPercent(int percent) = 0;
  virtual void ShowFilesFound(std::int32_t count) = 0;

  // The scan's pump point: once at the start, once per sector and once per
  // failed read. A Stop the front end was asked for lands here, by setting
  // the scan state's CancelRequested.
  virtual void PumpEvents() = 0;

  // The overwrite question with Yes and No; true means Yes.
  [[nodiscard]] virtual bool ConfirmOverwrite(const std::string& question) = 0;
  // The same-drive warning with an OK button.
  virtual void WarnSameDrive(const std::string& warning) = 0;
};

}  // namespace recovery
