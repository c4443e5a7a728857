#pragma once
// The sector reader (IORoutines) as a sector source: the drive behind a
// letter, read on either family with exactly the reader's calls.

#include <memory>

#include "drives/IORoutines.h"
#include "platform/SectorSource.h"

namespace drives {

// Asks the drive's geometry once, now, into `geometry`; the source reads with
// what `geometry` then holds (a drive that does not answer leaves it as it was).
[[nodiscard]] std::shared_ptr<platform::SectorSource> OpenDriveReaderSource(char letter, TDiskGeometry& geometry);

}  // namespace drives
