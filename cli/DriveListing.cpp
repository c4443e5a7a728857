#include "cli/DriveListing.h"

#include <cstdio>

#include "drives/DriveRowTexts.h"
#include "platform/linux/LinuxKernel.h"

namespace cli {

std::string DriveListing(platform::LinuxKernel& kernel) {
  std::string listing = "Drive                Type       Total Space  S/N       Status    Source\n";
  for (const platform::LinuxDrive& drive : kernel.Drives()) {
    TViewDriveParams params;
    GetViewDriveParams(drive.letter, params);
    const TDriveRowTexts texts = DriveRowTexts(params, ",");
    char row[512];
    std::snprintf(row, sizeof row, "%-20s %-10s %12s  %s  %-8s  %s\n", texts.Caption.c_str(), texts.TypeName.c_str(),
                  texts.TotalSpace.c_str(), texts.SerialNumber.c_str(), texts.Status.c_str(), drive.source.c_str());
    listing += row;
  }
  return listing;
}

}  // namespace cli
