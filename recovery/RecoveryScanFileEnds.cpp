// The scan's use of file ends (setting RecoveryTrimFiles): with the option
// off, or for a format without an end rule, every sector is wholly the open
// file's and nothing here changes what the scan does.

#include "recovery/FileDetection.h"
#include "recovery/RecoveryScan.h"

namespace recovery {

FileEndFollower::Share RecoveryScan::ShareOfOpenFile(const std::uint8_t* data, bool start) {
  const std::size_t size = state_.Geometry.BytesPerSector;
  if (!fileEnds_.Following() || openFile_ == OutputFiles::NoFile) return {size, false, false};
  return fileEnds_.Feed({data, size}, start);
}

FileEndFollower::Share RecoveryScan::ShareOfNewFile(const std::uint8_t* data) {
  const std::size_t size = state_.Geometry.BytesPerSector;
  // A declined or failed file has nothing to follow.
  if (openFile_ == OutputFiles::NoFile) return {size, false, false};
  return fileEnds_.Begin(DetectedFileEnd(), {data, size});
}

void RecoveryScan::CutClosingFile() {
  // A failed cut leaves the file longer, never shorter: nothing to report.
  if (const auto size = fileEnds_.CutAtClose()) (void)files_.Truncate(openFile_, *size);
}

}  // namespace recovery
