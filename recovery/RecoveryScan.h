#pragma once
// One whole recovery scan with no user interface: reads the chosen drive from
// its first to its last sector in chunks, detects file starts and cuts every
// run of sectors that begins at a start into a new file in the target folder.
// The wizard binds it as TMainForm::StartRecovery, salvix-recover as its run.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "drives/IORoutines.h"
#include "recovery/ChunkSurvey.h"
#include "recovery/FileDetection.h"
#include "recovery/KeptChunks.h"
#include "recovery/ends/FileEndFollower.h"
#include "recovery/OriginalNames.h"
#include "recovery/OutputFiles.h"
#include "recovery/ScanObserver.h"
#include "recovery/ScanReport.h"
#include "recovery/ScanRequest.h"

namespace recovery {

// The window's state fields the scan reads and writes.
struct TScanState {
  TDiskGeometry Geometry;
  char SelectedDriveLetter = '\0';
  std::uint8_t SelectedDrive = 0;  // 1 = A:
  bool Busy = false;
  bool CancelRequested = false;  // set by Stop; tested before every chunk
  bool ScanDone = false;
  std::int32_t FilesFound = 0;
};


// Ten mebibytes and one byte: one chunk at a time, sector after sector.
inline constexpr std::size_t ScanBufferSize = 10485761;
// Zero runs shorter than this are written: a hole saves nothing below a few
// file system blocks, and each one costs calls.
inline constexpr std::size_t kShortestHole = 64 * 1024;
// With a report, the chunks processed last are kept, up to this many bytes
// of them, so the hashing threads can read their bytes in place.
inline constexpr std::size_t kKeptChunkBytes = 4 << 20;
// The file number may be pushed this far past FilesFound to find a free name.
inline constexpr std::int32_t MaxNameOffset = 100000;

class RecoveryScan {
 public:
  // Borrows all three for its lifetime.
  RecoveryScan(ScanRequest request, TScanState& state, ScanObserver& observer, OutputFiles& files);
  RecoveryScan(const RecoveryScan&) = delete;
  RecoveryScan& operator=(const RecoveryScan&) = delete;

  // Runs one complete scan. Never throws: anything raised inside ends the
  // loop, and the end steps run all the same.
  ScanResult Run();

  // Tests only: the read-ahead surveys every chunk whole (file starts, zero
  // runs), however soon the scan wants it; otherwise the scan tests what the
  // survey had no time for itself and writes those sectors' zeros out.
  void LetSurveysFinishForTesting(bool finish) { wholeSurveys_ = finish; }

  // Tests only: the deleted entries are these, not the drive's.
  void SetDeletedEntriesForTesting(platform::DeletedEntryListing listing) { entriesForTesting_ = std::move(listing); }

  // Tests only: the scan begins at `sector` instead of 0, so a scan across
  // sector 2^32 needs no 2 TiB read. Everything else runs as usual.
  void SetStartSectorForTesting(std::uint64_t sector) { startSector_ = sector; }

