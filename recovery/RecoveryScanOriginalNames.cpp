// The scan's part in naming recovered files after the deleted files they were.

#include <algorithm>
#include <cerrno>

#include "platform/NativePath.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanTexts.h"

namespace recovery {
namespace {

// Another try is made under a name of ASCII only when the target said no to
// the name itself.
bool NameRefused(const std::error_code& error) {
  return error == std::errc::invalid_argument || error == std::errc::filename_too_long ||
         error == std::errc::illegal_byte_sequence;
}

// "IMG_0001 (2).JPG": the number before the extension.
std::string Numbered(const std::string& name, int number) {
  const std::size_t dot = name.rfind('.');
  // A leading dot does not count as an extension: ".config" becomes ".config (1)", while
  // "a.tar.gz" becomes "a.tar (1).gz".
  const std::size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, at) + " (" + std::to_string(number) + ")" + name.substr(at);
}

// Further numbers tried for a name that is taken before the user is asked.
constexpr int kMostNumbers = 1000;

}  // namespace

void RecoveryScan::ListOriginalNames() {
  if (entriesForTesting_) {
    const std::uint64_t bytes = state_.Geometry.TotalSectors * state_.Geometry.BytesPerSector;
    originalNames_ = OriginalNames::FromListing(
        *entriesForTesting_, state_.Geometry.BytesPerSector,
        [bytes](std::uint64_t byte) { return byte < bytes ? std::optional(byte) : std::nullopt; });
  } else {
    // A Stop lands here too: the listing may read the whole free space.
    const platform::KeepGoing keepGoing = [this] {
      observer_.PumpEvents();
      return !state_.CancelRequested;
    };
    originalNames_ =
        CollectOriginalNames(request_.DriveLetter, state_.Geometry.BytesPerSector, request_.SourceRuns, keepGoing);
  }
  if (state_.CancelRequested) return;  // the scan ends before its first chunk
  Log(OriginalNamesLogLine(originalNames_));
  if (originalNames_) {
    if (const std::string leftOut = LeftOutLogLine(*originalNames_); !leftOut.empty()) Log(leftOut);
  }
}

std::optional<OutputFiles::Handle> RecoveryScan::CreateNamedFile(const OriginalName& listed, std::string& name,
                                                                 std::string& path) {
  OriginalName original = listed;
  std::error_code error;
  OutputFiles::Handle file = OutputFiles::NoFile;
  for (bool portable = false;; portable = true) {
    std::string folder;
    for (const std::string& part : original.folders) folder += part + platform::kNativePathSeparator;
    name = original.path;
    error = MakeFolders(folder);
    if (!error) file = CreateUnderFreeName(original, folder, name, error);
    // A folder made earlier in this scan and gone or changed since: made
    // again, or refused with the reason its making gives.
    if (file == OutputFiles::NoFile && error && error != std::errc::file_exists && foldersMade_.erase(folder) > 0) {
      error = MakeFolders(folder);
      if (!error) file = CreateUnderFreeName(original, folder, name, error);
    }
    if (file == OutputFiles::NoFile && error == std::errc::file_exists) {
      name = original.path;
      std::string question = texts::OverwriteQuestion;
      question.replace(question.find("%s"), 2, targetFolder_ + name);
      if (!observer_.ConfirmOverwrite(question)) {
        ++state_.FilesFound;
        path = targetFolder_ + name;
        return OutputFiles::NoFile;
      }
      file = files_.Create(name, OutputFiles::Creation::Overwrite, error);
    }
    if (file != OutputFiles::NoFile || portable || !NameRefused(error)) break;
    original = PortableName(listed);
  }
  if (file == OutputFiles::NoFile) {
    // Recovered all the same, under a number.
    Log(WithReason("Cannot use the name " + targetFolder_ + original.path + "; the file is numbered.", error));
    return std::nullopt;
  }
  ++state_.FilesFound;
  if (original.listedAs) Log(RenamedLogLine(original));
  path = targetFolder_ + name;
  filesWritten_.push_back(path);
  return file;
}

