#include "cli/DriveListing.h"

#include <cstdio>

#include "cli/Listings.h"
#include "drives/FileUtils.h"
#include "platform/linux/LinuxKernel.h"

namespace cli {

std::string DriveListing(platform::LinuxKernel& kernel) {
  std::string listing = "Drive                Type       Total Space  S/N       Status    Source\n";
  for (const platform::LinuxDrive& drive : kernel.Drives()) {
    TViewDriveParams params;
    GetViewDriveParams(drive.letter, params);
    std::string caption(1, drive.letter);
    if (!params.VolumeLabel.empty()) caption += " (" + params.VolumeLabel + ")";
    char row[512];
    std::snprintf(row, sizeof row, "%-20s %-10s %12s  %08X  %-8s  %s\n", caption.c_str(), params.TypeName.c_str(),
                  GroupedSize(params.TotalSpace).c_str(), params.SerialNumber,
                  params.MediaPresent ? "Ready" : "No media", drive.source.c_str());
    listing += row;
  }
  return listing;
}

}  // namespace cli
