#include "platform/linux/VolumeProbe.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>

#include "platform/linux/SourceAccess.h"

namespace platform::probe {
namespace {

// Read-only, and without touching the access time where the kernel lets us:
// probing a medium must leave no trace on it.
int OpenForProbe(const std::string& path) {
  constexpr int flags = O_CLOEXEC | O_NONBLOCK;
  int fd = OpenSourceForReading(path, flags | O_NOATIME);
  if (fd < 0) fd = OpenSourceForReading(path, flags);
  return fd;
}

std::string LookupValue(blkid_probe probe, const char* name) {
  const char* data = nullptr;
  if (blkid_probe_lookup_value(probe, name, &data, nullptr) != 0 || !data) return {};
  return data;
}

}  // namespace

std::uint32_t VolumeSerialFromUuid(const std::string& uuid) {
  std::string digits;
  for (char c : uuid) {
    if (c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    digits += c;
  }
  std::string serial;
  if (digits.size() == 8) {
    serial = digits;  // FAT and exFAT: ABCD-1234
  } else if (digits.size() == 16) {
    serial = digits.substr(8);  // NTFS: a 64-bit number, its low half
  } else if (digits.size() == 32) {
    serial = digits.substr(0, 8);  // a UUID: the group the user sees first
  } else {
    return 0;
  }
  return static_cast<std::uint32_t>(std::stoul(serial, nullptr, 16));
}

std::optional<VolumeIdentity> ProbeVolumeIdentity(const std::string& deviceOrImage) {
  const int fd = OpenForProbe(deviceOrImage);
  if (fd < 0) return std::nullopt;
  blkid_probe probe = blkid_new_probe();
  std::optional<VolumeIdentity> identity;
  if (probe && blkid_probe_set_device(probe, fd, 0, 0) == 0) {
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe,
                                      BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    // 0: one file system found; 1: none; -2: ambiguous; -1: error.
    const int found = blkid_do_safeprobe(probe);
    if (found == 0) {
      identity = VolumeIdentity{};
      identity->label = LookupValue(probe, "LABEL");
      identity->serial = VolumeSerialFromUuid(LookupValue(probe, "UUID"));
      identity->fileSystem = LookupValue(probe, "TYPE");
    } else if (found == 1 || found == -2) {
      identity = VolumeIdentity{};  // readable, but no file system we can name
    }
  }
  if (probe) blkid_free_probe(probe);
  ::close(fd);
  return identity;
}

std::optional<SpaceFacts> MountSpace(const std::string& mountPoint) {
  struct statvfs facts {};
  if (::statvfs(mountPoint.c_str(), &facts) != 0) return std::nullopt;
  const std::uint64_t unit = facts.f_frsize ? facts.f_frsize : facts.f_bsize;
  SpaceFacts space;
  space.total = static_cast<std::uint64_t>(facts.f_blocks) * unit;
  space.freeToCaller = static_cast<std::uint64_t>(facts.f_bavail) * unit;
  space.free = static_cast<std::uint64_t>(facts.f_bfree) * unit;
  return space;
}

}  // namespace platform::probe
