#pragma once
// What a scan reads: a row of equal sectors, in the shape of a disk image
// layer: a sector size, a sector count and reads of whole sectors by number.
// The public Read checks its arguments once; each kind of source reads only
// what lies inside it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/DriveView.h"

namespace platform {

class SectorSource {
 public:
  virtual ~SectorSource() = default;

  virtual std::uint32_t SectorSize() const = 0;
  // The sectors the source had when it was opened; reads stay below it.
  virtual std::uint64_t SectorCount() const = 0;

  // Reads sectors first .. first + count - 1 into `buffer` (count x
  // SectorSize bytes). False when the range is empty or runs past the count,
  // or the medium fails to give them; the buffer then holds what was read.
  [[nodiscard]] bool Read(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer);

  // How many sectors the medium holds now: after a failed read this tells a
  // bad sector from a medium cut short (fewer) or gone (nullopt).
  [[nodiscard]] virtual std::optional<std::uint64_t> CurrentSectorCount() = 0;

  // A descriptor of the medium's own for copies inside the operating system:
  // sector s starts at byte s x SectorSize of it. -1 where there is none. The
  // caller closes it.
  [[nodiscard]] virtual int DuplicateDescriptor() { return -1; }

  // Whether several threads may read disjoint sectors at once: true only
  // where a read keeps no state of its own (positioned reads).
  [[nodiscard]] virtual bool ReadsMayRunTogether() const { return false; }

 protected:
  // Called with a range inside the source only.
  [[nodiscard]] virtual bool ReadInside(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) = 0;
};

// A device or image file opened read-only, with its sector size (0: the
// device's own, 512 for a file). Null, with the reason in `error`, when it
// cannot be opened.
[[nodiscard]] std::shared_ptr<SectorSource> OpenSectorSource(const std::string& path, std::uint32_t sectorSize,
                                                             std::string* error);
// The same over a descriptor already open for reading (one handed over by
// the system's disk service, say); the source owns it from here on, and
// closes it even when it answers null. `path` names it in messages.
[[nodiscard]] std::shared_ptr<SectorSource> OpenSectorSourceFromDescriptor(int descriptor, const std::string& path,
                                                                           std::uint32_t sectorSize,
                                                                           std::string* error);

// The sectors of `inner` that the map's byte runs cover, joined in drive
// order: sector 0 of the view is the first sector of the first run. A run
// that does not start or end on a sector edge is read through whole sectors
// of `inner`, so the view gives exactly the bytes of its runs. It offers no
// descriptor: its sectors do not lie at the medium's offsets.
[[nodiscard]] std::shared_ptr<SectorSource> ViewOfRuns(std::shared_ptr<SectorSource> inner,
                                                       DriveViewMap map);

}  // namespace platform
