#include "recovery/RecoveryScan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "drives/DriveReaderSource.h"
#include "platform/Utils.h"
#include "platform/Kernel.h"
#include "platform/KernelCopy.h"
#include "platform/NativePath.h"
#include "recovery/FileDetection.h"
#include "recovery/CrewRead.h"
#include "recovery/ReadAhead.h"
#include "recovery/ScanTexts.h"

namespace recovery {
namespace {

// Built paths use the native separator; drive roots in texts stay "E:\".
constexpr char PathSeparator = platform::kNativePathSeparator;

// Runs its action when the scope ends, however it ends.
template <typename Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { action_(); }

 private:
  Action action_;
};

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

}  // namespace

namespace {

// sector * 100 / total rounded to the nearest integer, halves to even, exactly:
// the rest is compared with what it lacks of a whole, which cannot overflow.
template <typename Wide>
int RoundedPercent(Wide scaled, std::uint64_t total) {
  const auto quotient = static_cast<std::uint64_t>(scaled / total);
  const auto rest = static_cast<std::uint64_t>(scaled % total);
  const std::uint64_t lacking = total - rest;
  const std::uint64_t up = rest > lacking || (rest == lacking && quotient % 2 == 1) ? 1 : 0;
  return static_cast<int>(quotient + up);
}

}  // namespace

int ScanPercent(std::uint64_t sector, std::uint64_t total) {
  // Runs for every sector, so it stays in integers, and in 64 bits for every
  // drive below 2^57 sectors; only beyond does the product need 128.
  constexpr std::uint64_t kScaledFits = ~std::uint64_t{0} / 100;
  if (sector <= kScaledFits) return RoundedPercent(sector * 100, total);
  return RoundedPercent(static_cast<unsigned __int128>(sector) * 100, total);
}

std::string SafeNamePart(const std::string& part) {
  std::string safe = part;
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) {
    safe.replace(at, 2, "__");
  }
  return safe;
}

std::uint32_t SectorsPerChunk(std::int32_t setting, std::uint32_t bytesPerSector) {
  const std::uint32_t fitting = static_cast<std::uint32_t>(
      std::min<std::size_t>(ScanBufferSize / bytesPerSector, std::numeric_limits<std::uint16_t>::max()));
  const std::uint32_t wanted = setting < 1 ? 1u : static_cast<std::uint32_t>(setting);
  return std::min(wanted, fitting);
}

std::uint32_t ChunkCount(std::uint64_t current, std::uint64_t total, std::uint32_t perChunk) {
  const std::uint64_t remaining = total - current;  // no wrap: current < total
  return remaining < perChunk ? static_cast<std::uint32_t>(remaining) : perChunk;
}

std::string WithReason(const std::string& line, const std::error_code& error) {
  return error ? line + texts::Reason + error.message() + "." : line;
}

RecoveryScan::RecoveryScan(ScanRequest request, TScanState& state, ScanObserver& observer, OutputFiles& files)
    : request_(std::move(request)),
      state_(state),
      observer_(observer),
      recorder_(request_.WriteReport ? std::make_unique<ScanRecorder>(files, request_.Report) : nullptr),
      files_(recorder_ ? recorder_->Files() : files),
      targetFolder_(request_.TargetFolder) {}

void RecoveryScan::OpenSource() {
  if (!request_.Source) {
    source_ = drives::OpenDriveReaderSource(request_.DriveLetter, state_.Geometry);
    return;
  }
  source_ = request_.Source;
  // One head and one sector per track: the cylinders are the sectors.
  state_.Geometry = {};
  state_.Geometry.BytesPerSector = source_->SectorSize();
  state_.Geometry.TotalSectors = source_->SectorCount();
  state_.Geometry.Cylinders = state_.Geometry.TotalSectors;
  state_.Geometry.TracksPerCylinder = 1;
  state_.Geometry.SectorsPerTrack = 1;
}

