#pragma once
// Facts about volumes, mounts and block devices on Linux, read without ever
// writing to the medium: libblkid for label and serial, mountinfo for mounts,
// statvfs for space, sysfs for the device's read-only flag and its disk.
// Every root (sysfs, mountinfo) is a parameter so tests use fake trees.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::probe {

struct VolumeIdentity {
  std::string label;       // empty when the volume has none
  std::uint32_t serial = 0;  // FAT volume id ABCD-1234 is 0xABCD1234; NTFS: low 32 bits
  std::string fileSystem;  // "vfat", "ext4", ...; empty when unknown
};
// Reads the superblock of a device or image file through libblkid, opened
// read-only. A readable medium without a known file system gives an empty
// identity; nullopt means it could not be opened or read.
std::optional<VolumeIdentity> ProbeVolumeIdentity(const std::string& deviceOrImage);

// What udev recorded about the file system on block device major:minor in
// its database (udevDataRoot/bMAJOR:MINOR, which every user may read): for a
// device this user may not open. nullopt when udev has no record of it.
std::optional<VolumeIdentity> UdevVolumeIdentity(unsigned major, unsigned minor,
                                                 const std::string& udevDataRoot = "/run/udev/data");

// The 32-bit serial libblkid's UUID text stands for: "ABCD-1234" (FAT) is
// 0xABCD1234, 16 hex digits (NTFS) give their low 32 bits, a full UUID its
// first 8 hex digits; anything else 0.
std::uint32_t VolumeSerialFromUuid(const std::string& uuid);

struct MountEntry {
  std::string mountPoint;
  std::string source;  // the mount source as mountinfo names it
  unsigned major = 0;
  unsigned minor = 0;
  bool readOnly = false;  // the mount's own "ro" flag
};
// The mount of the block device major:minor, if its file system is mounted;
// the mount of the whole file system is preferred over bind mounts of a
// folder in it. File systems mounted under an anonymous device number
// (btrfs) are matched through their mount source.
std::optional<MountEntry> FindMountOfDevice(unsigned major, unsigned minor,
                                            const std::string& mountinfoPath = "/proc/self/mountinfo",
                                            const std::string& sysfsRoot = "/sys");

struct SpaceFacts {
  std::uint64_t total = 0;
  std::uint64_t freeToCaller = 0;
  std::uint64_t free = 0;
};
std::optional<SpaceFacts> MountSpace(const std::string& mountPoint);

// The device's own "ro" attribute (/sys/class/block/NAME/ro); false when unreadable.
bool DeviceIsReadOnly(const std::string& sysName, const std::string& sysfsRoot = "/sys");

// The kernel name (sda1, loop0, ...) of block device major:minor, and the
// name of the whole disk it belongs to (itself for a whole disk).
std::optional<std::string> BlockDeviceName(unsigned major, unsigned minor,
                                           const std::string& sysfsRoot = "/sys");
std::optional<std::string> WholeDiskName(const std::string& sysName,
                                         const std::string& sysfsRoot = "/sys");

// Whether the file system holding `path` lives on block device `sysName`, on a
// partition of it, or on the whole disk that `sysName` is a partition of. The
// path need not exist yet: its nearest existing ancestor decides. A device
// mapper or similar device counts as living on the devices it is stacked on.
bool PathIsOnDevice(const std::string& path, const std::string& sysName,
                    const std::string& sysfsRoot = "/sys",
                    const std::string& mountinfoPath = "/proc/self/mountinfo");

}  // namespace platform::probe
