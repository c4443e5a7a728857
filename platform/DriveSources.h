#pragma once
// What stands behind a drive letter where the platform makes its own letters
// (a device or a disk image on Linux), and mapping an image to a letter for
// this run. A kernel that has such letters offers this beside Kernel.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Kernel.h"
#include "platform/KernelCopy.h"
#include "platform/SectorSource.h"

namespace platform {

class DriveSources {
 public:
  virtual ~DriveSources() = default;

  // The device or image behind the letter ("Device /dev/sdb1", "Disk image
  // /home/me/card.img"); empty when the letter is not in the table.
  [[nodiscard]] virtual std::string DescribeSource(char letter) = 0;
  // Why this user cannot read what stands behind the letter, with what to do
  // about it; nullopt when it can be read (or there is no medium to read).
  [[nodiscard]] virtual std::optional<std::string> ReadProblem(char letter) = 0;
  // Maps a device or image that this user can read to the first free letter
  // for this process only; nullopt with a reason a user can act on in *error.
  virtual std::optional<char> MapSource(const std::string& path, std::uint32_t sectorSize, std::string* error) = 0;
  // The entries of the user's drive map that the last fill of the letters
  // left out, one reason line each ("drives.conf line 3 skipped: ...").
  [[nodiscard]] virtual std::vector<std::string> IgnoredMapLines() { return {}; }
  // Where the user's drive map lives; empty when there is none.
  [[nodiscard]] virtual std::string DriveMapPath() { return {}; }

  // The device behind the letter when this user may not open it for want of
  // permission, so the system's disk service would have to open it for
  // them; nullopt when it opens (or there is no medium, or no such letter).
  [[nodiscard]] virtual std::optional<std::string> SourceNeedingPermission(char) { return std::nullopt; }
  // From now on the letter's source is read through `descriptor`, opened for
  // this user by someone else, wherever opening it directly is refused; the
  // sources keep and close it. -1 ends that and closes the one lent before
  // (handles opened from it stay readable until they are closed).
  virtual void LendDescriptor(char, int descriptor) { CloseDescriptor(descriptor); }

  // The device or image behind the letter opened read-only as a sector
  // source of its own, as "\\.\X:" would read it (its sector size, through
  // the descriptor lent for it where opening it is refused); null, with the
  // reason in *error, when it does not open or the sources cannot do this.
  [[nodiscard]] virtual std::shared_ptr<SectorSource> OpenDriveSource(char, std::string* error) {
    if (error) *error = "not a drive of its own";
    return nullptr;
  }
};

// The current kernel's drive sources; null when its letters are the system's own.
inline DriveSources* CurrentDriveSources() { return dynamic_cast<DriveSources*>(&CurrentKernel()); }

}  // namespace platform
