/*
 * Finds out which block device, and which whole disk, a path or device number belongs to by
 * following links and attribute files in sysfs. PathIsOnDevice is where the pieces meet: it stats
 * the nearest existing ancestor of the path, turns its st_dev into a kernel name, gathers the
 * devices stacked beneath that one and compares them with the device asked about. Nothing is
 * cached, so sysfs and mountinfo are read afresh on each call.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/linux/VolumeProbe.h"
#include "platform/linux/VolumeProbeInternal.h"

namespace fs = std::filesystem;

namespace platform::probe {
namespace {

fs::path ClassBlock(const std::string& sysfsRoot, const std::string& sysName) {
  return fs::path(sysfsRoot) / "class" / "block" / sysName;
}

// Keeps a name to a single path component before it is joined to class/block. A name with a
// leading slash would replace the whole path in operator/, and ".." would climb out of the folder.
bool IsPlainName(const std::string& sysName) {
  return !sysName.empty() && sysName != "." && sysName != ".." &&
         sysName.find('/') == std::string::npos;
}

// The nearest existing folder or file at or above `path`.
std::optional<struct stat> StatNearestExisting(const std::string& path) {
  std::error_code error;
  fs::path current = fs::absolute(path, error);
  if (error) return std::nullopt;
  // Folding "." and ".." first makes each parent_path step below a real step up.
  current = current.lexically_normal();
  while (true) {
    struct stat facts {};
    if (::stat(current.c_str(), &facts) == 0) return facts;
    // The root has no relative part and is its own parent, so without this test the climb would
    // never end.
    if (!current.has_relative_path()) return std::nullopt;
    current = current.parent_path();
  }
}

std::optional<std::string> FileSystemDeviceName(dev_t device, const std::string& sysfsRoot,
                                                const std::string& mountinfoPath) {
  const unsigned major = ::major(device);
  const unsigned minor = ::minor(device);
  // sysfs looks up a real major number directly; only major 0 needs the search through mountinfo.
  if (major != 0) return BlockDeviceName(major, minor, sysfsRoot);
  // Anonymous device numbers (btrfs, overlay, tmpfs): the mount source tells.
  for (const MountInfoLine& mount : ReadMountInfo(mountinfoPath)) {
    if (mount.entry.major == major && mount.entry.minor == minor) {
      // The first line with this number decides, even if its source is no device: "tmpfs" does not
      // start with /dev/ and gives nullopt.
      return SourceDeviceName(mount.entry.source, sysfsRoot);
    }
  }
  return std::nullopt;
}

// The devices a file system on `sysName` really lives on: the device itself,
// for stacked devices (device mapper, md) every device below it, and for a
// loop device the devices holding its backing file.
void CollectBackingDevices(const std::string& sysName, const std::string& sysfsRoot,
                           const std::string& mountinfoPath, int depth,
                           std::set<std::string>& devices) {
  // The insert doubles as the visited check, so a device reached twice is expanded once and a
  // cycle ends. Depths 0 to 8 are entered, nine levels in all.
  if (depth > 8 || !devices.insert(sysName).second) return;
  const fs::path device = ClassBlock(sysfsRoot, sysName);
  std::error_code error;
  // The error argument turns a missing slaves folder into an empty range instead of an exception.
  // With dm-0 stacked on sda2 the set becomes dm-0, sda2.
  for (const auto& slave : fs::directory_iterator(device / "slaves", error)) {
    CollectBackingDevices(slave.path().filename().string(), sysfsRoot, mountinfoPath, depth + 1,
                          devices);
  }
  std::ifstream backing(device / "loop" / "backing_file");
  std::string backingFile;
  // Without a loop/backing_file attribute the stream does not open, getline fails and the device
  // adds nothing more.
  if (std::getline(backing, backingFile) && !backingFile.empty()) {
    struct stat facts {};
    if (::stat(backingFile.c_str(), &facts) == 0) {
      if (auto holder = FileSystemDeviceName(facts.st_dev, sysfsRoot, mountinfoPath)) {
        CollectBackingDevices(*holder, sysfsRoot, mountinfoPath, depth + 1, devices);
      }
    }
  }
}

}  // namespace

bool DeviceIsReadOnly(const std::string& sysName, const std::string& sysfsRoot) {
  if (!IsPlainName(sysName)) return false;
  std::ifstream file(ClassBlock(sysfsRoot, sysName) / "ro");
  int flag = 0;
  return (file >> flag) && flag != 0;
}

std::optional<std::string> BlockDeviceName(unsigned major, unsigned minor,
                                           const std::string& sysfsRoot) {
  std::error_code error;
  const fs::path link =
      fs::path(sysfsRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  // The entry 8:1 is a link to a folder ending in sda/sda1, so the last component of the resolved
  // path is the kernel name. An unknown number fails here.
  const fs::path device = fs::canonical(link, error);
  if (error) return std::nullopt;
  return device.filename().string();
}

std::optional<std::string> WholeDiskName(const std::string& sysName, const std::string& sysfsRoot) {
  if (!IsPlainName(sysName)) return std::nullopt;
  std::error_code error;
  // The link has to be resolved first: the parent of class/block/sda1 as written is "block", while
  // the parent of the resolved folder is sda.
  const fs::path device = fs::canonical(ClassBlock(sysfsRoot, sysName), error);
  if (error) return std::nullopt;
  // A partition's folder sits inside the folder of its disk.
  if (fs::exists(device / "partition", error)) return device.parent_path().filename().string();
  return sysName;
}

std::optional<std::string> SourceDeviceName(const std::string& source, const std::string& sysfsRoot) {
  if (source.rfind("/dev/", 0) != 0) return std::nullopt;
  std::error_code error;
  // /dev/mapper/vg-root and /dev/disk/by-* are links to the kernel's node.
  fs::path node = fs::canonical(source, error);
  // When the node does not exist the text itself supplies the name, and the sysfs lookup below
  // decides whether it counts.
  if (error) node = source;
  const std::string name = node.filename().string();
  if (!IsPlainName(name) || !fs::exists(ClassBlock(sysfsRoot, name), error)) return std::nullopt;
  return name;
}

std::optional<std::pair<unsigned, unsigned>> DeviceNumberOf(const std::string& sysName,
                                                            const std::string& sysfsRoot) {
  if (!IsPlainName(sysName)) return std::nullopt;
  std::ifstream file(ClassBlock(sysfsRoot, sysName) / "dev");
  unsigned major = 0, minor = 0;
  char colon = 0;
  if (!(file >> major >> colon >> minor) || colon != ':') return std::nullopt;
  return std::pair{major, minor};
}

bool PathIsOnDevice(const std::string& path, const std::string& sysName,
                    const std::string& sysfsRoot, const std::string& mountinfoPath) {
  if (!IsPlainName(sysName)) return false;
  const auto facts = StatNearestExisting(path);
  if (!facts) return false;
  const auto holder = FileSystemDeviceName(facts->st_dev, sysfsRoot, mountinfoPath);
  if (!holder) return false;

  const auto scannedDisk = WholeDiskName(sysName, sysfsRoot);
  std::set<std::string> devices;
  CollectBackingDevices(*holder, sysfsRoot, mountinfoPath, 0, devices);
  // Three ways to match; a nullopt disk name equals nothing. For a holder sda2, asking about sda2
  // or sda gives true, while its sibling sda1 fails all three tests.
  for (const std::string& device : devices) {
    if (device == sysName) return true;
    if (WholeDiskName(device, sysfsRoot) == sysName) return true;  // on a partition of it
    if (scannedDisk && device == *scannedDisk) return true;      // on its whole disk
  }
  return false;
}

}  // namespace platform::probe