ScanResult RecoveryScan::Run() {
  OpenSource();
  if (state_.Geometry.TotalSectors == 0) return {};

  const bool folderSet = !targetFolder_.empty();
  if (folderSet && targetFolder_.back() != PathSeparator) targetFolder_ += PathSeparator;

  if (recorder_) {
    recorder_->Began(request_.DriveLetter, state_.Geometry.BytesPerSector, state_.Geometry.TotalSectors);
  }
  observer_.ShowRunning();
  observer_.ShowReadErrors(0);
  observer_.ShowTotalSectors(state_.Geometry.TotalSectors);
  state_.Busy = true;
  state_.CancelRequested = false;
  state_.FilesFound = 0;
  readErrors_ = 0;
  nameOffset_ = 0;
  observer_.CheckState();
  observer_.ShowBusy();
  observer_.PumpEvents();
  openFile_ = OutputFiles::NoFile;
  errorFlag_ = false;
  numbersInside_ = 0;
  filesWritten_.clear();
  mostClosing_ = std::clamp<std::size_t>(OpenFilesAllowed() / 4, 8, kMostClosingWanted);
  fileEnds_.Reset(request_.TrimFiles, state_.Geometry.TotalSectors * state_.Geometry.BytesPerSector, DriveReader());

  ScanOutcome outcome = ScanOutcome::FatalError;
  {
    ScopeExit end([&] { outcome = EndScan(); });
    try {
      if (!folderSet) {
        // Without a folder every name would be relative to wherever we run.
        Log(texts::NoDestinationFolder);
        errorFlag_ = true;
      } else {
        RunSteps();
      }
    } catch (...) {
      // Ends the loop without a line of its own; the end steps follow.
    }
  }
  return {outcome,      targetFolder_, state_.FilesFound, readErrors_, std::move(filesWritten_),
          reportXml_, reportCsv_};
}

void RecoveryScan::RunSteps() {
  // Decided before anything is created, so a refused scan leaves the scanned
  // drive untouched.
  const bool sameDrive =
      platform::CurrentKernel().IsPathOnDrive(targetFolder_.c_str(), request_.DriveLetter) != 0;
  std::error_code folderError;
  if (!sameDrive) folderError = files_.OpenFolder(targetFolder_);
  Log(texts::RecoveryStarted + DriveRoot(request_.DriveLetter));
  if (request_.NineXReader && state_.Geometry.TotalSectors >= MaxSectors9x) {
    // The drive may be larger: say how much of it this scan can cover.
    Log(texts::OnlyFirstSectors + std::to_string(MaxSectors9x) + " sectors (" +
        std::to_string(MaxSectors9x * state_.Geometry.BytesPerSector) + texts::OnlyFirstSectorsOfDisk +
        DriveRoot(request_.DriveLetter) + texts::OnlyFirstSectorsEnd);
  }
  if (sameDrive) {
    observer_.WarnSameDrive(texts::SameDriveWarning);
    state_.CancelRequested = true;
  } else if (folderError) {
    // Said before the first sector is read, not once per file.
    Log(WithReason(texts::CannotWriteFolder + targetFolder_ + ".", folderError));
    errorFlag_ = true;
  }
  formats_ = request_.Formats ? request_.Formats : PreparedFormats::Prepare(nullptr);
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(ScanBufferSize);
  listedStartsBegun_.clear();
  foldersMade_.clear();
  if (request_.OriginalNames && !state_.CancelRequested && !errorFlag_) ListOriginalNames();
  ChunkLoop();
  if (originalNames_) RecoverMappedFiles();
}