OutputFiles::Handle RecoveryScan::CreateUnderFreeName(const OriginalName& original, const std::string& folder,
                                                      std::string& name, std::error_code& error) {
  // Created new, never over a file: a name taken (earlier in this scan, or by
  // another scan this moment) gives file_exists, and the next number is tried.
  name = original.path;
  OutputFiles::Handle file = files_.Create(name, OutputFiles::Creation::New, error);
  for (int number = 1; file == OutputFiles::NoFile && error == std::errc::file_exists && number <= kMostNumbers;
       ++number) {
    name = folder + Numbered(original.name, number);
    file = files_.Create(name, OutputFiles::Creation::New, error);
  }
  return file;
}

std::error_code RecoveryScan::MakeFolders(const std::string& folder) {
  if (folder.empty() || foldersMade_.contains(folder)) return {};
  const std::error_code error = files_.CreateFolders(folder);
  if (!error) foldersMade_.insert(folder);
  return error;
}

void RecoveryScan::RestoreOriginalTimes(OutputFiles::Handle file) {
  if (openOriginal_ == nullptr) return;
  const OriginalName& original = *openOriginal_;
  openOriginal_ = nullptr;
  // No file of ours under the name (the user kept the one there): its times stay.
  if (file != OutputFiles::NoFile) SetOriginalTimes(file, openName_, original);
}

void RecoveryScan::SetOriginalTimes(OutputFiles::Handle file, const std::string& name, const OriginalName& original) {
  if (original.modified == 0) return;
  const std::int64_t accessed = original.accessed != 0 ? original.accessed : original.modified;
  // Through the open file where the set can: no name looked up again.
  if (files_.SetOpenTimes(file, original.modified, accessed) || files_.SetTimes(name, original.modified, accessed)) {
    return;
  }
  Log("Cannot set the times of " + targetFolder_ + name + ".");
}

bool RecoveryScan::WriteThroughRuns(std::uint64_t sector, const OriginalName& original, const std::string& title) {
  std::string name;
  std::string path;
  const std::optional<OutputFiles::Handle> file = CreateNamedFile(original, name, path);
  if (!file) return false;
  if (*file != OutputFiles::NoFile) {
    if (recorder_) recorder_->FileBegun(*file, name, title, sector);
    std::error_code error;
    const bool written = CopyRuns(*file, original, error);
    if (recorder_) {
      recorder_->FileRuns(*file, original.runs);
      recorder_->FileEnds(*file, FileEnding::ListedSize);
    }
    if (written) SetOriginalTimes(*file, name, original);
    files_.Close(*file);
    if (!written) {
      errorFlag_ = true;  // kept, as for every failed write
      Log(WithReason(texts::CannotWrite + path + "!", error));
    }
  }
  Log(texts::RecoveringFile + name + "...");
  observer_.ShowFilesFound(state_.FilesFound);
  return true;
}

bool RecoveryScan::CopyRuns(OutputFiles::Handle file, const OriginalName& original, std::error_code& error) {
  const std::uint32_t bytesPerSector = state_.Geometry.BytesPerSector;
  constexpr std::uint32_t kSectorsAtOnce = 2048;
  runBuffer_.resize(std::size_t{kSectorsAtOnce} * bytesPerSector);
  for (const platform::ByteRun& run : original.runs) {
    // Runs are in bytes but reads are in whole sectors. With 512-byte sectors, a run at offset
    // 1000 of length 2000 starts at sector 1 with skip 488, reads (488 + 2000 + 511) / 512 = 5
    // sectors and takes 2000 of their 2560 bytes.
    std::uint64_t sector = run.offset / bytesPerSector;
    std::size_t skip = run.offset % bytesPerSector;
    for (std::uint64_t left = run.length; left > 0;) {
      const auto count = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kSectorsAtOnce, (skip + left + bytesPerSector - 1) / bytesPerSector));
      // One failed read blanks the whole piece, up to 2048 sectors, and counts as one error.
      // Writing the zeros keeps all later bytes at their right place in the file.
      if (!source_->Read(sector, count, runBuffer_.data())) {
        // Written as zeros where it cannot be read, counted as the scan counts them.
        std::fill(runBuffer_.begin(), runBuffer_.end(), 0);
        observer_.ShowReadErrors(++readErrors_);
      }
      const std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(left, std::uint64_t{count} * bytesPerSector - skip));
      if (!files_.Write(file, runBuffer_.data() + skip, take, error)) return false;
      left -= take;
      sector += count;
      // Only a run's first piece can start inside a sector; a piece that leaves more to come ends
      // on a sector boundary.
      skip = 0;
    }
  }
  return true;
}

