#pragma once
// Small readers over /sys/class/block (or a fake tree of the same shape).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::sysfs {

struct BlockDevice {
  std::string name;        // sdc, sdc1, sr0, ...
  bool isPartition = false;
  std::string parent;      // the whole disk of a partition
  bool removable = false;  // the whole disk's "removable" attribute
  std::uint64_t sectors512 = 0;  // "size", in 512-byte units
};

// The first line of an attribute file, without the newline.
std::optional<std::string> ReadAttribute(const std::string& path);

// Every entry of <sysfsRoot>/class/block, except ram, zram and loop devices
// with no backing file.
std::vector<BlockDevice> ListBlockDevices(const std::string& sysfsRoot);

// Orders names with runs of digits compared as numbers (sdc2 before sdc10).
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace platform::sysfs
