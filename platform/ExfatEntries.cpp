#include "platform/ExfatEntries.h"

#include <algorithm>
#include <ctime>
#include <string_view>

namespace platform {
namespace {

constexpr std::uint8_t kFileEntry = 0x85;    // in use
constexpr std::uint8_t kStreamEntry = 0xC0;  // in use
constexpr std::uint8_t kInUseBit = 0x80;     // cleared when the file is deleted
constexpr std::uint8_t kNoFatChain = 0x02;   // of the stream entry's flags
constexpr std::uint64_t kFirstEntryInum = 3;  // the library's first numbered slot
constexpr std::uint32_t kEntryBytes = 32;

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A timestamp: two-second steps, minute, hour, day, month and year from 1980,
// plus the hundredths (0 to 199) and the offset from UTC in quarter hours
// (a signed seven-bit number, valid when the high bit is set).
std::int64_t Seconds(std::uint32_t stamp, std::uint8_t hundredths, std::uint8_t utcOffset) {
  std::tm fields{};
  fields.tm_sec = static_cast<int>(stamp & 0x1F) * 2 + hundredths / 100;
  fields.tm_min = static_cast<int>(stamp >> 5 & 0x3F);
  fields.tm_hour = static_cast<int>(stamp >> 11 & 0x1F);
  fields.tm_mday = static_cast<int>(stamp >> 16 & 0x1F);
  fields.tm_mon = static_cast<int>(stamp >> 21 & 0x0F) - 1;
  fields.tm_year = static_cast<int>(stamp >> 25 & 0x7F) + 80;
  if (fields.tm_mday < 1 || fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_hour > 23 || fields.tm_min > 59 ||
      fields.tm_sec > 61) {
    return 0;
  }
  if (!(utcOffset & 0x80)) {
    fields.tm_isdst = -1;
    const std::time_t local = std::mktime(&fields);
    return local < 0 ? 0 : local;
  }
  const int quarters = (utcOffset & 0x40) ? static_cast<int>(utcOffset & 0x7F) - 128 : utcOffset & 0x7F;
  return static_cast<std::int64_t>(::timegm(&fields)) - std::int64_t{quarters} * 15 * 60;
}

}  // namespace

std::optional<ExfatTimes> ExfatFileEntryTimes(std::span<const std::uint8_t, 32> entry) {
  if ((entry[0] | kInUseBit) != kFileEntry) return std::nullopt;
  ExfatTimes times;
  times.modified = Seconds(Le32(entry, 12), entry[21], entry[23]);
  times.accessed = Seconds(Le32(entry, 16), 0, entry[24]);
  times.created = Seconds(Le32(entry, 8), entry[20], entry[22]);
  return times;
}

std::optional<bool> ExfatStreamInOnePiece(std::span<const std::uint8_t, 32> entry) {
  if ((entry[0] | kInUseBit) != kStreamEntry) return std::nullopt;
  return (entry[1] & kNoFatChain) != 0;
}

std::optional<ExfatEntrySlots> ExfatEntrySlots::FromBootSector(std::span<const std::uint8_t> boot) {
  constexpr std::string_view kName = "EXFAT   ";
  if (boot.size() < 512 || !std::equal(kName.begin(), kName.end(), boot.begin() + 3)) return std::nullopt;
  const std::uint8_t shift = boot[108];  // 512 to 4096 bytes a sector
  if (shift < 9 || shift > 12) return std::nullopt;
  return ExfatEntrySlots(Le32(boot, 88), 1u << shift);
}

std::optional<std::uint64_t> ExfatEntrySlots::ByteOf(std::uint64_t inum) const {
  if (inum < kFirstEntryInum) return std::nullopt;
  const std::uint64_t slot = inum - kFirstEntryInum;
  const std::uint64_t perSector = bytesPerSector_ / kEntryBytes;
  return (heapSector_ + slot / perSector) * bytesPerSector_ + slot % perSector * kEntryBytes;
}

}  // namespace platform
