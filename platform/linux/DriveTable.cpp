/*
 * Builds the drive letter table from three sources: the drives.conf text, the mappings passed in
 * and the block devices in sysfs. Each mapping is parsed or taken as given, checked against the
 * real file or device by DriveForSource, and entered under its letter. AddBlockDevices must run
 * after that, because it hands out free letters and passes over devices whose kernel name is
 * already in the table. A mapping that fails is logged and leaves its letter free.
 */
#include "platform/linux/DriveTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/PrintableText.h"
#include "platform/linux/SysfsBlock.h"
#include "platform/linux/VolumeProbe.h"

namespace platform {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "E: /home/me/card.img" or "F: /dev/sdc1 2048"; the path may hold spaces.
std::optional<DriveMapping> ParseLine(const std::string& line, std::string* error) {
  // Expects trimmed text. "E:" alone passes here and fails later for its empty path, while "E:/x"
  // is refused because a blank must follow the colon.
  if (line.size() < 2 || !std::isalpha(static_cast<unsigned char>(line[0])) || line[1] != ':' ||
      (line.size() > 2 && line[2] != ' ' && line[2] != '\t')) {
    *error = "expected a drive letter and a colon, then a path (\"E: /home/me/card.img [512]\")";
    return std::nullopt;
  }
  DriveMapping mapping{static_cast<char>(std::toupper(static_cast<unsigned char>(line[0]))), Trim(line.substr(2)), 0,
                       ""};
  const auto lastSpace = mapping.source.find_last_of(" \t");
  // A last word of digits counts as the sector size, so an image path that ends in a blank and
  // digits needs a size after it. "F: 2048" has no inner blank, so 2048 stays the path.
  if (lastSpace != std::string::npos && AllDigits(mapping.source.substr(lastSpace + 1))) {
    const std::string size = mapping.source.substr(lastSpace + 1);
    // More than six digits become 0, which the check below refuses, so stoul can't overflow.
    mapping.sectorSize = size.size() > 6 ? 0 : static_cast<std::uint32_t>(std::stoul(size));
    mapping.source = Trim(mapping.source.substr(0, lastSpace));
    if (!IsValidSectorSize(mapping.sectorSize)) {
      *error = "sector size " + EscapedForDisplay(size, 20) + " is not a power of two from 512 to 65536";
      return std::nullopt;
    }
  }
  if (mapping.source.empty()) {
    *error = "no device or image path after the letter";
    return std::nullopt;
  }
  return mapping;
}

UINT DriveTypeOf(const sysfs::BlockDevice& device) {
  // The name is tested before the removable flag, or a CD drive marked removable would be given
  // the wrong type.
  if (device.name.rfind("sr", 0) == 0) return DRIVE_CDROM;
  if (device.name.rfind("fd", 0) == 0 || device.removable) return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

LinuxDrive DriveForDevice(const sysfs::BlockDevice& device, char letter, const std::string& devRoot) {
  return LinuxDrive{letter, devRoot + "/" + device.name, false, device.name, DriveTypeOf(device), 0,
                    device.sectors512 > 0};
}

// Returns 0 when the letters from `from` to Z are all taken; the callers test for that.
char FirstFreeLetter(const std::map<char, LinuxDrive>& taken, char from) {
  for (char letter = from; letter <= 'Z'; ++letter) {
    if (!taken.count(letter)) return letter;
  }
  return 0;
}

// Floppies on A: and B:, then each whole disk followed by its partitions.
void AddBlockDevices(const DriveTableRoots& roots, std::map<char, LinuxDrive>& table) {
  std::vector<sysfs::BlockDevice> devices = sysfs::ListBlockDevices(roots.sysfsRoot);
  // The sort order decides the letters, as they are handed out in sequence below.
  std::sort(devices.begin(), devices.end(),
            [](const sysfs::BlockDevice& a, const sysfs::BlockDevice& b) { return sysfs::NaturalLess(a.name, b.name); });
  // Compares kernel names, so a device mapped through another path, such as a link, is still
  // recognised.
  const auto alreadyMapped = [&table](const std::string& name) {
    return std::any_of(table.begin(), table.end(), [&name](const auto& entry) { return entry.second.sysName == name; });
  };
  // The pointers refer into `devices`, which must not change from here on.
  std::vector<const sysfs::BlockDevice*> ordered;
  for (const sysfs::BlockDevice& device : devices) {
    // Partitions are reached only through their disk, so a disk that is already mapped is left out
    // together with its partitions.
    if (device.isPartition || alreadyMapped(device.name)) continue;
    if (device.name.rfind("fd", 0) == 0) {
      // A floppy that finds both A and B taken falls through and is lettered from C on, like a
      // disk.
      if (const char letter = FirstFreeLetter(table, 'A'); letter && letter <= 'B') {
        table[letter] = DriveForDevice(device, letter, roots.devRoot);
        continue;
      }
    }
    ordered.push_back(&device);
    for (const sysfs::BlockDevice& partition : devices) {
      if (partition.isPartition && partition.parent == device.name && !alreadyMapped(partition.name)) {
        ordered.push_back(&partition);
      }
    }
  }
  for (const sysfs::BlockDevice* device : ordered) {
    // The search starts at C even when A and B are free. Each entry goes into the table at once,
    // so the next search sees it.
    const char letter = FirstFreeLetter(table, 'C');
    // Devices left over after Z get no letter and no log line.
    if (!letter) break;
    table[letter] = DriveForDevice(*device, letter, roots.devRoot);
  }
}

}  // namespace

bool IsValidSectorSize(std::uint32_t sectorSize) {
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 3072 & 3071 is
  // 2048. Zero would pass that test, so the lower limit must stay.
  return sectorSize >= 512 && sectorSize <= 65536 && (sectorSize & (sectorSize - 1)) == 0;
}

std::vector<DriveMapping> ReadDrivesConf(const std::string& path, std::ostream& log) {
  std::vector<DriveMapping> mappings;
  std::string contents;
  bool missing = false;
  std::string reason;
  if (!ReadWholeFile(path, contents, &missing, &reason)) {
    // A missing file is normal and gives an empty list silently; other read failures are logged.
    if (!missing) log << "drives.conf is not read: " << EscapedForDisplay(reason, 1000) << "\n";
    return mappings;
  }
  std::istringstream in(contents);
  std::string line;
  // Blank and comment lines are counted too, so the number in a message matches the line in the
  // file.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    std::string error;
    std::optional<DriveMapping> mapping = ParseLine(text, &error);
    const std::string origin = "drives.conf line " + std::to_string(number);
    if (!mapping) {
      log << origin << " skipped: " << error << ": " << QuotedForDisplay(text) << "\n";
      continue;
    }
    mapping->origin = origin;
    mappings.push_back(*mapping);
  }
  return mappings;
}

