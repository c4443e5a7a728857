// The wizard with a scripted person at the keyboard, for the test of
// "./run.sh --wizard": it starts exactly as SalvixPro does, then presses Next,
// Next and Start, waits for the scan, presses Next and reads the Finish page.
// Prints "Target folder: ...", "Drive: ..." and "Finish page: N" and closes
// the window; the exit status is 0 when every step could be taken. With SALVIX_SCREENSHOT_DIR set it
// also saves a picture of each page there (scripts/make-screenshots.sh).
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/shell/AppLook.h"
#include "app/shell/MainSequence.h"
#include "app/shell/ProgramModules.h"
#include "app/wizard/MainForm.h"
#include "platform/ExitProc.h"

namespace {

int failures = 0;

template <typename Control>
Control* Find(QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(name);
  if (control == nullptr) {
    std::printf("missing control: %s\n", name);
    ++failures;
  }
  return control;
}

void SavePicture(QWidget& window, const char* name) {
  const char* folder = std::getenv("SALVIX_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == '\0') return;
  QDir().mkpath(folder);
  window.grab().save(QDir(folder).filePath(QString(name) + ".png"));
}

bool Press(QWidget& window, const char* name) {
  auto* button = Find<QAbstractButton>(window, name);
  if (button == nullptr) return false;
  if (!button->isEnabled()) {
    std::printf("disabled: %s\n", name);
    ++failures;
    return false;
  }
  button->click();  // Start returns only when the scan has ended
  return true;
}

void ActLikeAPerson(QWidget& window) {
  if (auto* folder = Find<QLineEdit>(window, "StartEditDestinationFolderView")) {
    std::printf("Target folder: %s\n", qPrintable(folder->text()));
  }
  SavePicture(window, "1-start");
  const bool onTypes = Press(window, "ButtonNext");
  SavePicture(window, "2-file-types");
  if (onTypes && Press(window, "ButtonNext")) {
    if (auto* drive = Find<QLabel>(window, "ProgressLabelDestinationFolder")) {
      std::printf("Drive: %s\n", qPrintable(drive->text()));
    }
    const bool started = Press(window, "ProgressButtonStart");
    if (auto* log = Find<QPlainTextEdit>(window, "ProgressMemoLog")) {
      std::printf("%s\n", qPrintable(log->toPlainText()));
    }
    SavePicture(window, "3-progress");
    if (started && Press(window, "ButtonNext")) {
      SavePicture(window, "4-finish");
      if (auto* count = Find<QLabel>(window, "FinishLabel2")) {
        std::printf("Finish page: %s\n", qPrintable(count->text()));
      }
    }
  }
  std::fflush(stdout);
  window.close();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::SetUpApplicationLook();
  app::TModuleSequence modules(app::ProgramModules(), platform::RunExitProcs);
  const int status = app::RunMainSequence(
      modules,
      [] {
        auto window = std::make_unique<app::TMainForm>();
        // Once the window shows and has chosen its first drive.
        QTimer::singleShot(200, window.get(), [form = window.get()] { ActLikeAPerson(*form); });
        return window;
      },
      [] { return QApplication::exec(); });
  return failures == 0 ? status : 1;
}
