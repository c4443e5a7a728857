#pragma once
// What a deleted file's exFAT entries say that The Sleuth Kit does not pass
// on, read from their 32 bytes each.
// - The times: the library takes them as the local time of the program that
//   reads them and drops the second the hundredths add when they are exactly
//   100; the file entry says how far from UTC its writer was, and a second
//   lost turns every odd second even.
// - Whether the file lay in one piece: its stream entry says so (and keeps
//   no chain in the FAT then). The library lays a deleted file over the
//   clusters from its first on that no live file holds, which for such a
//   file joins what is left of it across the pieces a live file took.

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct ExfatTimes {
  std::int64_t modified = 0;  // seconds since 1970, UTC; 0 when not kept
  std::int64_t accessed = 0;
  std::int64_t created = 0;
};

// Nullopt when the bytes are not a file entry (in use or deleted). A time
// whose UTC offset is not marked valid is the local time of this program, as
// the format's other times are; a date that is none gives 0.
[[nodiscard]] std::optional<ExfatTimes> ExfatFileEntryTimes(std::span<const std::uint8_t, 32> entry);

// Whether the stream entry (in use or deleted) says its file's clusters
// follow one another; nullopt when the bytes are no stream entry.
[[nodiscard]] std::optional<bool> ExfatStreamInOnePiece(std::span<const std::uint8_t, 32> entry);

// Where The Sleuth Kit's numbered exFAT entries lie: it numbers the 32-byte
// slots of the cluster heap from 3 on.
class ExfatEntrySlots {
 public:
  // From the file system's first sector; nullopt when it is not exFAT's.
  [[nodiscard]] static std::optional<ExfatEntrySlots> FromBootSector(std::span<const std::uint8_t> boot);
  // The file system's byte where entry `inum` begins; nullopt below 3.
  [[nodiscard]] std::optional<std::uint64_t> ByteOf(std::uint64_t inum) const;

 private:
  ExfatEntrySlots(std::uint64_t heapSector, std::uint32_t bytesPerSector)
      : heapSector_(heapSector), bytesPerSector_(bytesPerSector) {}
  std::uint64_t heapSector_;
  std::uint32_t bytesPerSector_;
};

}  // namespace platform
