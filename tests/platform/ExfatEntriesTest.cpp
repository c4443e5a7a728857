// exFAT file entries' times as the entry keeps them: its hundredths (a whole
// second at 100 and up) and its offset from UTC in quarter hours, either
// sign; local time where no offset is marked valid; whether a stream entry
// says its file lay in one piece; and where The Sleuth Kit's numbered
// entries lie in the cluster heap.

#include "platform/ExfatEntries.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "support/ScopedTimeZone.h"

namespace platform {
namespace {

// A timestamp of the format: the year from 1980 and seconds in steps of two.
std::uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  // Year in bits 25 to 31, month 21 to 24, day 16 to 20, hour 11 to 15, minute 5 to 10, half
  // seconds 0 to 4. An odd second is lost in the division, so rows that expect one get it from the
  // hundredths. Month 13 still fits its four bits, which lets a row pack a date that does not
  // exist.
  return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(month) << 21 |
         static_cast<std::uint32_t>(day) << 16 | static_cast<std::uint32_t>(hour) << 11 |
         static_cast<std::uint32_t>(minute) << 5 | static_cast<std::uint32_t>(second / 2);
}

// Lowest byte first, into entry[at] to entry[at + 3]; nothing checks the bounds, so `at` may be 28
// at most.
void PutStamp(std::array<std::uint8_t, 32>& entry, std::size_t at, std::uint32_t stamp) {
  for (int i = 0; i < 4; ++i) entry[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stamp >> (8 * i));
}

// One entry's raw fields and the times they should give. An empty `expected` means the entry is no
// file entry at all, which differs from ExfatTimes{0, 0}: a file entry whose dates are unusable.
struct TimeRow {
  const char* name;
  std::uint8_t type;
  std::uint32_t modified;
  std::uint8_t hundredths;
  std::uint8_t modifiedOffset;
  std::uint32_t accessed;
  std::uint8_t accessedOffset;
  std::optional<ExfatTimes> expected;
};

// 2022-01-01 00:00:01 UTC.
constexpr std::int64_t kNewYear = 1640995201;

class ExfatEntryTimesTest : public ::testing::TestWithParam<TimeRow> {};

TEST_P(ExfatEntryTimesTest, TimesAreTheEntrysOwn) {
  const TimeRow& row = GetParam();
  std::array<std::uint8_t, 32> entry{};
  entry[0] = row.type;
  PutStamp(entry, 12, row.modified);
  PutStamp(entry, 16, row.accessed);
  // Byte 21 refines the modified time alone. The accessed time has an offset but no hundredths, so
  // its rows expect an even second.
  entry[21] = row.hundredths;
  entry[23] = row.modifiedOffset;
  entry[24] = row.accessedOffset;
  const std::optional<ExfatTimes> times = ExfatFileEntryTimes(entry);
  // Both must agree on having a value before the code below dereferences row.expected.
  ASSERT_EQ(times.has_value(), row.expected.has_value());
  if (!times) return;
  EXPECT_EQ(times->modified, row.expected->modified);
  EXPECT_EQ(times->accessed, row.expected->accessed);
}

// The high bit marks the offset as valid; the low seven bits are a signed count of quarter hours,
// here zero.
constexpr std::uint8_t kUtc = 0x80;
constexpr std::uint8_t kPlus530 = 0x80 | 22;         // 22 quarter hours east
// 128 - 32 is 96, so the byte is 0xE0; read as seven signed bits, 96 is -32, or eight hours west.
constexpr std::uint8_t kMinus8 = 0x80 | (128 - 32);  // 32 quarter hours west, as seven bits
const std::uint32_t kMidnight = Stamp(2022, 1, 1, 0, 0, 0);

// Midnight UTC is kNewYear - 1. Hundredths of 100 or 199 add one second and 99 adds none. East:
// 05:30 less 22 quarter hours is 00:00. West: 16:00 on 31 December plus 8 hours is the same
// midnight. Types 0x05 and 0x85 differ only in the in-use bit, and both are read. Row names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExfatEntryTimesTest,
    ::testing::Values(
        TimeRow{"HundredthsOfExactlyOneSecondAddIt", 0x05, kMidnight, 100, kUtc, kMidnight, kUtc,
                ExfatTimes{kNewYear, kNewYear - 1}},
        TimeRow{"HundredthsPastOneSecondAddOne", 0x05, kMidnight, 199, kUtc, kMidnight, kUtc,
                ExfatTimes{kNewYear, kNewYear - 1}},
        TimeRow{"HundredthsBelowOneSecondAddNone", 0x05, kMidnight, 99, kUtc, kMidnight, kUtc,
                ExfatTimes{kNewYear - 1, kNewYear - 1}},
        TimeRow{"AnOffsetEastIsTakenOff", 0x05, Stamp(2022, 1, 1, 5, 30, 0), 100, kPlus530,
                Stamp(2022, 1, 1, 5, 30, 0), kPlus530, ExfatTimes{kNewYear, kNewYear - 1}},
        TimeRow{"AnOffsetWestIsAdded", 0x05, Stamp(2021, 12, 31, 16, 0, 0), 100, kMinus8,
                Stamp(2021, 12, 31, 16, 0, 0), kMinus8, ExfatTimes{kNewYear, kNewYear - 1}},
        TimeRow{"EachTimeHasItsOwnOffset", 0x05, Stamp(2022, 1, 1, 5, 30, 0), 100, kPlus530, kMidnight, kUtc,
                ExfatTimes{kNewYear, kNewYear - 1}},
        TimeRow{"AFileInUseToo", 0x85, kMidnight, 100, kUtc, kMidnight, kUtc, ExfatTimes{kNewYear, kNewYear - 1}},
        TimeRow{"NoDateIsNoTime", 0x05, 0, 100, kUtc, 0, kUtc, ExfatTimes{0, 0}},
        TimeRow{"AMonthThatIsNoneIsNoTime", 0x05, Stamp(2022, 13, 1, 0, 0, 0), 0, kUtc, kMidnight, kUtc,
                ExfatTimes{0, kNewYear - 1}},
        TimeRow{"AStreamEntryIsNoFileEntry", 0xC0, kMidnight, 100, kUtc, kMidnight, kUtc, std::nullopt},
        TimeRow{"ANameEntryIsNoFileEntry", 0x41, kMidnight, 100, kUtc, kMidnight, kUtc, std::nullopt},
        TimeRow{"AnEmptySlotIsNoFileEntry", 0x00, kMidnight, 100, kUtc, kMidnight, kUtc, std::nullopt}),
    [](const ::testing::TestParamInfo<TimeRow>& info) { return std::string(info.param.name); });

