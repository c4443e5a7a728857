#include "cli/RecoverCommand.h"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>

#include "cli/CommandLine.h"
#include "cli/DriveListing.h"
#include "cli/FormatSelection.h"
#include "cli/Listings.h"
#include "cli/TerminalObserver.h"
#include "drives/IORoutines.h"
#include "drives/ReaderReleasedAtEnd.h"
#include "formats/CatalogueFile.h"
#include "formats/FileTypes.h"
#include "platform/AtomicFile.h"
#include "platform/ExitProc.h"
#include "platform/Utils.h"
#include "platform/VersionStrings.h"
#include "platform/linux/LinuxKernel.h"
#include "platform/linux/SourceAccess.h"
#include "platform/udisks/ScanPermission.h"
#include "recovery/ProgramModules.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanSession.h"
#include "recovery/ScanTexts.h"
#include "settings/settings.h"

#ifndef SALVIX_VERSION
#define SALVIX_VERSION "unknown"
#endif

namespace cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

void InstallSignalHandlers() {
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESETHAND: a second Ctrl+C must not kill the scan before it closes its file.
  // A terminal closed under the scan, or a service manager stopping it, is a
  // Stop as well: the open file is closed and the scan says it was cancelled.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // Past a file size limit a write must fail with EFBIG, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
}

int Complain(const std::string& message, int status) {
  std::fprintf(stderr, "salvix-recover: %s\n", message.c_str());
  return status;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "salvix-recover: %s\nTry 'salvix-recover --help' for more information.\n", message.c_str());
  return ExitUsage;
}

// Sets the modules up in the program's order and tears them down without
// saving: this program never writes the settings or the formats file.
class Modules {
 public:
  Modules(platform::LinuxKernel& kernel, const std::string& formatsFile)
      : previousKernel_(platform::SetCurrentKernel(&kernel)),
        sequence_(recovery::ProgramModules(recovery::Program::Recover, formatsFile), platform::RunExitProcs) {
    sequence_.Startup();
  }
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;
  ~Modules() {
    sequence_.Shutdown();
    platform::SetCurrentKernel(previousKernel_);
  }

 private:
  platform::Kernel* previousKernel_;
  platform::ModuleSequence sequence_;
};

std::optional<std::string> CannotReadFormatsFile(const std::string& path) {
  std::string bytes;
  std::string reason;
  if (platform::ReadWholeFile(path, bytes, nullptr, &reason)) return std::nullopt;
  return "cannot read the formats file " + reason + "; give one with --formats FILE";
}

// Answers the letter the source is read through, or an explanation.
std::optional<char> ResolveSource(platform::LinuxKernel& kernel, const RecoverOptions& options,
                                  std::string* error) {
  const std::string& source = options.source;
  if (IsDriveLetter(source)) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(source[0])));
    for (const platform::LinuxDrive& drive : kernel.Drives()) {
      if (drive.letter != letter) continue;
      if (!drive.mediaPresent) {
        *error = std::string("drive ") + letter + ": has no medium; insert one and try again";
        return std::nullopt;
      }
      // A device this user may not open is opened by the disk service when the scan starts.
      if (const std::optional<std::string> problem = kernel.ReadProblem(letter);
          problem && !kernel.SourceNeedingPermission(letter)) {
        *error = std::string("drive ") + letter + ": " + *problem;
        return std::nullopt;
      }
      return letter;
    }
    *error = std::string("there is no drive ") + letter + ":; see salvix-recover --list-drives";
    return std::nullopt;
  }

  if (const std::optional<platform::SourceProblem> problem = platform::SourceReadProblem(source);
      problem && !platform::DiskServiceMayOpen(*problem)) {
    *error = problem->text;
    if (problem->kind != platform::SourceProblem::Kind::Unreadable) {
      *error += "; give a drive letter (E:), a block device or a disk image file";
    }
    return std::nullopt;
  }
  return kernel.MapSource(source, options.sectorSize.value_or(0), error);
}

int ExitStatusOf(recovery::ScanOutcome outcome) {
  switch (outcome) {
    case recovery::ScanOutcome::Finished:
      return ExitFinished;
    case recovery::ScanOutcome::Cancelled:
      return ExitCancelled;
    case recovery::ScanOutcome::NothingToScan:
      return ExitUsage;
    case recovery::ScanOutcome::FatalError:
      break;
  }
  return ExitFatalError;
}