void RecoveryScan::ChunkLoop() {
  const std::uint32_t bytesPerSector = state_.Geometry.BytesPerSector;
  const std::uint64_t total = state_.Geometry.TotalSectors;
  if (bytesPerSector == 0 || bytesPerSector > ScanBufferSize) {
    errorFlag_ = true;  // no chunk of such sectors fits the buffer
    return;
  }
  // Destroyed before the end steps, whichever way the loop ends: a read still
  // in flight is waited for and dropped, never processed.
  std::optional<ReadAhead> ahead;
  if (request_.ReadAhead) {
    // Both run on the read-ahead's thread, one after the other.
    auto crew = std::make_shared<WorkerCrew>(SurveyCrewSize());
    ahead.emplace(
        ScanBufferSize,
        [source = source_, crew](std::uint64_t first, std::uint32_t count, std::uint8_t* into) {
          return ReadWithCrew(*source, first, count, into, *crew);
        },
        [bytesPerSector, formats = formats_, crew](const std::uint8_t* chunk, std::uint32_t count,
                                                   ChunkSurvey& survey, const std::atomic<bool>& stop) {
          SurveyChunk(*formats, {chunk, std::size_t{count} * bytesPerSector}, bytesPerSector, survey, *crew, &stop);
        });
    ahead->LetSurveysFinish(wholeSurveys_);
    // Waiting for the chunk, the scan takes pieces of its read and survey.
    ahead->HelpWhileWaiting([crew] { crew->Help(); });
    copySource_ = source_->DuplicateDescriptor();
  }
  if (recorder_) kept_.emplace(*recorder_, ScanBufferSize, kKeptChunkBytes);
  ScopeExit closeCopySource([this] {
    kept_.reset();  // every kept chunk taken back
    platform::CloseDescriptor(copySource_);
    copySource_ = -1;
    chunkReadAhead_ = false;
  });
  std::uint64_t current = startSector_;
  while (current < total && !state_.CancelRequested && !errorFlag_) {
    const std::uint32_t perChunk = SectorsPerChunk(request_.SectorsPerRead, bytesPerSector);
    std::uint32_t count = ChunkCount(current, total, perChunk);
    if (kept_) buffer_ = kept_->Keep(std::move(buffer_));  // its bytes may still be hashed
    // Take waits for the worker, so the ordinary read never runs beside it.
    const bool readAhead = ahead && ahead->Take(current, count, buffer_, &chunkSurvey_);
    if (!readAhead) count = ReadChunk(current, count);
    if (count == 0) break;  // the drive shrank or went away
    if (ahead && current + count < total) {
      ahead->Start(current + count, ChunkCount(current + count, total, perChunk));
    }

    chunkReadAhead_ = readAhead;
    nextHit_ = 0;
    chunkFirst_ = current;
    chunkBytes_ = static_cast<std::size_t>(count) * bytesPerSector;
    if (kept_) kept_->Lend(buffer_, chunkBytes_);
    for (std::uint32_t k = 0; k < count; ++k) {
      ProcessSector(current, buffer_.get() + static_cast<std::size_t>(k) * bytesPerSector);
      ++current;
    }
    FlushPending();  // the next chunk overwrites the buffer
    FinishClosingFiles(false);
  }
}

std::uint32_t RecoveryScan::ReadChunk(std::uint64_t first, std::uint32_t count) {
  std::memset(buffer_.get(), 0, static_cast<std::size_t>(count) * state_.Geometry.BytesPerSector);
  std::int32_t attempts = 0;
  bool read = source_->Read(first, count, buffer_.get());
  while (!read) {
    count = 1;
    ++attempts;
    ++readErrors_;
    observer_.PumpEvents();
    observer_.ShowReadErrors(readErrors_);
    if (attempts == 1 && SourceLost(first)) return 0;
    if (attempts > request_.RetryCount) break;  // processed from what the buffer holds
    read = source_->Read(first, 1, buffer_.get());
  }
  return count;
}

bool RecoveryScan::SourceLost(std::uint64_t first) {
  const std::uint64_t total = state_.Geometry.TotalSectors;
  const std::optional<std::uint64_t> now = source_->CurrentSectorCount();
  if (now && *now >= total) return false;  // a bad sector: retried and counted
  // Every sector from here on would come back as zeros: end the scan, with
  // the open file holding what was really read.
  const std::string root = DriveRoot(request_.DriveLetter);
  const std::string at = std::to_string(first);
  Log(now ? texts::SourceShrank + root + texts::SourceShrankFrom + std::to_string(total) + " to " +
                std::to_string(*now) + texts::SourceEndsAt + at + "."
          : texts::SourceGone + root + texts::SourceGoneEnd + at + ".");
  errorFlag_ = true;
  return true;
}

