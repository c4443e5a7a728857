#pragma once
// The observer of a scan that runs on a thread of its own: it touches no
// widget. It gathers what the scan reports into a snapshot and hands it to
// the window at most about every 50 ms, and at once at the scan's start,
// before a question and at the end; a Stop the window asked for becomes the
// scan's CancelRequested at the next pump.

#include <atomic>
#include <cstdint>
#include <string>

#include "app/wizard/ScanSnapshot.h"
#include "recovery/RecoveryScan.h"
#include "recovery/RedrawThrottle.h"
#include "recovery/ScanObserver.h"

namespace app {

class TScanThreadObserver final : public recovery::ScanObserver {
 public:
  // Borrows all three: the scan's state (sent with every snapshot), the
  // window's stop request and the channel to the window.
  TScanThreadObserver(recovery::TScanState& state, const std::atomic<bool>& stopRequested, TScanChannel& channel);
  TScanThreadObserver(const TScanThreadObserver&) = delete;
  TScanThreadObserver& operator=(const TScanThreadObserver&) = delete;

  void LogLine(const std::string& line) override { pending_.Lines.push_back(line); }
  void ShowRunning() override { pending_.Steps.push_back(TPageStep::Running); }
  void ShowBusy() override;
  void ShowIdle() override { pending_.Steps.push_back(TPageStep::Idle); }
  void CheckState() override { pending_.Steps.push_back(TPageStep::CheckState); }
  void ShowTotalSectors(std::uint64_t total) override { pending_.TotalSectors = total; }
  void ShowReadErrors(std::int32_t count) override;
  void ShowCurrentSector(std::uint64_t sector) override { pending_.CurrentSector = sector; }
  void ShowPercent(int percent) override { pending_.Percent = percent; }
  void ShowFilesFound(std::int32_t count) override { pending_.FilesFound = count; }
  void PumpEvents() override;
  [[nodiscard]] bool ConfirmOverwrite(const std::string& question) override;
  void WarnSameDrive(const std::string& warning) override;

  // Hands over what is gathered now, with the state as it is.
  void Post();

 private:
  recovery::TScanState& state_;
  const std::atomic<bool>& stopRequested_;
  TScanChannel& channel_;
  recovery::RedrawThrottle throttle_;
  bool postNow_ = false;  // the pump right after the start is never skipped
  TScanSnapshot pending_;
};

}  // namespace app
