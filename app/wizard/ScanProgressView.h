#pragma once
// The Progress page as the scan shows itself there: paints the snapshots the
// scan thread hands over (log lines appended, the page's steps, the latest
// counters) and asks the scan's questions, all on the window's thread.

#include <QStringList>
#include <functional>

#include "app/wizard/ScanSnapshot.h"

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

class TScanProgressView {
 public:
  // `checkState` re-evaluates the wizard's buttons (a CheckState step).
  TScanProgressView(TProgressControls controls, std::function<void()> checkState);

  // The snapshot's lines first, then its steps in order, then its counters.
  void Show(const TScanSnapshot& snapshot);
  // Shows the question's box and waits for the answer: true is Yes or OK.
  [[nodiscard]] bool Ask(const TScanQuestion& question);

  // Start disabled, Stop enabled.
  void ShowRunning();
  // Status "Busy" and the animation.
  void ShowBusy();
  // Status "Idle", the animation stopped and hidden, Start enabled, Stop disabled.
  void ShowIdle();

 private:
  [[nodiscard]] bool ConfirmOverwrite(const QString& question);
  void WarnSameDrive(const QString& warning);

  TProgressControls controls_;
  std::function<void()> checkState_;
};

}  // namespace app