void RecoveryScan::ProcessSector(std::uint64_t sector, const std::uint8_t* data) {
  observer_.ShowCurrentSector(sector);
  observer_.PumpEvents();
  observer_.ShowPercent(ScanPercent(sector, state_.Geometry.TotalSectors));

  const std::span<const std::uint8_t> chunk(buffer_.get(), chunkBytes_);
  bool start = DetectStart(sector, data, chunk);
  FileEndFollower::Share share = ShareOfOpenFile(data, start);
  SettleProvisionalFile(share.Provisional);
  if (share.StartInside) {
    start = false;  // part of the open file, not a file of its own
    if (recorder_) recorder_->StartKeptInside(openFile_, sector, detectedTitle_);
    ++numbersInside_;
  }
  if (share.StartProvisional) {
    start = false;  // a file of its own beside the open one until settled
    BeginProvisionalFile(sector, data);
  } else {
    AddToProvisionalFile(data, share.ProvisionalKept, share.ProvisionalEnds);
  }

  if (start && openFile_ != OutputFiles::NoFile) CloseOpenFile(FileEnding::NextStart);
  if (start) {
    BeginFile(sector);
    share = ShareOfNewFile(sector, data);
  }
  if (openFile_ != OutputFiles::NoFile) {
    if (pendingSize_ == 0) pendingData_ = data;
    pendingSize_ += share.Kept;
    openTaken_ += share.Kept;
    if (share.Ends && !TakeOnToListedSize(static_cast<std::uint32_t>(share.Kept))) {
      CloseOpenFile(FileEnding::FormatEnd);
    } else if (formatEndPassed_ && openTaken_ >= openOriginal_->size) {
      CloseOpenFile(FileEnding::ListedSize);
    }
  }
  observer_.ShowFilesFound(state_.FilesFound);
}

bool RecoveryScan::DetectStart(std::uint64_t sector, const std::uint8_t* data, std::span<const std::uint8_t> chunk) {
  const auto index = static_cast<std::uint32_t>(sector - chunkFirst_);
  const FileStart* found = nullptr;
  if (!chunkReadAhead_ || index >= chunkSurvey_.Surveyed) {
    found = formats_->FindStart(data, state_.Geometry.BytesPerSector, chunk);
  } else {
    // The read-ahead already tested these sectors; they come in order.
    const std::vector<FileStartHit>& hits = chunkSurvey_.Starts;
    if (nextHit_ < hits.size() && hits[nextHit_].Sector == index) found = &formats_->StartOf(hits[nextHit_++]);
  }
  if (found == nullptr) return false;
  detectedPrefix_ = found->FilePrefix;
  detectedExtension_ = found->FileExtension;
  detectedEnd_ = found->FileEnd;
  detectedTitle_ = found->Title;
  return true;
}

void RecoveryScan::BeginFile(std::uint64_t sector) {
  openExtension_ = detectedExtension_;
  std::string name;
  std::string path;
  openOriginal_ = originalNames_ ? originalNames_->At(sector) : nullptr;
  if (openOriginal_) listedStartsBegun_.insert(sector);
  // A file split into pieces comes back whole from its runs; what follows
  // its first piece here is not its.
  if (openOriginal_ && openOriginal_->runs.size() > 1 && WriteThroughRuns(sector, *openOriginal_, detectedTitle_)) {
    openOriginal_ = nullptr;
    openFile_ = OutputFiles::NoFile;
    return;
  }
  std::optional<OutputFiles::Handle> named;
  if (openOriginal_) named = CreateNamedFile(*openOriginal_, name, path);
  if (!named) openOriginal_ = nullptr;
  openFile_ = named ? *named : CreateNextFile(name, path);
  openName_ = name;
  openTaken_ = 0;
  formatEndPassed_.reset();
  if (openFile_ != OutputFiles::NoFile) openPath_ = path;
  if (recorder_ && openFile_ != OutputFiles::NoFile) recorder_->FileBegun(openFile_, name, detectedTitle_, sector);
  Log(texts::RecoveringFile + name + "...");
}