// The arguments as one line, each quoted where a shell would need it.
std::string CommandLineOf(const std::vector<std::string>& arguments) {
  std::string line = "salvix-recover";
  for (const std::string& argument : arguments) {
    const bool plain = !argument.empty() && argument.find_first_not_of(
                                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=.,/:+@%") ==
                                                std::string::npos;
    std::string quoted = "'";
    for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += " " + (plain ? argument : quoted + "'");
  }
  return line;
}

int Scan(platform::LinuxKernel& kernel, const RecoverOptions& options, const std::vector<std::string>& arguments) {
  if (const std::string reason = DataStorage->NoFormatReason(); !reason.empty()) {
    return UsageError("the formats file " + reason + "; give another with --formats FILE");
  }
  const std::vector<std::string> unknown = SelectFormats(options.types, options.allTypes);
  if (!unknown.empty()) {
    return UsageError("no format has the title or extension '" + unknown.front() +
                      "'; see salvix-recover --list-formats");
  }
  if (SearchedFormatCount() == 0) {
    return UsageError("no format is chosen for searching; name some with --types or use --all-types");
  }

  std::string error;
  const std::optional<char> letter = ResolveSource(kernel, options, &error);
  if (!letter) return Complain(error, ExitUsage);

  // Asked once, before anything reads the drive; the descriptor is closed
  // when the scan ends, after the sector reader and the scan's source (which
  // reads a copy of it) have let go of it.
  const platform::udisks::ScanPermission permission(*letter, platform::udisks::Asker::Terminal);
  if (permission.Refused()) return Complain(permission.Message(), ExitUsage);
  const ReaderReleasedAtEnd releaseReader;

  recovery::TScanState state;
  state.SelectedDriveLetter = *letter;
  state.SelectedDrive = DriveNumber(*letter);
  // The drive's size as the sector reader answers it decides what is
  // refused; the letter names the drive in the log and keeps the target
  // folder off it. The sectors are read from the device or image itself.
  TDiskGeometry geometry;
  const char* const cannotReadSize = "; is it readable and not empty?";
  if (!GetDiskGeometry(state.SelectedDrive, geometry)) {
    return Complain("cannot read the size of " + options.source + cannotReadSize, ExitUsage);
  }
  if (geometry.TotalSectors == 0) return Complain(options.source + " has no sectors to read", ExitUsage);
  std::shared_ptr<platform::SectorSource> source = kernel.OpenDriveSource(*letter, &error);
  if (!source) return Complain("cannot read the size of " + options.source + cannotReadSize, ExitUsage);

  recovery::ScanRequest request =
      recovery::ProgramScanRequest(SettingsWithFlags(CurrentSettings(), options), *letter);
  request.Source = std::move(source);
  request.NineXReader = false;  // read directly, not by the reader's calls
  request.ReadAhead = options.readAhead;
  InstallSignalHandlers();

  TerminalObserver::Options shown;
  shown.quiet = options.quiet;
  shown.showProgress = ::isatty(STDERR_FILENO) == 1;
  shown.overwrite = options.overwrite.value_or(::isatty(STDIN_FILENO) == 1 ? OverwriteAnswer::Ask
                                                                            : OverwriteAnswer::No);
  TerminalObserver observer(state, interrupted, shown);
  const std::string wholeDriveHint = std::string(recovery::texts::WholeDriveHint) + "run again with --whole-drive.";
  if (request.WriteReport) {
    ReadVersionStrings();
    request.Report.Program = "salvix-recover";
    request.Report.Version = VersionLine();
    request.Report.CommandLine = CommandLineOf(arguments);
  }
  // Ctrl+C stops the build of the free-space map as it stops the scan.
  const recovery::ScanResult result = recovery::RunScanSession(
      std::move(request), state, observer, [] { return interrupted == 0; }, wholeDriveHint);
  return ExitStatusOf(result.Outcome);
}

}  // namespace

int RunRecoverCommand(const std::vector<std::string>& arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.options) return UsageError(parsed.error);
  const RecoverOptions& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText, stdout);
    return ExitFinished;
  }
  if (options.version) {
    ReadVersionStrings();
    std::printf("salvix-recover (%s) %s, file version %s\n", ProductName.c_str(), VersionLine().c_str(),
                FileVersion.c_str());
    return ExitFinished;
  }

  const std::string formatsFile =
      options.formatsFile.value_or(formats::CatalogueToRead(GetProgramFolder() + "SalvixPro.ini"));
  if (const auto problem = CannotReadFormatsFile(formatsFile)) return Complain(*problem, ExitUsage);

  platform::LinuxKernel kernel;
  try {
    Modules modules(kernel, formatsFile);
    if (options.listFormats || options.listDrives) {
      if (options.listFormats) std::fputs(FormatListing().c_str(), stdout);
      if (options.listDrives) std::fputs(DriveListing(kernel).c_str(), stdout);
      return ExitFinished;
    }
    return Scan(kernel, options, arguments);
  } catch (const std::exception& e) {
    return Complain(e.what(), ExitFatalError);
  }
}

}  // namespace cli
