// What LinuxKernel says about the volume on a drive: label, serial, space,
// and whether a path's file system lives there. Read-only facts only.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/linux/LinuxKernel.h"
#include "platform/linux/SysfsBlock.h"
#include "platform/linux/VolumeProbe.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void CopyText(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// The nearest existing folder at or above `path`: a target folder need not exist yet.
std::optional<struct stat> StatNearestExisting(const std::string& path) {
  std::error_code error;
  fs::path current = fs::absolute(path, error).lexically_normal();
  if (error) return std::nullopt;
  while (true) {
    if (auto info = StatOf(current.string())) return info;
    if (!current.has_relative_path()) return std::nullopt;
    current = current.parent_path();
  }
}

}  // namespace

// A device with a medium (sysfs size above 0), or an image file that exists.
bool LinuxKernel::HasMedium(const LinuxDrive& drive) {
  if (drive.isImage) return StatOf(drive.source).has_value();
  if (drive.sysName.empty()) return StatOf(drive.source).has_value();
  const auto size = sysfs::ReadAttribute(options_.sysfsRoot + "/class/block/" + drive.sysName + "/size");
  return size && *size != "0";
}

std::optional<std::uint64_t> LinuxKernel::SourceSize(const LinuxDrive& drive) {
  if (!drive.isImage && !drive.sysName.empty()) {
    const auto size = sysfs::ReadAttribute(options_.sysfsRoot + "/class/block/" + drive.sysName + "/size");
    if (!size) return std::nullopt;
    try {
      return std::stoull(*size) * 512;
    } catch (...) {
      return std::nullopt;
    }
  }
  const auto info = StatOf(drive.source);
  if (!info) return std::nullopt;
  return static_cast<std::uint64_t>(info->st_size);
}

// The mount of a device drive's own file system; images are never mounted
// as drives (a loop device of an image is a drive of its own).
std::optional<probe::MountEntry> LinuxKernel::MountOf(const LinuxDrive& drive) {
  if (drive.isImage) return std::nullopt;
  const auto info = StatOf(drive.source);
  if (!info || !S_ISBLK(info->st_mode)) return std::nullopt;
  return probe::FindMountOfDevice(major(info->st_rdev), minor(info->st_rdev), options_.mountinfoPath,
                                  options_.sysfsRoot);
}

BOOL LinuxKernel::GetVolumeInformationA(const char* rootPathName, char* volumeNameBuffer, DWORD volumeNameSize,
                                        DWORD* volumeSerialNumber, DWORD* maximumComponentLength,
                                        DWORD* fileSystemFlags, char* fileSystemNameBuffer,
                                        DWORD fileSystemNameSize) {
  const LinuxDrive* found = FindRoot(rootPathName);
  if (!found) return Fail(ERROR_PATH_NOT_FOUND);
  const LinuxDrive drive = *found;
  if (!HasMedium(drive)) return Fail(ERROR_NOT_READY);
  std::optional<probe::VolumeIdentity> identity = probe::ProbeVolumeIdentity(drive.source);
  // A device this user may not open: what udev read from it when it came.
  struct stat info{};
  if (!identity && ::stat(drive.source.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
    identity = probe::UdevVolumeIdentity(major(info.st_rdev), minor(info.st_rdev), options_.udevDataRoot);
  }
  if (!identity) return Fail(ERROR_NOT_READY);
  const std::optional<probe::MountEntry> mount = MountOf(drive);
  CopyText(identity->label, volumeNameBuffer, volumeNameSize);
  CopyText(identity->fileSystem, fileSystemNameBuffer, fileSystemNameSize);
  if (volumeSerialNumber) *volumeSerialNumber = identity->serial;
  if (maximumComponentLength) *maximumComponentLength = 255;
  if (fileSystemFlags) *fileSystemFlags = mount && mount->readOnly ? FILE_READ_ONLY_VOLUME : 0;
  lastError_ = ERROR_SUCCESS;
  return TRUE;
}

BOOL LinuxKernel::GetDiskFreeSpaceExA(const char* directoryName, ULONGLONG* freeBytesAvailableToCaller,
                                      ULONGLONG* totalNumberOfBytes, ULONGLONG* totalNumberOfFreeBytes) {
  const LinuxDrive* found = FindRoot(directoryName);
  if (!found) return Fail(ERROR_PATH_NOT_FOUND);
  const LinuxDrive drive = *found;
  if (!HasMedium(drive)) return Fail(ERROR_NOT_READY);
  probe::SpaceFacts space;
  if (const std::optional<probe::MountEntry> mount = MountOf(drive)) {
    const std::optional<probe::SpaceFacts> mounted = probe::MountSpace(mount->mountPoint);
    if (!mounted) return Fail(ERROR_NOT_READY);
    space = *mounted;
  } else {
    // An unmounted medium still reads as present: its size, nothing free.
    const std::optional<std::uint64_t> size = SourceSize(drive);
    if (!size) return Fail(ERROR_NOT_READY);
    space.total = *size;
  }
  if (freeBytesAvailableToCaller) *freeBytesAvailableToCaller = space.freeToCaller;
  if (totalNumberOfBytes) *totalNumberOfBytes = space.total;
  if (totalNumberOfFreeBytes) *totalNumberOfFreeBytes = space.free;
  lastError_ = ERROR_SUCCESS;
  return TRUE;
}

BOOL LinuxKernel::IsPathOnDrive(const char* path, char letter) {
  const LinuxDrive* found = path ? FindLetter(letter) : nullptr;
  if (!found) return FALSE;
  const LinuxDrive drive = *found;
  if (!drive.isImage) {
    if (drive.sysName.empty()) return FALSE;
    return probe::PathIsOnDevice(path, drive.sysName, options_.sysfsRoot, options_.mountinfoPath) ? TRUE : FALSE;
  }
  // An image holds the path's file system only when it is attached to a loop
  // device whose file system (or a partition's) holds the path.
  const std::optional<struct stat> image = StatOf(drive.source);
  const std::optional<struct stat> target = StatNearestExisting(path);
  if (!image || !target || major(target->st_dev) == 0) return FALSE;
  const auto name = probe::BlockDeviceName(major(target->st_dev), minor(target->st_dev), options_.sysfsRoot);
  if (!name) return FALSE;
  const auto disk = probe::WholeDiskName(*name, options_.sysfsRoot).value_or(*name);
  const auto backing = sysfs::ReadAttribute(options_.sysfsRoot + "/class/block/" + disk + "/loop/backing_file");
  if (!backing) return FALSE;
  const std::optional<struct stat> backingFile = StatOf(*backing);
  return backingFile && backingFile->st_dev == image->st_dev && backingFile->st_ino == image->st_ino ? TRUE
                                                                                                     : FALSE;
}

}  // namespace platform