OutputFiles::Handle RecoveryScan::CreateNextFile(std::string& name, std::string& path) {
  ++state_.FilesFound;
  const std::string prefix = SafeNamePart(detectedPrefix_);
  const std::string extension = "." + SafeNamePart(detectedExtension_);
  auto nameFor = [&] {
    return prefix + std::to_string(state_.FilesFound + nameOffset_ + numbersInside_) + extension;
  };
  name = nameFor();
  std::error_code error;
  OutputFiles::Handle file = OutputFiles::NoFile;
  for (;;) {
    bool ranOut = false;  // the last name built is still taken
    while (files_.Exists(name)) {
      ++nameOffset_;
      ranOut = nameOffset_ > MaxNameOffset;
      if (ranOut) break;
      name = nameFor();
    }
    OutputFiles::Creation how = OutputFiles::Creation::New;
    if (ranOut) {
      std::string question = texts::OverwriteQuestion;
      question.replace(question.find("%s"), 2, targetFolder_ + name);
      if (!observer_.ConfirmOverwrite(question)) {
        path = targetFolder_ + name;
        return OutputFiles::NoFile;
      }
      how = OutputFiles::Creation::Overwrite;
    }
    file = files_.Create(name, how, error);
    // Another scan took the name between the test and the creation: its file
    // is left alone and this one takes the next number.
    if (file != OutputFiles::NoFile || error != std::errc::file_exists || nameOffset_ > MaxNameOffset) break;
    ++nameOffset_;
    name = nameFor();
  }
  path = targetFolder_ + name;
  if (file == OutputFiles::NoFile) {
    // Kept until the scan ends: the next file's success does not undo it.
    errorFlag_ = true;
    Log(WithReason(texts::CannotCreate + path + ".", error));
  } else {
    filesWritten_.push_back(path);
  }
  return file;
}

void RecoveryScan::FlushPending() {
  if (pendingSize_ > 0) {
    std::error_code error;
    const bool written = WritePending(openFile_, pendingData_, pendingSize_, error);
    pendingData_ = nullptr;
    pendingSize_ = 0;
    if (!written) {
      // Kept until the scan ends: a later write's success does not undo it.
      errorFlag_ = true;
      Log(WithReason(texts::CannotWrite + openPath_ + "!", error));
    }
  }
  // Last: the provisional file is the one the scan writes without the option.
  FlushProvisionalFile();
}

bool RecoveryScan::WritePending(OutputFiles::Handle file, const std::uint8_t* data, std::size_t size,
                                std::error_code& error) {
  const std::uint8_t* at = data;
  const std::uint8_t* const end = data + size;
  if (chunkReadAhead_) {
    // Long runs of zero sectors become holes the file system fills with zeros
    // on reading: nothing to copy, and no space taken on the target.
    const std::uint32_t bytesPerSector = state_.Geometry.BytesPerSector;
    const std::uint8_t* const chunk = buffer_.get();
    for (const SectorRun& run : chunkSurvey_.ZeroRuns) {
      const std::uint8_t* runStart = std::max(at, chunk + std::size_t{run.First} * bytesPerSector);
      const std::uint8_t* runEnd = std::min(end, chunk + (std::size_t{run.First} + run.Count) * bytesPerSector);
      if (runEnd <= runStart || static_cast<std::size_t>(runEnd - runStart) < kShortestHole) continue;
      if (!WriteBytes(file, at, static_cast<std::size_t>(runStart - at), error)) return false;
      const auto zeros = static_cast<std::size_t>(runEnd - runStart);
      if (!files_.AppendZeros(file, zeros) && !files_.Write(file, runStart, zeros, error)) return false;
      at = runEnd;
    }
  }
  return WriteBytes(file, at, static_cast<std::size_t>(end - at), error);
}

