/*
 * Lists block devices from the class/block folder of sysfs and links each partition to its disk.
 * Devices and whole disks are gathered first, and partitions get their parent and removable flag
 * in a second pass. The list keeps directory order; NaturalLess is a separate comparison for names
 * with numbers in them.
 */
#include "platform/linux/SysfsBlock.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace platform::sysfs {
namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsSkipped(const fs::path& entry, const std::string& name) {
  if (StartsWith(name, "ram") || StartsWith(name, "zram")) return true;
  std::error_code ec;
  // A loop device with nothing attached has no backing file.
  return StartsWith(name, "loop") && !fs::exists(entry / "loop" / "backing_file", ec);
}

// A missing or unparsable attribute gives 0, the same as a real 0.
std::uint64_t ReadNumber(const fs::path& path) {
  const std::optional<std::string> text = ReadAttribute(path.string());
  if (!text) return 0;
  try {
    return std::stoull(*text);
  } catch (...) {
    return 0;
  }
}

// The disk a partition belongs to: the directory above it in the device
// tree, else the longest disk name it begins with.
std::string ParentOf(const fs::path& entry, const std::string& name, const std::map<std::string, bool>& disks) {
  std::error_code ec;
  // Entries here are links into the device tree: one resolving to .../block/sda/sda1 has "sda"
  // above it.
  const fs::path real = fs::canonical(entry, ec);
  if (!ec) {
    const std::string above = real.parent_path().filename().string();
    if (disks.count(above)) return above;
  }
  // The longest match matters: "sdaa1" begins with both "sda" and "sdaa", and belongs to "sdaa".
  // With no match the result is empty.
  std::string best;
  for (const auto& [disk, unused] : disks) {
    if (name.size() > disk.size() && StartsWith(name, disk.c_str()) && disk.size() > best.size()) best = disk;
  }
  return best;
}

}  // namespace

// Reads the first line only. An empty file gives nullopt, but a blank line gives an empty string.
std::optional<std::string> ReadAttribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::vector<BlockDevice> ListBlockDevices(const std::string& sysfsRoot) {
  const fs::path classBlock = fs::path(sysfsRoot) / "class" / "block";
  std::vector<BlockDevice> devices;
  std::map<std::string, bool> disks;  // whole disk -> removable
  std::error_code ec;
  // With ec passed, a folder that cannot be opened gives an empty list instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(classBlock, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsSkipped(entry.path(), name)) continue;
    BlockDevice device;
    device.name = name;
    device.isPartition = fs::exists(entry.path() / "partition", ec);
    device.sectors512 = ReadNumber(entry.path() / "size");
    if (!device.isPartition) {
      device.removable = ReadNumber(entry.path() / "removable") == 1;
      disks[name] = device.removable;
    }
    devices.push_back(device);
  }
  // Needs the complete disk map, since a partition may be listed before its disk.
  for (BlockDevice& device : devices) {
    if (!device.isPartition) continue;
    device.parent = ParentOf(classBlock / device.name, device.name, disks);
    if (auto it = disks.find(device.parent); it != disks.end()) device.removable = it->second;
  }
  return devices;
}

// Compares digit runs by value, so "sda2" comes before "sda10".
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
    if (digitA && digitB) {
      std::size_t endA = i, endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      std::string numA = a.substr(i, endA - i), numB = b.substr(j, endB - j);
      // For an all-zero run the search gives npos; min clamps it, leaving an empty string that
      // sorts below other numbers.
      numA.erase(0, std::min(numA.find_first_not_of('0'), numA.size()));
      numB.erase(0, std::min(numB.find_first_not_of('0'), numB.size()));
      // Without leading zeros the longer run is the larger number, so nothing is converted and no
      // length can overflow.
      if (numA.size() != numB.size()) return numA.size() < numB.size();
      if (numA != numB) return numA < numB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name has run out: "sda" (0 left) precedes "sda1" (1 left), while "sda01" and "sda1" tie.
  return a.size() - i < b.size() - j;
}

}  // namespace platform::sysfs
