/*
 * Builds the report of a scan while the scan is still running. The scan announces each file
 * through FileBegun and adds what it learns under the file's handle. Closing or removing a file
 * through the hashing wrapper calls back into Closed or Removed, and Finish fills in the hashes
 * and returns the result. Began must come first, because sector numbers become byte offsets
 * through its sector size. open_ and hashes_ both go by position in report_.Files, so an insertion
 * or removal there must be matched in them.
 */
#include "recovery/ScanReport.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/DriveSources.h"


namespace recovery {

const char* EndingName(FileEnding ending) {
  switch (ending) {
    case FileEnding::FormatEnd:
      return "format-end";
    case FileEnding::NextStart:
      return "next-start";
    case FileEnding::DriveEnd:
      return "drive-end";
    case FileEnding::StructureBroke:
      return "structure-broke";
    case FileEnding::ListedSize:
      return "listed-size";
    case FileEnding::ScanStopped:
      break;
  }
  return "scan-stopped";
}

std::string OutcomeName(ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::Finished:
      return "finished";
    case ScanOutcome::Cancelled:
      return "cancelled";
    case ScanOutcome::FatalError:
      return "fatal error";
    case ScanOutcome::NothingToScan:
      break;
  }
  return "nothing to scan";
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The text takes 20 characters and its terminator; if strftime fails, the time is left empty.
  return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0 ? text : "";
}

ReportContext ReportContextFor(const std::string& program, const std::string& version,
                               const std::string& commandLine, char letter,
                               std::vector<platform::ByteRun> freeSpaceRuns) {
  ReportContext context;
  context.Program = program;
  context.Version = version;
  context.CommandLine = commandLine;
  // The platform describes the source as "Disk image PATH" or "Device PATH":
  // the report names the file, as an absolute path.
  platform::DriveSources* sources = platform::CurrentDriveSources();
  std::string source = sources ? sources->DescribeSource(letter) : std::string();
  for (const char* kind : {"Disk image ", "Device "}) {
    if (source.rfind(kind, 0) == 0) source.erase(0, std::strlen(kind));
  }
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(source, ignored);
  // The error_code overload of absolute gives an empty path on failure instead of throwing; the
  // described source is then kept as it is.
  context.Source = source.empty() ? std::string(1, letter) + ":\\" : absolute.empty() ? source : absolute.string();
  context.FreeSpaceRuns = std::move(freeSpaceRuns);
  return context;
}

ScanRecorder::ScanRecorder(OutputFiles& files, ReportContext context, std::size_t hashThreads,
                           const BackgroundHasher::ThreadStart& start)
    : hashing_(
          files, [this](OutputFiles::Handle file, const FileDigest& digest) { Closed(file, digest); },
          [this](const std::string& name) { Removed(name); }, hashThreads, start),
      view_(context.FreeSpaceRuns) {
  // Moved only here, since view_ is initialised from the context's free-space runs before the body
  // runs.
  report_.Context = std::move(context);
}

void ScanRecorder::Began(char letter, std::uint32_t bytesPerSector, std::uint64_t sectorCount) {
  report_.DriveLetter = letter;
  report_.BytesPerSector = bytesPerSector;
  report_.SectorCount = sectorCount;
  report_.StartTime = UtcNow();
}

// Maps an offset in the scanned stream to the drive by asking the view for the one byte there.
// With free runs of 512 bytes at 4096 and at 8192, stream offset 600 is 88 bytes into the second,
// so 8280. An offset the view has no piece for comes back unchanged.
std::uint64_t ScanRecorder::DriveOffset(std::uint64_t viewOffset) const {
  if (view_.Runs().empty()) return viewOffset;
  const std::vector<platform::ByteRun> pieces = view_.Pieces(viewOffset, 1);
  return pieces.empty() ? viewOffset : pieces.front().offset;
}

void ScanRecorder::FileBegun(OutputFiles::Handle file, const std::string& name, const std::string& formatTitle,
                             std::uint64_t sector) {
  ReportedFile reported;
  reported.Name = name;
  reported.FormatTitle = formatTitle;
  // Kept as the stream offset until the file closes and its size is known.
  reported.ByteOffset = sector * report_.BytesPerSector;
  open_[file] = report_.Files.size();
  // FileEnds keeps an ending already stored, so one left under a reused handle value would be
  // taken for this file's.
  endings_.erase(file);
  report_.Files.push_back(std::move(reported));
  // An empty slot keeps hashes_ level with report_.Files until Closed fills it.
  hashes_.emplace_back();
}

void ScanRecorder::StartKeptInside(OutputFiles::Handle file, std::uint64_t sector, const std::string& formatTitle) {
  const auto found = open_.find(file);
  if (found == open_.end()) return;
  const std::uint64_t driveSector = DriveOffset(sector * report_.BytesPerSector) / report_.BytesPerSector;
  report_.Files[found->second].StartsInside.push_back({driveSector, formatTitle});
}

