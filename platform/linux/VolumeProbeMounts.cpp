/*
 * Turns mountinfo text into MountInfoLine records and searches them for the mount of a block
 * device. ReadMountInfo feeds the file line by line to ParseMountInfoLine, and FindMountOfDevice
 * walks the result in file order. Lines that do not parse are dropped and an unreadable file gives
 * an empty list, so neither is reported as an error.
 */
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/VolumeProbe.h"
#include "platform/linux/VolumeProbeInternal.h"

namespace platform::probe {
namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The bound keeps all three digits inside the field. "\040" is 4 * 8 = 32, a space; a
    // backslash without three octal digits after it stays as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string octal = field.substr(i + 1, 3);
      if (octal.find_first_not_of("01234567") == std::string::npos) {
        text += static_cast<char>(std::stoi(octal, nullptr, 8));
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

// Compares whole items between commas, so "errors=remount-ro" does not count as "ro".
bool HasOption(const std::string& options, const std::string& wanted) {
  std::istringstream list(options);
  std::string option;
  while (std::getline(list, option, ',')) {
    if (option == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<MountInfoLine> ParseMountInfoLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  // Splitting comes before unescaping; the other way round a mount point with a space in it would
  // fall apart into two fields.
  for (std::string field; in >> field;) fields.push_back(field);
  // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  // The number of optional fields varies, hence the search for "-" from index 6. Passing this test
  // guarantees at least nine fields, which the fixed indexes below rely on; a line without "-"
  // ends here.
  if (separator + 2 >= fields.size()) return std::nullopt;
  MountInfoLine parsed;
  unsigned major = 0, minor = 0;
  char colon = 0;
  std::istringstream numbers(fields[2]);
  if (!(numbers >> major >> colon >> minor) || colon != ':') return std::nullopt;
  parsed.entry.major = major;
  parsed.entry.minor = minor;
  parsed.root = UnescapeMountField(fields[3]);
  parsed.entry.mountPoint = UnescapeMountField(fields[4]);
  parsed.fileSystem = fields[separator + 1];
  parsed.entry.source = UnescapeMountField(fields[separator + 2]);
  const std::string superOptions = separator + 3 < fields.size() ? fields[separator + 3] : "";
  // Either list can make the mount read-only: the options of this one mount, or those of the file
  // system as a whole.
  parsed.entry.readOnly = HasOption(fields[5], "ro") || HasOption(superOptions, "ro");
  return parsed;
}

std::vector<MountInfoLine> ReadMountInfo(const std::string& mountinfoPath) {
  std::vector<MountInfoLine> mounts;
  std::ifstream file(mountinfoPath);
  for (std::string line; std::getline(file, line);) {
    if (auto parsed = ParseMountInfoLine(line)) mounts.push_back(std::move(*parsed));
  }
  return mounts;
}

std::optional<MountEntry> FindMountOfDevice(unsigned major, unsigned minor,
                                            const std::string& mountinfoPath,
                                            const std::string& sysfsRoot) {
  std::optional<MountEntry> found;
  for (const MountInfoLine& mount : ReadMountInfo(mountinfoPath)) {
    bool matches = mount.entry.major == major && mount.entry.minor == minor;
    // btrfs and others report an anonymous device; their source names the real one.
    if (!matches && mount.entry.major == 0) {
      const auto name = SourceDeviceName(mount.entry.source, sysfsRoot);
      // The source is turned into a kernel name and back into a number to compare with; a failed
      // lookup is nullopt and never equals the pair.
      matches = name && DeviceNumberOf(*name, sysfsRoot) == std::pair{major, minor};
    }
    if (!matches) continue;
    // Bind mounts of a subfolder come second to the mount of the whole file system.
    if (mount.root == "/") return mount.entry;
    // Only the first partial mount is kept, and the scan goes on in case a later line mounts the
    // whole file system.
    if (!found) found = mount.entry;
  }
  return found;
}

}  // namespace platform::probe