void RecoveryScan::RecoverMappedFiles() {
  // Needs originalNames_ to be set.
  for (const auto& [sector, original] : originalNames_->Mapped()) {
    if (state_.CancelRequested || errorFlag_) return;
    // A file already begun at this sector is the entry's own, and recovering it again would make a
    // duplicate.
    if (listedStartsBegun_.contains(sector) || sector < startSector_) continue;
    observer_.PumpEvents();
    if (WriteThroughRuns(sector, *original, "")) continue;
    // Its name cannot be had: numbered, with the extension it was listed with.
    const std::size_t dot = original->name.rfind('.');
    // CreateNextFile takes no prefix or extension as parameters, so they are handed over in the
    // detected fields.
    detectedPrefix_ = "file";
    detectedExtension_ = dot == std::string::npos || dot == 0 ? "bin" : original->name.substr(dot + 1);
    std::string name;
    std::string path;
    const OutputFiles::Handle file = CreateNextFile(name, path);
    if (file != OutputFiles::NoFile) {
      if (recorder_) recorder_->FileBegun(file, name, "", sector);
      std::error_code error;
      if (!CopyRuns(file, *original, error)) {
        errorFlag_ = true;
        Log(WithReason(texts::CannotWrite + path + "!", error));
      }
      if (recorder_) {
        recorder_->FileRuns(file, original->runs);
        recorder_->FileEnds(file, FileEnding::ListedSize);
      }
      files_.Close(file);
    }
    Log(texts::RecoveringFile + name + "...");
    observer_.ShowFilesFound(state_.FilesFound);
  }
}

bool RecoveryScan::ListedSizeApplies() const {
  return request_.TrimFiles && openOriginal_ != nullptr && openOriginal_->size > 0;
}

bool RecoveryScan::TakeOnToListedSize(std::uint32_t kept) {
  // openTaken_ must already include the kept bytes, since only the rest of the sector is added
  // below: with 512-byte sectors, 100 kept and 5220 taken, 412 more make 5632.
  if (!ListedSizeApplies() || openTaken_ >= openOriginal_->size) return false;
  // The end may lie in bytes written already; following stops here.
  formatEndPassed_ = fileEnds_.CutAtClose().value_or(openTaken_);
  const std::uint32_t rest = state_.Geometry.BytesPerSector - kept;
  pendingSize_ += rest;
  openTaken_ += rest;
  return true;
}

// With the format's end at 5000, 8000 listed and 8192 taken, the file is cut to 8000 and ends as
// ListedSize. With 9000 listed, all 8192 bytes stay and `why` is the reason.
std::optional<std::uint64_t> RecoveryScan::CutByListedSize(std::optional<std::uint64_t> formatCut, bool formatEnded,
                                                           FileEnding why, FileEnding& ending) {
  const std::uint64_t listed = openOriginal_->size;
  std::optional<std::uint64_t> formatEnd = formatEndPassed_ ? formatEndPassed_ : formatCut;
  // The format ended the file but asked for no cut, so its end is exactly what was taken.
  if (!formatEnd && formatEnded) formatEnd = openTaken_;
  formatEndPassed_.reset();
  // The longer of the two (the listing alone where the format says
  // nothing), never more than was written.
  const std::uint64_t length = std::min(formatEnd ? std::max(*formatEnd, listed) : listed, openTaken_);
  // An empty formatEnd is unequal to any length, so this also covers a format that says nothing.
  // When the format's end is the longer, `ending` stays as the caller set it.
  if (length != formatEnd) ending = length == listed ? FileEnding::ListedSize : why;
  const bool disagree = formatEnd && *formatEnd != listed;
  if (recorder_) recorder_->SizeListed(openFile_, listed, disagree ? formatEnd : std::nullopt);
  if (disagree) {
    Log(texts::ListedSize + targetFolder_ + openName_ + texts::ListedSizeAs + std::to_string(listed) +
        texts::ListedSizeFormatEnd + std::to_string(*formatEnd) + texts::ListedSizeKept + std::to_string(length) +
        " bytes.");
  }
  return length < openTaken_ ? std::optional(length) : std::nullopt;
}

}  // namespace recovery
