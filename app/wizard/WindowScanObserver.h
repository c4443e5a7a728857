#pragma once
// The wizard's binding of the recovery scan: writes the Progress page as the
// scan goes, but redraws and pumps events at most about every 50 ms, so the
// page shows the same labels without the screen holding the scan up.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "recovery/RecoveryScan.h"
#include "recovery/RedrawThrottle.h"
#include "recovery/ScanObserver.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace app {

class TFindFileAnimation;

// The Progress page's controls the scan writes.
struct TProgressControls {
  QWidget* owner = nullptr;  // parent of the message boxes
  QLabel* totalSectors = nullptr;
  QLabel* readErrors = nullptr;
  QLabel* currentSector = nullptr;
  QLabel* filesFound = nullptr;
  QProgressBar* bar = nullptr;
  QPlainTextEdit* log = nullptr;
  QLabel* status = nullptr;
  TFindFileAnimation* animation = nullptr;
  QPushButton* start = nullptr;
  QPushButton* stop = nullptr;
};

class TWindowScanObserver final : public recovery::ScanObserver {
 public:
  TWindowScanObserver(TProgressControls controls, std::function<void()> checkState);

  void LogLine(const std::string& line) override;
  void ShowRunning() override;
  void ShowBusy() override;
  void ShowIdle() override;
  void CheckState() override { checkState_(); }
  void ShowTotalSectors(std::uint64_t total) override { totalSectors_ = total; }
  void ShowReadErrors(std::int32_t count) override;
  void ShowCurrentSector(std::uint64_t sector) override { currentSector_ = sector; }
  void ShowPercent(int percent) override { percent_ = percent; }
  void ShowFilesFound(std::int32_t count) override { filesFound_ = count; }
  void PumpEvents() override;
  [[nodiscard]] bool ConfirmOverwrite(const std::string& question) override;
  void WarnSameDrive(const std::string& warning) override;

  // Writes the latest values and the waiting log lines into the page.
  void Redraw();
  // How many times the page was redrawn, for the throttle's tests.
  int RedrawCount() const { return redraws_; }

 private:
  void FlushLog();

  TProgressControls controls_;
  std::function<void()> checkState_;
  recovery::RedrawThrottle throttle_;
  bool pumpNow_ = false;  // the pump right after the start is never skipped
  QStringList pendingLog_;
  // Unset until the scan first reports them: a control keeps its text till then.
  std::optional<std::uint64_t> totalSectors_;
  std::optional<std::int32_t> readErrors_;
  std::optional<std::uint64_t> currentSector_;
  std::optional<std::int32_t> filesFound_;
  std::optional<int> percent_;
  int redraws_ = 0;
};

}  // namespace app
