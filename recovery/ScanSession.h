#pragma once
// One scan as both front ends run it: the source (the drive, or the view of
// its free space the request asks for), the recovered files, the scan, and
// the lines said before and after it. A front end brings its observer and
// its own words for how to scan the whole drive instead.

#include <string>

#include "platform/FreeSpaceMap.h"
#include "recovery/RecoveryScan.h"
#include "recovery/ScanObserver.h"
#include "recovery/ScanRequest.h"

namespace recovery {

// Runs the request's scan to its end. `keepGoing` is asked now and then while
// a free-space map is built (false stops the build and the run ends
// cancelled); `wholeDriveHint` is the last line of a run that read only the
// free space. A run that ends before the scan (nothing free, the build
// stopped) answers its outcome with an empty target folder.
[[nodiscard]] ScanResult RunScanSession(ScanRequest request, TScanState& state, ScanObserver& observer,
                                        const platform::KeepGoing& keepGoing, const std::string& wholeDriveHint);

}  // namespace recovery
