// Times the same scan of the same disk image through the wizard window
// (offscreen, Start pressed by this program) and through salvix-recover, in
// one run, both writing into a fresh folder with the image in the page cache.
//   window_vs_recover IMAGE FORMATS_FILE WORK_FOLDER [RUNS]
// Prints each run's times and the best of both with their ratio.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/AppLook.h"
#include "app/wizard/MainForm.h"
#include "drives/IORoutines.h"
#include "formats/FileTypes.h"
#include "platform/Kernel.h"
#include "platform/linux/LinuxKernel.h"
#include "settings/settings.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

std::size_t FileCount(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// Empties the output folder, writes back dirty pages and reads the image
// into the page cache, so every run starts alike.
void PrepareRun(const fs::path& out, const std::string& image) {
  fs::remove_all(out);
  ::sync();
  std::ifstream in(image, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

double TimeWindowScan(const fs::path& out, std::size_t* files) {
  RecoveryTargetFolder = out.string();
  app::TMainForm window;
  window.show();
  auto* next = window.findChild<QPushButton*>("ButtonNext");
  next->click();
  next->click();
  auto* start = window.findChild<QPushButton*>("ProgressButtonStart");
  if (window.CurrentPage() != app::PageProgress || !start->isEnabled()) {
    std::fprintf(stderr, "the window cannot start a scan of E:\n");
    std::exit(1);
  }
  const Clock::time_point began = Clock::now();
  start->click();
  const double seconds = Seconds(Clock::now() - began);
  *files = FileCount(out);
  return seconds;
}

double TimeTerminalScan(const std::string& recover, const std::string& formats, const std::string& image,
                        const fs::path& out, std::size_t* files) {
  std::fflush(stdout);  // the child must not print what this program has buffered
  const Clock::time_point began = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execl(recover.c_str(), recover.c_str(), "--formats", formats.c_str(), "--out", out.c_str(), "--no-overwrite",
            "--quiet", image.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double seconds = Seconds(Clock::now() - began);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "salvix-recover failed\n");
    std::exit(1);
  }
  *files = FileCount(out);
  return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s IMAGE FORMATS_FILE WORK_FOLDER [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string image = fs::absolute(argv[1]).string();
  const std::string formats = fs::absolute(argv[2]).string();
  const fs::path work = fs::absolute(argv[3]);
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const std::string recover = std::string(SALVIX_BIN_DIR) + "/salvix-recover";

  // The window reads the image as drive E: of a machine with no other drive.
  fs::create_directories(work / "config");
  fs::create_directories(work / "sys" / "class" / "block");
  std::ofstream(work / "config" / "drives.conf") << "E: " << image << "\n";
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication application(argc, argv);
  app::SetUpApplicationLook();
  platform::LinuxKernel::Options options;
  options.sysfsRoot = (work / "sys").string();
  options.configFolder = (work / "config").string();
  platform::LinuxKernel kernel(options);
  platform::SetCurrentKernel(&kernel);
  InitFileTypes(formats);
  InitIORoutines();
  InitSettings();

  double bestWindow = 1e300, bestTerminal = 1e300;
  for (int run = 1; run <= runs; ++run) {
    std::size_t windowFiles = 0, terminalFiles = 0;
    PrepareRun(work / "out", image);
    const double window = TimeWindowScan(work / "out", &windowFiles);
    PrepareRun(work / "out", image);
    const double terminal = TimeTerminalScan(recover, formats, image, work / "out", &terminalFiles);
    std::printf("   run %d: window %.2f s (%zu files), salvix-recover %.2f s (%zu files)\n", run, window, windowFiles,
                terminal, terminalFiles);
    bestWindow = std::min(bestWindow, window);
    bestTerminal = std::min(bestTerminal, terminal);
  }
  fs::remove_all(work / "out");
  std::printf("== best of %d: window %.2f s, salvix-recover %.2f s, ratio %.3f (target <= 1.1)\n", runs, bestWindow,
              bestTerminal, bestWindow / bestTerminal);

  DataStorage->Modified = false;
  FinalizeFileTypes();
  FinalizeIORoutines();
  platform::SetCurrentKernel(nullptr);
  return 0;
}
