// The scan's use of file ends (the request's TrimFiles): with the option
// off, or for a format without an end rule, every sector is wholly the open
// file's and nothing here changes what the scan does.

#include "recovery/FileDetection.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanTexts.h"

namespace recovery {

FileEndFinder::DriveRead RecoveryScan::DriveReader() const {
  // Only where the read-ahead reads the source from several threads too: a
  // finder's thread then reads its file's sectors again from the drive's
  // cache instead of the scan's thread copying them out of its buffer.
  if (!request_.ReadAhead || !source_ || !source_->ReadsMayRunTogether()) return {};
  const std::uint32_t bytesPerSector = state_.Geometry.BytesPerSector;
  return [source = source_, bytesPerSector](std::uint64_t offset, std::size_t size, std::uint8_t* into) {
    if (bytesPerSector == 0 || offset % bytesPerSector != 0 || size % bytesPerSector != 0) return false;
    std::uint64_t first = offset / bytesPerSector;
    std::uint64_t left = size / bytesPerSector;
    while (left > 0) {
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 1u << 20));
      if (!source->Read(first, count, into)) return false;
      into += std::size_t{count} * bytesPerSector;
      first += count;
      left -= count;
    }
    return true;
  };
}

FileEndFollower::Share RecoveryScan::ShareOfOpenFile(const std::uint8_t* data, bool start) {
  const std::size_t size = state_.Geometry.BytesPerSector;
  if (!fileEnds_.Following() || openFile_ == OutputFiles::NoFile) return {size};
  return fileEnds_.Feed({data, size}, start);
}

FileEndFollower::Share RecoveryScan::ShareOfNewFile(std::uint64_t sector, const std::uint8_t* data) {
  const std::size_t size = state_.Geometry.BytesPerSector;
  // A declined or failed file has nothing to follow.
  if (openFile_ == OutputFiles::NoFile) return {size};
  return fileEnds_.Begin(detectedEnd_, {data, size}, sector * size);
}

namespace {

// Why a closing file ends as the report says it: its finder's word, where
// the finder ended it or cut it back, `why` otherwise.
FileEnding EndingAfterCut(FileEnding why, EndKind ended, bool cut) {
  if (ended == EndKind::Broken) return FileEnding::StructureBroke;
  if (ended == EndKind::Ended || cut) return FileEnding::FormatEnd;
  return why;
}

}  // namespace

void RecoveryScan::CutClosingFile(FileEnding& ending) {
  const EndKind ended = fileEnds_.OpenEnd();
  std::optional<std::uint64_t> size = fileEnds_.CutAtClose();
  const FileEnding why = ending;
  ending = EndingAfterCut(why, ended, size.has_value());
  if (ListedSizeApplies()) size = CutByListedSize(size, ended != EndKind::Unknown, why, ending);
  // A failed cut leaves the file longer, never shorter: nothing to report.
  if (size) (void)files_.Truncate(openFile_, *size);
}

bool RecoveryScan::CloseLater(FileEnding why) {
  if (openOriginal_ != nullptr) return false;  // its times, and maybe its listed size, wait for the end
  // Where the set allows it, the thread that works the end out cuts the file
  // there too: the scan's thread is spared a system call for most such files.
  FileEndFinder::Cut cut;
  if (files_.TruncatesOnAnyThread()) {
    cut = [&files = files_, file = openFile_](std::uint64_t end) { (void)files.Truncate(file, end); };
  }
  std::optional<FileEndFollower::LaterEnd> end = fileEnds_.CloseLater(cut);
  if (!end) return false;
  closing_.push_back({openFile_, why, std::move(*end)});
  openFile_ = OutputFiles::NoFile;
  FinishClosingFiles(false);
  return true;
}

void RecoveryScan::FinishClosingFiles(bool all) {
  while (!closing_.empty() && (all || closing_.size() > mostClosing_ || closing_.front().End.Ready())) {
    ClosingFile& file = closing_.front();
    const std::optional<std::uint64_t> size = file.End.Cut();
    if (size && !file.End.CutThere()) (void)files_.Truncate(file.File, *size);
    if (recorder_) recorder_->FileEnds(file.File, EndingAfterCut(file.Why, file.End.EndedAs(), size.has_value()));
    files_.Close(file.File);
    closing_.pop_front();
  }
}

