#pragma once
// The scan's front end on a terminal: log lines on stdout, a progress line on
// stderr redrawn at most every 50 ms, Ctrl+C as Stop, questions on stdin.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "recovery/RecoveryScan.h"
#include "recovery/RedrawThrottle.h"
#include "recovery/ScanObserver.h"

namespace cli {

class TerminalObserver final : public recovery::ScanObserver {
 public:
  struct Options {
    bool quiet = false;
    bool showProgress = false;  // stderr is a terminal
    OverwriteAnswer overwrite = OverwriteAnswer::No;
    std::FILE* log = stdout;
    std::FILE* display = stderr;
    std::FILE* answers = stdin;
  };

  // `interrupted` is set by a signal handler; the observer turns it into
  // CancelRequested at the next pump. Both are borrowed.
  TerminalObserver(recovery::TScanState& state, const volatile std::sig_atomic_t& interrupted, Options options);

  void LogLine(const std::string& line) override;
  void ShowRunning() override {}
  void ShowBusy() override;
  void ShowIdle() override;
  void CheckState() override {}
  void ShowTotalSectors(std::uint64_t total) override { total_ = total; }
  void ShowReadErrors(std::int32_t count) override {
    readErrors_ = count;
    throttle_.Hurry();
  }
  void ShowCurrentSector(std::uint64_t sector) override { sector_ = sector; }
  void ShowPercent(int percent) override { percent_ = percent; }
  void ShowFilesFound(std::int32_t count) override { filesFound_ = count; }
  void PumpEvents() override;
  [[nodiscard]] bool ConfirmOverwrite(const std::string& question) override;
  void WarnSameDrive(const std::string& warning) override;

 private:
  void DrawProgress();
  void ClearProgress();

  recovery::TScanState& state_;
  const volatile std::sig_atomic_t& interrupted_;
  Options options_;

  std::uint64_t total_ = 0;
  std::uint64_t sector_ = 0;
  std::int32_t readErrors_ = 0;
  std::int32_t filesFound_ = 0;
  int percent_ = 0;

  recovery::RedrawThrottle throttle_;
  recovery::RedrawThrottle::Clock::time_point started_{};
  bool progressShown_ = false;
};

}  // namespace cli
