#pragma once
// The drive letters of this process on Linux: the user's drive map
// (drives.conf), sources mapped for this run, then the block devices of
// /sys/class/block with their letter rules.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/Kernel.h"

namespace platform {

struct LinuxDrive {
  char letter;               // 'A'..'Z'
  std::string source;        // device node (/dev/sdc1) or image file path
  bool isImage;
  std::string sysName;       // kernel block device name (sdc1), empty for images
  UINT driveType;            // DRIVE_REMOVABLE / DRIVE_FIXED / DRIVE_CDROM
  std::uint32_t sectorSize;  // from drives.conf, else 0 = ask the device (512 for images)
  bool mediaPresent;         // false for a removable device of size 0
};

// One line of drives.conf, or one source mapped for this run.
struct DriveMapping {
  char letter;
  std::string source;
  std::uint32_t sectorSize;  // 0 = not given
  std::string origin;        // where it came from, for reason lines ("drives.conf:3")
};

struct DriveTableRoots {
  std::string sysfsRoot;     // "/sys"
  std::string devRoot;       // "/dev"
  std::string drivesConf;    // full path of drives.conf
};

// Lines of drives.conf that can be used; a garbled line gives one reason
// line on `log`, with the line quoted and cut (QuotedForDisplay), and is left out.
std::vector<DriveMapping> ReadDrivesConf(const std::string& path, std::ostream& log);

// Checks a mapping's source and turns it into a drive; nullopt with a reason
// a user can act on in *error.
std::optional<LinuxDrive> DriveForSource(const DriveMapping& mapping, const DriveTableRoots& roots,
                                         std::string* error);

// Accepted sector sizes: powers of two from 512 to 65536.
bool IsValidSectorSize(std::uint32_t sectorSize);

// The whole table in letter order: drives.conf first, then `mapped`, then
// the block devices on the letters left. Skipped entries log one reason line.
std::vector<LinuxDrive> BuildDriveTable(const DriveTableRoots& roots, const std::vector<DriveMapping>& mapped,
                                        std::ostream& log);

}  // namespace platform