void RecoveryScan::BeginProvisionalFile(std::uint64_t sector, const std::uint8_t* data) {
  provisional_.Extension = detectedExtension_;
  provisional_.File = CreateNextFile(provisional_.Name, provisional_.Path);
  provisional_.Created = provisional_.File != OutputFiles::NoFile;
  if (recorder_ && provisional_.Created) {
    recorder_->FileBegun(provisional_.File, provisional_.Name, detectedTitle_, sector);
  }
  if (!provisional_.Created) {
    // Declined or not created: no file to write beside the open one, so the
    // start is settled as a file of its own at once, as without the option.
    fileEnds_.SettleApart();
    SettleProvisionalFile(FileEndFollower::Settled::Apart);
    return;
  }
  const std::size_t size = state_.Geometry.BytesPerSector;
  const FileEndFollower::Share own = fileEnds_.BeginProvisional(detectedEnd_, {data, size}, sector * size);
  AddToProvisionalFile(data, own.Kept, own.Ends);
}

void RecoveryScan::AddToProvisionalFile(const std::uint8_t* data, std::size_t kept, bool ends) {
  if (provisional_.File == OutputFiles::NoFile) return;
  if (provisional_.PendingSize == 0) provisional_.PendingData = data;
  provisional_.PendingSize += kept;
  if (!ends) return;
  // Its format ended it: closed now, while the open file is still followed.
  FlushProvisionalFile();
  if (const auto size = fileEnds_.ProvisionalCut()) (void)files_.Truncate(provisional_.File, *size);
  if (recorder_) {
    recorder_->FileEnds(provisional_.File, fileEnds_.ProvisionalEnd() == EndKind::Broken ? FileEnding::StructureBroke
                                                                                         : FileEnding::FormatEnd);
  }
  files_.Close(provisional_.File);
  provisional_.File = OutputFiles::NoFile;
}

void RecoveryScan::FlushProvisionalFile() {
  if (provisional_.PendingSize == 0) return;
  std::error_code error;
  const bool written =
      WritePending(provisional_.File, provisional_.PendingData, provisional_.PendingSize, error);
  provisional_.PendingData = nullptr;
  provisional_.PendingSize = 0;
  if (written) return;
  // Kept until the scan ends, as for the open file.
  errorFlag_ = true;
  Log(WithReason(texts::CannotWrite + provisional_.Path + "!", error));
}

void RecoveryScan::SettleProvisionalFile(FileEndFollower::Settled settled) {
  if (settled == FileEndFollower::Settled::No) return;
  ProvisionalFile file = std::move(provisional_);
  provisional_ = {};
  if (settled == FileEndFollower::Settled::Inside) {
    // Part of the open file after all: never a file of its own, and its
    // number stays taken so later files keep theirs.
    if (file.File != OutputFiles::NoFile) files_.Close(file.File);
    if (file.Created) (void)files_.Remove(file.Path);
    --state_.FilesFound;
    ++numbersInside_;
    return;
  }
  // A file of its own: the open file is cut back to where it begins and
  // closed, and it goes on as the open file with the bytes it has so far.
  FlushPending();
  if (openFile_ != OutputFiles::NoFile) {
    (void)files_.Truncate(openFile_, fileEnds_.ApartCut());
    if (recorder_) recorder_->FileEnds(openFile_, FileEnding::NextStart);
    RestoreOriginalTimes(openFile_);
    files_.Close(openFile_);
  }
  openOriginal_ = nullptr;  // the provisional file is numbered: no name goes on with it
  openFile_ = file.File;
  openPath_ = file.Path;
  openExtension_ = file.Extension;
  pendingData_ = file.PendingData;
  pendingSize_ = file.PendingSize;
  Log(texts::RecoveringFile + file.Name + "...");
}

}  // namespace recovery
