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
  originalNames_ =
      CollectOriginalNames(request_.DriveLetter, state_.Geometry.BytesPerSector, request_.SourceRuns);
  Log(OriginalNamesLogLine(originalNames_));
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

}  // namespace recovery