TEST(ExfatEntryTimes, ATimeWithoutAValidOffsetIsThisProgramsLocalTime) {
  std::array<std::uint8_t, 32> entry{};
  entry[0] = 0x05;
  PutStamp(entry, 12, Stamp(2022, 1, 1, 5, 30, 0));
  PutStamp(entry, 16, Stamp(2022, 1, 1, 5, 30, 0));
  entry[21] = 100;
  // Were the 22 honoured without its mark, both zones would give kNewYear; the UTC0 row would then
  // fail. Byte 24 stays zero, so the accessed time has no valid offset either.
  entry[23] = 22;  // the offset without its valid mark
  // 05:30:01 read in each zone.
  const std::pair<const char*, std::int64_t> zones[] = {{"UTC0", kNewYear + 5 * 3600 + 1800}, {"IST-5:30", kNewYear}};
  // POSIX zone strings count westward, so "IST-5:30" lies east of UTC: 05:30:01 there is 00:00:01
  // UTC. Under UTC0 the same reading is 19800 seconds later.
  for (const auto& [zone, expected] : zones) {
    SCOPED_TRACE(zone);
    // Must be in place before the entry is read, as the conversion to UTC happens inside
    // ExfatFileEntryTimes.
    const testing_support::ScopedTimeZone local(zone);
    const std::optional<ExfatTimes> times = ExfatFileEntryTimes(entry);
    ASSERT_TRUE(times);
    EXPECT_EQ(times->modified, expected);
    EXPECT_EQ(times->accessed, expected - 1);  // no hundredths
  }
}

