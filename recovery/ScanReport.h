#pragma once
// The report of one scan: every recovered file with where it lay on the
// drive, its size and SHA-256, and how it ended; and the recorder the scan
// tells about each file as it goes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveView.h"
#include "recovery/HashingOutputFiles.h"
#include "recovery/OutputFiles.h"
#include "recovery/ScanRequest.h"

namespace recovery {

// Why a recovered file ends where it does.
enum class FileEnding {
  FormatEnd,       // its format's end, found by its end finder
  NextStart,       // the next file's start
  DriveEnd,        // the last sector scanned
  StructureBroke,  // its structure broke there (its end finder said so)
  ScanStopped,     // the scan was stopped or failed while it was open
  ListedSize,      // the size its file system lists for the deleted file it was
};

// The short name of an ending, as both reports write it ("format-end").
[[nodiscard]] const char* EndingName(FileEnding ending);

// A start found inside a file and kept in it: its structure was checked
// through that start.
struct StartInside {
  std::uint64_t Sector = 0;  // on the drive
  std::string FormatTitle;
};

struct ReportedFile {
  std::string Name;
  std::string FormatTitle;
  std::uint64_t FirstSector = 0;  // on the drive
  std::uint64_t ByteOffset = 0;   // of its first byte, on the drive
  std::uint64_t Size = 0;
  // Where its bytes lie on the drive, in file order: one run, or one per
  // free-space run the file crosses.
  std::vector<platform::ByteRun> Runs;
  std::string Sha256;  // empty: a write failed, the content is not known
  FileEnding Ending = FileEnding::ScanStopped;
  std::vector<StartInside> StartsInside;
  std::optional<std::uint64_t> OriginalLength;  // when cut back after writing
  // A file named after a deleted entry, with ends followed: the entry's
  // size, and where its format ends when that is elsewhere.
  std::optional<std::uint64_t> ListedSize;
  std::optional<std::uint64_t> FormatEndAt;
};

struct ScanReport {
  ReportContext Context;
  char DriveLetter = '\0';
  std::uint32_t BytesPerSector = 0;
  std::uint64_t SectorCount = 0;  // sectors scanned
  std::string StartTime;          // ISO 8601, UTC
  std::string EndTime;
  std::string Outcome;  // "finished", "cancelled", "fatal error"
  std::vector<ReportedFile> Files;
};

// The libraries the core is built with, and their versions at run time.
struct LibraryVersion {
  std::string Name;
  std::string Version;
};
[[nodiscard]] std::vector<LibraryVersion> LinkedLibraries();

[[nodiscard]] std::string OutcomeName(ScanOutcome outcome);
// The current time, ISO 8601 in UTC to the second.
[[nodiscard]] std::string UtcNow();

// Follows one scan's recovered files: wraps the scan's output files to hash
// what goes in, and takes the scan's word on where each begins, what lies
// inside it and why it ends.
class ScanRecorder {
 public:
  // `hashThreads` hash beside the scan, started by `start`; where none
  // starts, the scan's own thread hashes, for the same report.
  ScanRecorder(OutputFiles& files, ReportContext context,
               std::size_t hashThreads = BackgroundHasher::DefaultThreads(),
               const BackgroundHasher::ThreadStart& start = BackgroundHasher::StartThread);
  ScanRecorder(const ScanRecorder&) = delete;
  ScanRecorder& operator=(const ScanRecorder&) = delete;

  // The output files the scan writes through.
  OutputFiles& Files() { return hashing_; }

  // A chunk of the scan: bytes written from it are hashed in place until
  // ReclaimChunk(chunk), which comes before its buffer is filled again (or
  // ReclaimChunks, for all).
  void LendChunk(const std::uint8_t* chunk, std::size_t size) { hashing_.Lend(chunk, size); }
  void ReclaimChunk(const std::uint8_t* chunk) noexcept { hashing_.Reclaim(chunk); }
  void ReclaimChunks() noexcept { hashing_.Reclaim(); }

  void Began(char letter, std::uint32_t bytesPerSector, std::uint64_t sectorCount);
  // A file was created for the start at `sector` of the scanned stream.
  void FileBegun(OutputFiles::Handle file, const std::string& name, const std::string& formatTitle,
                 std::uint64_t sector);
  void StartKeptInside(OutputFiles::Handle file, std::uint64_t sector, const std::string& formatTitle);
  // The size the file system lists for the open file, and where its format
  // ends when that disagrees.
  void SizeListed(OutputFiles::Handle file, std::uint64_t listed, std::optional<std::uint64_t> formatEnd);
  // Where a file written from its runs lies, in runs of the scanned stream.
  void FileRuns(OutputFiles::Handle file, std::vector<platform::ByteRun> streamRuns);
  // Why the file ends; the first word given stands.
  void FileEnds(OutputFiles::Handle file, FileEnding ending);
  // The scan's end: the report as it stands.
  [[nodiscard]] ScanReport Finish(ScanOutcome outcome);

 private:
  void Closed(OutputFiles::Handle file, const FileDigest& digest);
  void Removed(const std::string& name);
  std::uint64_t DriveOffset(std::uint64_t viewOffset) const;

  HashingOutputFiles hashing_;
  ScanReport report_;
  platform::DriveViewMap view_;  // empty: the whole drive was read
  // The open files: handle to its file's place in report_.Files.
  std::map<OutputFiles::Handle, std::size_t> open_;
  std::map<OutputFiles::Handle, FileEnding> endings_;
  // Beside each of report_.Files: its digest once it is closed.
  std::vector<std::optional<FileDigest>> hashes_;
  std::map<OutputFiles::Handle, std::vector<platform::ByteRun>> runs_;
};

// The report's context for a scan of `letter`: the device or image behind it
// as the platform describes it, and the free-space runs read (if any).
[[nodiscard]] ReportContext ReportContextFor(const std::string& program, const std::string& version,
                                             const std::string& commandLine, char letter,
                                             std::vector<platform::ByteRun> freeSpaceRuns);

// The two reports' texts.
[[nodiscard]] std::string DfxmlReport(const ScanReport& report);
[[nodiscard]] std::string CsvReport(const ScanReport& report);

// Where the reports were written, or why not.
struct WrittenReports {
  std::string XmlPath;
  std::string CsvPath;
  std::string Problem;  // empty when both were written
};
// Writes report.xml and report.csv into the open folder of `files` (folder
// `folder`, with its separator): each to a temporary name, then renamed into
// place. Never replaces an entry: when either name is taken, both take the
// first free number (report1.xml, report1.csv, ...).
[[nodiscard]] WrittenReports WriteReports(OutputFiles& files, const std::string& folder, const ScanReport& report);

}  // namespace recovery
