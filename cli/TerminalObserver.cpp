/*
 * Turns the scan's callbacks into terminal output and answers. The setters in the header mostly
 * store numbers; PumpEvents makes them visible through DrawProgress and also carries an interrupt
 * into the scan state. Log lines and the progress line may share one screen, so whatever else
 * prints calls ClearProgress first. ShowBusy has to come before the pumps of a scan, because speed
 * is measured from the moment it notes.
 */
#include "cli/TerminalObserver.h"

#include <cctype>

#include "cli/ProgressLine.h"

namespace cli {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TerminalObserver::TerminalObserver(recovery::TScanState& state, const volatile std::sig_atomic_t& interrupted,
                                   Options options)
    : state_(state), interrupted_(interrupted), options_(options) {}

void TerminalObserver::LogLine(const std::string& line) {
  // Quiet drops these two kinds of line; other log lines still print.
  if (options_.quiet && (StartsWith(line, "Recovering file: ") || StartsWith(line, "Recovery started."))) {
    return;
  }
  ClearProgress();
  std::fputs(line.c_str(), options_.log);
  std::fputc('\n', options_.log);
  std::fflush(options_.log);
}

void TerminalObserver::ShowBusy() {
  throttle_.Restart();
  started_ = throttle_.LastRedraw();
}

void TerminalObserver::ShowIdle() { ClearProgress(); }

void TerminalObserver::PumpEvents() {
  // Tested ahead of the display options, so Ctrl+C also stops a scan that shows no progress.
  if (interrupted_) state_.CancelRequested = true;
  if (!options_.showProgress || options_.quiet) return;
  if (throttle_.Due()) DrawProgress();
}

void TerminalObserver::DrawProgress() {
  const double elapsed = std::chrono::duration<double>(throttle_.LastRedraw() - started_).count();
  ProgressFacts facts;
  facts.percent = percent_;
  facts.sector = sector_;
  facts.totalSectors = total_;
  facts.filesFound = filesFound_;
  facts.readErrors = readErrors_;
  // A very short span gives wild rates, and sector 0 would give a rate of zero to divide by. With
  // 100000 of 300000 sectors done in 5 s the speed is 20000 sectors/s, which leaves 10 s.
  if (elapsed > 0.5 && sector_ > 0) {
    const double sectorsPerSecond = static_cast<double>(sector_) / elapsed;
    facts.bytesPerSecond = sectorsPerSecond * state_.Geometry.BytesPerSector;
    facts.secondsLeft = static_cast<double>(total_ - sector_) / sectorsPerSecond;
  }
  std::fprintf(options_.display, "\r%s\033[K", FormatProgressLine(facts).c_str());
  std::fflush(options_.display);
  progressShown_ = true;
}

void TerminalObserver::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", options_.display);
  std::fflush(options_.display);
  progressShown_ = false;
}

bool TerminalObserver::ConfirmOverwrite(const std::string& question) {
  if (options_.overwrite != OverwriteAnswer::Ask) return options_.overwrite == OverwriteAnswer::Yes;
  ClearProgress();
  std::fprintf(options_.display, "%s [y/N] ", question.c_str());
  std::fflush(options_.display);
  char answer[64];
  // The first character decides: "Yes" counts as yes, while a bare Enter leaves the newline there
  // and counts as No.
  if (!std::fgets(answer, sizeof answer, options_.answers)) return false;  // end of input answers No
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
  return first == 'y';
}

void TerminalObserver::WarnSameDrive(const std::string& warning) {
  ClearProgress();
  std::fprintf(options_.display, "%s\nsalvix-recover: give a folder on another drive with --out DIR.\n",
               warning.c_str());
  std::fflush(options_.display);
}

}  // namespace cli