 private:
  // The request's source, or the drive behind its letter, and its geometry.
  void OpenSource();
  void RunSteps();
  void ChunkLoop();
  // Reads Count sectors from `first` into the buffer by the retry rule;
  // answers how many sectors the chunk holds then (0: the drive is lost).
  std::uint32_t ReadChunk(std::uint64_t first, std::uint32_t count);
  // After a failed read from `first`: whether the drive shrank below the
  // sectors the scan counts on or went away; if so the scan ends with a line
  // that says so.
  bool SourceLost(std::uint64_t first);
  void ProcessSector(std::uint64_t sector, const std::uint8_t* data);
  // Whether a searched format starts at the sector: tested here, or looked up
  // in what the read-ahead found when it read the chunk.
  bool DetectStart(std::uint64_t sector, const std::uint8_t* data, std::span<const std::uint8_t> chunk);
  void BeginFile(std::uint64_t sector);
  // Original names (RecoveryScanOriginalNames.cpp): the deleted files listed before
  // the scan; a file created under the name of the one it was (nullopt: that
  // name cannot be had, the file is numbered); its times put back at close.
  void ListOriginalNames();
  std::optional<OutputFiles::Handle> CreateNamedFile(const OriginalName& listed, std::string& name,
                                                     std::string& path);
  OutputFiles::Handle CreateUnderFreeName(const OriginalName& original, const std::string& folder, std::string& name,
                                          std::error_code& error);
  std::error_code MakeFolders(const std::string& folder);
  // Called with the file still open, after its last write or cut.
  void RestoreOriginalTimes(OutputFiles::Handle file);
  void SetOriginalTimes(OutputFiles::Handle file, const std::string& name, const OriginalName& original);
  // A file the file system maps whole, begun at `sector`: written under its
  // name straight from its runs and closed. False when its name cannot be
  // had (then nothing was written or counted).
  bool WriteThroughRuns(std::uint64_t sector, const OriginalName& original, const std::string& title);
  bool CopyRuns(OutputFiles::Handle file, const OriginalName& original, std::error_code& error);
  // After the last chunk: the mapped files whose first sector began no file
  // (their format is not searched, or not in the catalogue).
  void RecoverMappedFiles();
  // With ends followed, the size the file system lists for the open named
  // file weighs against its format's end: whether it does for this file.
  [[nodiscard]] bool ListedSizeApplies() const;
  // Its format ended the open file after `kept` bytes of the sector: with a
  // listed size beyond, the file takes the whole sector and goes on to that
  // size. Answers whether it goes on.
  bool TakeOnToListedSize(std::uint32_t kept);
  // At close: the size to cut the file to, the longer of its format's end
  // (`formatCut`, or its length when `formatEnded` in a sector) and its
  // listed size, never more than was written. `ending` becomes ListedSize
  // where the listing decided, `why` where neither did. Where the two
  // disagree, the log and the report say so.
  [[nodiscard]] std::optional<std::uint64_t> CutByListedSize(std::optional<std::uint64_t> formatCut, bool formatEnded,
                                                             FileEnding why, FileEnding& ending);
  // Counts the next file, names and creates it (or not, when the user keeps
  // an existing one); logs a failure. Answers its handle and name.
  OutputFiles::Handle CreateNextFile(std::string& name, std::string& path);
  // `why`: the reason it ends, unless its format's end finder ended it.
  void CloseOpenFile(FileEnding why);
  void FlushPending();
  // Puts the pending bytes into `file`: copied by the system or written,
  // with long zero runs left as holes. False, with the system's reason in
  // `error`, when the target failed.
  bool WritePending(OutputFiles::Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error);
  bool WriteBytes(OutputFiles::Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error);
  // File ends (RecoveryScanFileEnds.cpp): what a sector is to the open file
  // and to a file just begun, the cut when a file closes, and the file begun
  // at a start that the open file's length alone covers.
  FileEndFollower::Share ShareOfOpenFile(const std::uint8_t* data, bool start);
  // Reads the source for finders on other threads; empty where it may not.
  [[nodiscard]] FileEndFinder::DriveRead DriveReader() const;
  FileEndFollower::Share ShareOfNewFile(std::uint64_t sector, const std::uint8_t* data);
  // Cuts the closing file back to its format's end (or its listed size);
  // `ending` is why it ends, as the report says it.
  void CutClosingFile(FileEnding& ending);
  // Closes the open file without waiting for its finder, where the finder
  // still works out its end on another thread and no listed name or size
  // needs that end now. False: close it as usual.
  bool CloseLater(FileEnding why);
  // Lets go of the files closed that way whose ends are known, oldest
  // first: cut, reported and closed. With `all`, waits for every one.
  void FinishClosingFiles(bool all);
  void BeginProvisionalFile(std::uint64_t sector, const std::uint8_t* data);
  void SettleProvisionalFile(FileEndFollower::Settled settled);
  // The provisional file's part of a sector; `ends`: it ends there, closed.
  void AddToProvisionalFile(const std::uint8_t* data, std::size_t kept, bool ends);
  void FlushProvisionalFile();
  ScanOutcome EndScan();
  // report.xml and report.csv, when asked for and some file was written.
  void WriteReport(ScanOutcome outcome);
  void Log(const std::string& line);

  const ScanRequest request_;
  TScanState& state_;
  ScanObserver& observer_;
  // Follows every recovered file for the report; null without one.
  std::unique_ptr<ScanRecorder> recorder_;
  OutputFiles& files_;  // the recorder's when there is one

  std::uint64_t startSector_ = 0;
  std::shared_ptr<platform::SectorSource> source_;  // set by Run: the request's, or its drive's
  std::string targetFolder_;  // the request's, with its trailing separator
  std::shared_ptr<const PreparedFormats> formats_;
  std::vector<std::string> filesWritten_;
  bool wholeSurveys_ = false;
  std::int32_t readErrors_ = 0;
  std::int32_t nameOffset_ = 0;  // only grows during a scan
  // Set by a file that could not be created or written, and kept: the scan
  // ends after the chunk, and no later success makes it look complete.
  bool errorFlag_ = false;

