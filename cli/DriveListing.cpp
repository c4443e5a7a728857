#include "cli/DriveListing.h"

#include <cstdio>

#include "drives/DriveRowTexts.h"
#include "platform/linux/LinuxKernel.h"
#include "platform/udisks/ScanPermission.h"

namespace cli {
namespace {

// The status of a drive whose medium is there but which this user may not read.
constexpr char kNoAccess[] = "No access";
constexpr char kReady[] = "Ready";

}  // namespace

std::string DriveListing(platform::LinuxKernel& kernel) {
  std::string listing = "Drive                Type       Total Space  S/N       Status     Source\n";
  for (const platform::LinuxDrive& drive : kernel.Drives()) {
    TViewDriveParams params;
    GetViewDriveParams(drive.letter, params);
    TDriveRowTexts texts = DriveRowTexts(params, ",");
    std::string source = drive.source;
    if (params.MediaPresent && kernel.ReadProblem(drive.letter)) {
      // The disk service opens what this user may not, once they are allowed.
      if (platform::udisks::DiskServiceCanOpen(drive.letter)) {
        texts.Status = kReady;
        source += std::string(" (") + platform::udisks::texts::kWillAsk + ")";
      } else {
        texts.Status = kNoAccess;
      }
    }
    char row[512];
    std::snprintf(row, sizeof row, "%-20s %-10s %12s  %s  %-9s  %s\n", texts.Caption.c_str(), texts.TypeName.c_str(),
                  texts.TotalSpace.c_str(), texts.SerialNumber.c_str(), texts.Status.c_str(), source.c_str());
    listing += row;
  }
  return listing;
}

}  // namespace cli
