#pragma once
// Pieces shared by the probe files: parsed mountinfo lines and sysfs lookups.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/VolumeProbe.h"

namespace platform::probe {

struct MountInfoLine {
  MountEntry entry;
  std::string root;        // the folder of the file system mounted there ("/" for all of it)
  std::string fileSystem;  // "ext4", "btrfs", "overlay", ...
};
std::optional<MountInfoLine> ParseMountInfoLine(const std::string& line);
std::vector<MountInfoLine> ReadMountInfo(const std::string& mountinfoPath);

// The kernel name behind a mount source such as "/dev/sda1" or
// "/dev/mapper/vg-root", when sysfs knows it as a block device.
std::optional<std::string> SourceDeviceName(const std::string& source, const std::string& sysfsRoot);
// major:minor of a block device from sysfs ("8:1" in /sys/class/block/sda1/dev).
std::optional<std::pair<unsigned, unsigned>> DeviceNumberOf(const std::string& sysName,
                                                            const std::string& sysfsRoot);

}  // namespace platform::probe