  std::unique_ptr<std::uint8_t[]> buffer_;
  // With a report, during the chunk loop: the chunks before, whose bytes
  // may still be hashed.
  std::optional<KeptChunks> kept_;
  std::size_t chunkBytes_ = 0;  // bytes of the current chunk in buffer_
  std::uint64_t chunkFirst_ = 0;  // the current chunk's first sector
  // The drive's own descriptor while a scan with read-ahead runs (-1 without
  // or where the drive offers none).
  int copySource_ = -1;
  // Whether the read-ahead read the current chunk whole: then chunkSurvey_ is
  // what it found in it, and its bytes are the drive's for copying.
  bool chunkReadAhead_ = false;
  ChunkSurvey chunkSurvey_;
  std::size_t nextHit_ = 0;  // the next of chunkSurvey_.Starts to come

  OutputFiles::Handle openFile_ = OutputFiles::NoFile;
  std::string openPath_;
  std::string openExtension_;
  // Sectors of the open file processed but not yet written: contiguous in the
  // buffer, written with one call when the file closes or the chunk ends.
  const std::uint8_t* pendingData_ = nullptr;
  std::size_t pendingSize_ = 0;

  FileEndFollower fileEnds_;  // inert unless the request's TrimFiles is on
  // A file begun at a start inside the open file that only a length vouches
  // for: written beside the open file, from that start, until the follower
  // settles it. Its log line waits for the same moment.
  struct ProvisionalFile {
    OutputFiles::Handle File = OutputFiles::NoFile;  // NoFile too once it ended
    bool Created = false;
    std::string Path;
    std::string Name;
    std::string Extension;
    const std::uint8_t* PendingData = nullptr;
    std::size_t PendingSize = 0;
  };
  ProvisionalFile provisional_;
  // Files closed while their finder was still working out the end, oldest
  // first; at most mostClosing_ wait at once.
  struct ClosingFile {
    OutputFiles::Handle File;
    FileEnding Why;
    FileEndFollower::LaterEnd End;
  };
  // Each holds its file open: a quarter of what the process may open.
  static constexpr std::size_t kMostClosingWanted = 256;
  std::size_t mostClosing_ = 8;
  std::deque<ClosingFile> closing_;
  // File numbers taken by provisional files that proved to lie inside
  // another: later files keep the numbers they have without the option.
  std::int32_t numbersInside_ = 0;

  std::optional<platform::DeletedEntryListing> entriesForTesting_;
  // Listed first sectors where a file was begun: that file is the entry's.
  std::unordered_set<std::uint64_t> listedStartsBegun_;
  std::vector<std::uint8_t> runBuffer_;  // for files written from their runs
  // Folders of listed paths made in this scan: each is made once, not once
  // per file in it.
  std::unordered_set<std::string> foldersMade_;
  std::optional<OriginalNames> originalNames_;  // set while a scan with the option runs
  const OriginalName* openOriginal_ = nullptr;  // the name the open file was given
  std::string openName_;                        // relative to the target folder
  std::uint64_t openTaken_ = 0;                 // bytes the open file has taken so far
  // Where the open named file's format ended it, when it went on past that
  // end to its listed size.
  std::optional<std::uint64_t> formatEndPassed_;

  std::string detectedPrefix_;
  std::string detectedExtension_;
  std::string detectedEnd_;  // the end rule of the start last found
  std::string detectedTitle_;
  std::string reportXml_;
  std::string reportCsv_;
};

// An error line with the system's reason after it, when the system gave one.
[[nodiscard]] std::string WithReason(const std::string& line, const std::error_code& error);

// The percentage of sector `sector` of `total`, rounded half to even.
[[nodiscard]] int ScanPercent(std::uint64_t sector, std::uint64_t total);

// A prefix or extension from the catalogue made safe as part of a file name:
// path separators, NULs and ".." cannot lead outside the target folder.
[[nodiscard]] std::string SafeNamePart(const std::string& part);

// How many sectors one read asks for: the setting, at least 1, and no more
// whole sectors than the buffer holds (nor than one read can ask for). A
// count, not a sector number: 32 bits hold every chunk the buffer allows.
[[nodiscard]] std::uint32_t SectorsPerChunk(std::int32_t setting, std::uint32_t bytesPerSector);

// The sectors of the chunk that begins at `current` (below `total`): `perChunk`,
// or the sectors that remain at the end of the drive.
[[nodiscard]] std::uint32_t ChunkCount(std::uint64_t current, std::uint64_t total, std::uint32_t perChunk);

}  // namespace recovery