std::optional<LinuxDrive> DriveForSource(const DriveMapping& mapping, const DriveTableRoots& roots,
                                         std::string* error) {
  struct stat info {};
  // stat follows links, so a link to a device is judged by its target.
  if (::stat(mapping.source.c_str(), &info) != 0) {
    *error = EscapedForDisplay(mapping.source) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Checked again because a mapping made for this run has not been through ParseLine.
  if (mapping.sectorSize != 0 && !IsValidSectorSize(mapping.sectorSize)) {
    *error = "sector size " + std::to_string(mapping.sectorSize) + " is not a power of two from 512 to 65536";
    return std::nullopt;
  }
  if (S_ISREG(info.st_mode)) {
    return LinuxDrive{mapping.letter, mapping.source, true, "", DRIVE_FIXED, mapping.sectorSize, true};
  }
  if (!S_ISBLK(info.st_mode)) {
    *error = EscapedForDisplay(mapping.source) + ": not a disk image file or a block device";
    return std::nullopt;
  }
  // These values stand when the device has no sysfs entry: a fixed drive with its medium present.
  LinuxDrive drive{mapping.letter, mapping.source, false, "", DRIVE_FIXED, mapping.sectorSize, true};
  // The device's kind and medium come from its sysfs entry, when it has one.
  if (const auto name = probe::BlockDeviceName(major(info.st_rdev), minor(info.st_rdev), roots.sysfsRoot)) {
    for (const sysfs::BlockDevice& device : sysfs::ListBlockDevices(roots.sysfsRoot)) {
      if (device.name != *name) continue;
      drive = DriveForDevice(device, mapping.letter, roots.devRoot);
      // DriveForDevice fills in its own path and a sector size of 0, so the values of the mapping
      // are put back.
      drive.source = mapping.source;
      drive.sectorSize = mapping.sectorSize;
    }
    // Set even if the listing had no such device, since AddBlockDevices uses this name to avoid a
    // second letter.
    drive.sysName = *name;
  }
  return drive;
}

std::vector<LinuxDrive> BuildDriveTable(const DriveTableRoots& roots, const std::vector<DriveMapping>& mapped,
                                        std::ostream& log) {
  std::map<char, LinuxDrive> table;
  std::map<char, std::string> takenBy;
  std::vector<DriveMapping> mappings = ReadDrivesConf(roots.drivesConf, log);
  mappings.insert(mappings.end(), mapped.begin(), mapped.end());
  for (const DriveMapping& mapping : mappings) {
    // The first usable mapping of a letter wins, and drives.conf comes before `mapped` in the
    // list.
    if (auto it = takenBy.find(mapping.letter); it != takenBy.end()) {
      log << mapping.origin << " skipped: " << mapping.letter << ": is already used by " << it->second << "\n";
      continue;
    }
    std::string error;
    std::optional<LinuxDrive> drive = DriveForSource(mapping, roots, &error);
    if (!drive) {
      log << mapping.origin << " skipped: " << mapping.letter << ": " << error << "\n";
      continue;
    }
    // Recorded only after the check succeeded, so a later mapping can still use a letter whose
    // first mapping failed.
    takenBy[mapping.letter] = mapping.origin;
    table[mapping.letter] = *drive;
  }
  AddBlockDevices(roots, table);
  std::vector<LinuxDrive> drives;
  // The map iterates by key, which gives the letter order.
  for (const auto& [letter, drive] : table) drives.push_back(drive);
  return drives;
}

}  // namespace platform