// Only the bit of value 2 decides: flags 3 and 2 give true, 1 gives false. Any type other than
// 0x40 or 0xC0 gives nullopt rather than false, so "not a stream entry" is not mistaken for "in
// pieces".
TEST(ExfatStreamInOnePiece, TheStreamEntrysFlagSaysSoInUseOrDeleted) {
  struct Row {
    std::uint8_t type;
    std::uint8_t flags;
    std::optional<bool> expected;
  };
  // Flags: 1 allocation possible, 2 no chain in the FAT.
  for (const Row row : {Row{0x40, 0x03, true}, Row{0xC0, 0x03, true}, Row{0x40, 0x01, false},
                        Row{0xC0, 0x01, false}, Row{0x40, 0x02, true}, Row{0x05, 0x03, std::nullopt},
                        Row{0x41, 0x03, std::nullopt}, Row{0x00, 0x03, std::nullopt}}) {
    // The int casts make the bytes print as numbers; a uint8_t would print as a character.
    SCOPED_TRACE(::testing::Message() << "type " << int{row.type} << " flags " << int{row.flags});
    std::array<std::uint8_t, 32> entry{};
    entry[0] = row.type;
    entry[1] = row.flags;
    EXPECT_EQ(ExfatStreamInOnePiece(entry), row.expected);
  }
}

// Created and modified get different stamps, hundredths and offsets, so a reader that took a byte
// from the wrong one would miss an expected time. Created: 05:30:00 plus one whole second of the
// 150 hundredths, less 5:30, is kNewYear.
TEST(ExfatEntryTimes, TheCreationTimeHasItsOwnHundredthsAndOffset) {
  std::array<std::uint8_t, 32> entry{};
  entry[0] = 0x05;
  PutStamp(entry, 8, Stamp(2022, 1, 1, 5, 30, 0));
  PutStamp(entry, 12, kMidnight);
  entry[20] = 150;  // created: one and a half seconds on
  entry[21] = 0;
  entry[22] = kPlus530;
  entry[23] = kUtc;
  const std::optional<ExfatTimes> times = ExfatFileEntryTimes(entry);
  ASSERT_TRUE(times);
  EXPECT_EQ(times->created, kNewYear);
  EXPECT_EQ(times->modified, kNewYear - 1);
}

// Fills only the name at byte 3, the heap's first sector at byte 88 (lowest byte first) and the
// sector size shift at byte 108; the rest is zero. Exactly eight characters are copied, so `name`
// must be padded with spaces to that length.
std::vector<std::uint8_t> BootSector(const char* name, std::uint32_t heap, std::uint8_t shift) {
  std::vector<std::uint8_t> boot(512);
  std::copy(name, name + 8, boot.begin() + 3);
  for (int i = 0; i < 4; ++i) boot[88 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(heap >> (8 * i));
  boot[108] = shift;
  return boot;
}

TEST(ExfatEntrySlots, NumberedEntriesLieInTheClusterHeapThirtyTwoBytesApart) {
  // A shift of 9 means 512-byte sectors, which hold 16 entries each. Numbering starts at 3, the
  // heap's first slot: 396 - 3 = 393 = 24 * 16 + 9, so entry 396 is in sector 4096 + 24 = 4120,
  // slot 9.
  const auto slots = ExfatEntrySlots::FromBootSector(BootSector("EXFAT   ", 4096, 9));
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->ByteOf(3), 4096u * 512);
  EXPECT_EQ(slots->ByteOf(4), 4096u * 512 + 32);
  // An entry mkfs.exfat and a FUSE mount put in sector 4120, slot 9.
  EXPECT_EQ(slots->ByteOf(396), 4120u * 512 + 9 * 32);
  // Numbers below 3 have no slot in the heap.
  EXPECT_EQ(slots->ByteOf(2), std::nullopt);
  const auto wide = ExfatEntrySlots::FromBootSector(BootSector("EXFAT   ", 100, 12));
  ASSERT_TRUE(wide);
  // With 4096-byte sectors 128 entries fit in each, so the 129th slot opens the heap's second
  // sector, 101.
  EXPECT_EQ(wide->ByteOf(3 + 128), 101u * 4096);
}

// Shifts 8 and 13 lie just outside the accepted 9 to 12. The last case is too short to reach the
// shift at byte 108.
TEST(ExfatEntrySlots, AnotherFileSystemsOrAnOddSectorSizeGivesNone) {
  EXPECT_FALSE(ExfatEntrySlots::FromBootSector(BootSector("NTFS    ", 4096, 9)));
  EXPECT_FALSE(ExfatEntrySlots::FromBootSector(BootSector("EXFAT   ", 4096, 8)));
  EXPECT_FALSE(ExfatEntrySlots::FromBootSector(BootSector("EXFAT   ", 4096, 13)));
  EXPECT_FALSE(ExfatEntrySlots::FromBootSector(std::vector<std::uint8_t>(100)));
}

}  // namespace
}  // namespace platform
