#include "cli/DriveListing.h"

#include <cstdio>

#include "drives/DriveRowTexts.h"
#include "platform/linux/LinuxKernel.h"

namespace cli {
namespace {

// The status of a drive whose medium is there but which this user may not read.
constexpr char kNoAccess[] = "No access";

}  // namespace

std::string DriveListing(platform::LinuxKernel& kernel) {
  std::string listing = "Drive                Type       Total Space  S/N       Status     Source\n";
  for (const platform::LinuxDrive& drive : kernel.Drives()) {
    TViewDriveParams params;
    GetViewDriveParams(drive.letter, params);
    TDriveRowTexts texts = DriveRowTexts(params, ",");
    if (params.MediaPresent && kernel.ReadProblem(drive.letter)) texts.Status = kNoAccess;
    char row[512];
    std::snprintf(row, sizeof row, "%-20s %-10s %12s  %s  %-9s  %s\n", texts.Caption.c_str(), texts.TypeName.c_str(),
                  texts.TotalSpace.c_str(), texts.SerialNumber.c_str(), texts.Status.c_str(), drive.source.c_str());
    listing += row;
  }
  return listing;
}

}  // namespace cli