void ScanRecorder::SizeListed(OutputFiles::Handle file, std::uint64_t listed,
                              std::optional<std::uint64_t> formatEnd) {
  const auto found = open_.find(file);
  if (found == open_.end()) return;
  report_.Files[found->second].ListedSize = listed;
  report_.Files[found->second].FormatEndAt = formatEnd;
}

void ScanRecorder::FileRuns(OutputFiles::Handle file, std::vector<platform::ByteRun> streamRuns) {
  if (open_.count(file) != 0) runs_[file] = std::move(streamRuns);
}

void ScanRecorder::FileEnds(OutputFiles::Handle file, FileEnding ending) {
  if (open_.count(file) != 0) endings_.emplace(file, ending);
}

// Completes the entry once its size is known, turning stream positions into drive positions. A
// handle that is not open is ignored, and a file nobody gave an ending counts as stopped with the
// scan.
void ScanRecorder::Closed(OutputFiles::Handle file, const FileDigest& digest) {
  const auto found = open_.find(file);
  if (found == open_.end()) return;
  ReportedFile& reported = report_.Files[found->second];
  const auto ending = endings_.find(file);
  reported.Ending = ending == endings_.end() ? FileEnding::ScanStopped : ending->second;
  if (ending != endings_.end()) endings_.erase(ending);
  reported.Size = digest.Size;
  hashes_[found->second] = digest;
  reported.OriginalLength = digest.OriginalLength;
  const std::uint64_t streamOffset = reported.ByteOffset;
  // One unbroken run from the file's start, unless FileRuns gave its own list.
  std::vector<platform::ByteRun> streamRuns = {{streamOffset, reported.Size}};
  if (const auto listed = runs_.find(file); listed != runs_.end()) {
    streamRuns = std::move(listed->second);
    runs_.erase(listed);
  }
  reported.Runs.clear();
  for (const platform::ByteRun& run : streamRuns) {
    if (view_.Runs().empty()) {
      reported.Runs.push_back(run);
    } else {
      // A run that crosses free-space runs is split: 1024 stream bytes from offset 0, over free
      // runs of 512 bytes at 4096 and 8192, become those two pieces.
      for (const platform::ByteRun& piece : view_.Pieces(run.offset, run.length)) reported.Runs.push_back(piece);
    }
  }
  // From here on ByteOffset is a drive offset, while entries still in open_ hold stream offsets;
  // converting twice would give a wrong place.
  reported.ByteOffset = DriveOffset(streamOffset);
  reported.FirstSector = report_.BytesPerSector == 0 ? 0 : reported.ByteOffset / report_.BytesPerSector;
  open_.erase(found);
}

void ScanRecorder::Removed(const std::string& name) {
  // A provisional file proven inside another: it was never a file of its own.
  const auto gone = std::find_if(report_.Files.begin(), report_.Files.end(),
                                 [&](const ReportedFile& file) { return file.Name == name; });
  if (gone == report_.Files.end()) return;
  const auto index = static_cast<std::size_t>(gone - report_.Files.begin());
  // Its start lies inside the open file that began last before it.
  std::optional<std::size_t> holder;
  for (const auto& [handle, at] : open_) {
    // Open files still hold stream offsets, so they are converted before being compared with the
    // closed file's drive offset.
    const std::uint64_t begins = DriveOffset(report_.Files[at].ByteOffset);
    // The nearest start strictly before the removed file wins: with open files at 1000, 3000 and
    // 6000, one removed at 5000 goes to the file at 3000.
    if (begins < gone->ByteOffset && (!holder || begins > DriveOffset(report_.Files[*holder].ByteOffset))) {
      holder = at;
    }
  }
  // Must precede the erase, which invalidates gone and shifts the position in holder.
  if (holder) report_.Files[*holder].StartsInside.push_back({gone->FirstSector, gone->FormatTitle});
  report_.Files.erase(gone);
  hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(index));
  for (auto& [handle, at] : open_) {
    // Later files moved down one place: after position 2 is erased, a handle at 3 must point to 2.
    if (at > index) --at;
  }
}

ScanReport ScanRecorder::Finish(ScanOutcome outcome) {
  // Taken before the wait for the hashes, so that wait does not count as scan time.
  report_.EndTime = UtcNow();
  report_.Outcome = OutcomeName(outcome);
  // The hashes are worked out behind the scan: here they are waited for.
  for (std::size_t i = 0; i < report_.Files.size(); ++i) {
    // A file that was never closed has no digest, and its hash stays empty.
    if (hashes_[i]) report_.Files[i].Sha256 = hashing_.Sha256(*hashes_[i]);
  }
  return report_;
}

}  // namespace recovery
