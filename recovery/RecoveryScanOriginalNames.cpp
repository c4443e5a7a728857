// The scan's part in naming recovered files after the deleted files they were.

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
    originalNames_ =
        CollectOriginalNames(request_.DriveLetter, state_.Geometry.BytesPerSector, request_.SourceRuns);
  }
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
    error = folder.empty() ? std::error_code() : files_.CreateFolders(folder);
    int number = 0;
    name = original.path;
    while (!error && files_.Exists(name) && number < kMostNumbers) name = folder + Numbered(original.name, ++number);
    OutputFiles::Creation how = OutputFiles::Creation::New;
    if (!error && number == kMostNumbers && files_.Exists(name)) {
      name = original.path;
      std::string question = texts::OverwriteQuestion;
      question.replace(question.find("%s"), 2, targetFolder_ + name);
      if (!observer_.ConfirmOverwrite(question)) {
        ++state_.FilesFound;
        path = targetFolder_ + name;
        return OutputFiles::NoFile;
      }
      how = OutputFiles::Creation::Overwrite;
    }
    if (!error) file = files_.Create(name, how, error);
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

void RecoveryScan::RestoreOriginalTimes() {
  if (openOriginal_ == nullptr) return;
  const OriginalName& original = *openOriginal_;
  openOriginal_ = nullptr;
  if (original.modified == 0) return;
  if (!files_.SetTimes(openName_, original.modified, original.accessed != 0 ? original.accessed : original.modified)) {
    Log("Cannot set the times of " + targetFolder_ + openName_ + ".");
  }
}

bool RecoveryScan::ListedSizeApplies() const {
  return request_.TrimFiles && openOriginal_ != nullptr && openOriginal_->size > 0;
}

bool RecoveryScan::TakeOnToListedSize(std::uint32_t kept) {
  if (!ListedSizeApplies() || openTaken_ >= openOriginal_->size) return false;
  // The end may lie in bytes written already; following stops here.
  formatEndPassed_ = fileEnds_.CutAtClose().value_or(openTaken_);
  const std::uint32_t rest = state_.Geometry.BytesPerSector - kept;
  pendingSize_ += rest;
  openTaken_ += rest;
  return true;
}

std::optional<std::uint64_t> RecoveryScan::CutByListedSize(std::optional<std::uint64_t> formatCut, bool formatEnded,
                                                           FileEnding why, FileEnding& ending) {
  const std::uint64_t listed = openOriginal_->size;
  std::optional<std::uint64_t> formatEnd = formatEndPassed_ ? formatEndPassed_ : formatCut;
  if (!formatEnd && formatEnded) formatEnd = openTaken_;
  formatEndPassed_.reset();
  // The longer of the two (the listing alone where the format says
  // nothing), never more than was written.
  const std::uint64_t length = std::min(formatEnd ? std::max(*formatEnd, listed) : listed, openTaken_);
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