bool RecoveryScan::WriteBytes(OutputFiles::Handle file, const std::uint8_t* data, std::size_t size,
                              std::error_code& error) {
  if (size == 0) return true;
  std::size_t copied = 0;
  // A chunk the worker read sits in the other core's cache: copying its
  // sectors from the drive's cache costs this core less than writing them
  // from the buffer. A chunk read here is written from the buffer, where it
  // is still cache-warm, as are sectors a retry may have left zeroed.
  if (chunkReadAhead_ && copySource_ >= 0) {
    const std::uint64_t offset =
        chunkFirst_ * state_.Geometry.BytesPerSector + static_cast<std::uint64_t>(data - buffer_.get());
    copied = files_.CopyFrom(file, copySource_, offset, size, data);
  }
  // Whatever the system did not copy is written from the buffer, which also
  // reports a failing target.
  return copied == size || files_.Write(file, data + copied, size - copied, error);
}

void RecoveryScan::CloseOpenFile(FileEnding why) {
  // Only the scan's end closes a file whose provisional start is unsettled:
  // the start was a file of its own, which then closes in its stead.
  if (fileEnds_.ProvisionalPending()) {
    fileEnds_.SettleApart();
    SettleProvisionalFile(FileEndFollower::Settled::Apart);
  }
  FlushPending();
  if (CloseLater(why)) return;
  FileEnding ending = why;
  CutClosingFile(ending);
  if (recorder_) recorder_->FileEnds(openFile_, ending);
  RestoreOriginalTimes(openFile_);
  files_.Close(openFile_);
  openFile_ = OutputFiles::NoFile;
}

ScanOutcome RecoveryScan::EndScan() {
  ScanOutcome outcome = ScanOutcome::Finished;
  // The loop ran to the last sector unless something stopped it.
  const FileEnding unfinished =
      errorFlag_ || state_.CancelRequested ? FileEnding::ScanStopped : FileEnding::DriveEnd;
  try {
    if (openFile_ != OutputFiles::NoFile) CloseOpenFile(unfinished);
  } catch (...) {
    // Logging the write error failed; the file is closed below all the same.
  }
  for (OutputFiles::Handle* file : {&openFile_, &provisional_.File}) {
    if (*file == OutputFiles::NoFile) continue;
    if (recorder_) recorder_->FileEnds(*file, unfinished);
    files_.Close(*file);
    *file = OutputFiles::NoFile;
  }
  FinishClosingFiles(true);
  if (errorFlag_) {
    outcome = ScanOutcome::FatalError;
  } else if (state_.CancelRequested) {
    outcome = ScanOutcome::Cancelled;
  }
  WriteReport(outcome);
  try {
    Log(outcome == ScanOutcome::FatalError  ? texts::FatalError
        : outcome == ScanOutcome::Cancelled ? texts::Cancelled
                                            : texts::Finished);
    observer_.ShowIdle();
    observer_.ShowPercent(0);
    observer_.ShowCurrentSector(0);
  } catch (...) {
    // The front end failed to show the end; the state below must still be right.
  }
  buffer_.reset();
  chunkBytes_ = 0;
  state_.Busy = false;
  state_.ScanDone = true;
  return outcome;
}

void RecoveryScan::WriteReport(ScanOutcome outcome) {
  if (!recorder_ || filesWritten_.empty()) return;
  try {
    const WrittenReports written = WriteReports(files_, targetFolder_, recorder_->Finish(outcome));
    reportXml_ = written.XmlPath;
    reportCsv_ = written.CsvPath;
    if (!written.Problem.empty()) Log(texts::ReportNotWritten + written.Problem + ".");
  } catch (...) {
    // Out of memory for the report: the recovered files stand, without one.
  }
}

void RecoveryScan::Log(const std::string& line) { observer_.LogLine(line); }

}  // namespace recovery
