// A FAT or exFAT cluster's size from the file system's first sector, and
// nothing from a sector that is neither; and a live unit among a range of
// blocks is found with one look a unit, wherever it lies.

#include "platform/FatClusters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {
namespace {

// One boot sector to build and the cluster size expected from it; `bytes` is nullopt where the
// sector must be refused.
struct BootCase {
  const char* what;
  bool exfat;
  unsigned sector;   // FAT: bytes per sector; exFAT: its shift
  unsigned cluster;  // FAT: sectors per cluster; exFAT: its shift
  std::optional<std::uint64_t> bytes;
};

// Writes just the fields each format needs and leaves the rest zero. The name at byte 3 tells
// exFAT from FAT. FAT keeps plain counts, its sector size as two bytes from 11, low one first (512
// is 0x00, 0x02); exFAT keeps powers of two at 108 and 109.
std::array<std::uint8_t, 512> BootSector(const BootCase& boot) {
  std::array<std::uint8_t, 512> sector{};
  if (boot.exfat) {
    std::memcpy(&sector[3], "EXFAT   ", 8);
    sector[108] = static_cast<std::uint8_t>(boot.sector);
    sector[109] = static_cast<std::uint8_t>(boot.cluster);
  } else {
    std::memcpy(&sector[3], "mkfs.fat", 8);
    sector[11] = static_cast<std::uint8_t>(boot.sector & 0xFF);
    sector[12] = static_cast<std::uint8_t>(boot.sector >> 8);
    sector[13] = static_cast<std::uint8_t>(boot.cluster);
  }
  return sector;
}

class FatClustersTable : public ::testing::TestWithParam<BootCase> {};

TEST_P(FatClustersTable, GivesTheClusterOrNothing) {
  const std::array<std::uint8_t, 512> boot = BootSector(GetParam());
  EXPECT_EQ(FatClusterBytes(boot), GetParam().bytes) << GetParam().what;
}

// For exFAT the two shifts add up: 9 + 6 = 15 gives 32768 bytes, and 9 + 16 = 25 gives the 32 MiB
// limit, which 12 + 14 = 26 exceeds. For FAT both numbers must be powers of two, which rules out 3
// sectors a cluster and sectors of 1536.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatClustersTable,
    ::testing::Values(BootCase{"FAT, 8 sectors of 512", false, 512, 8, 4096},
                      BootCase{"FAT, one sector of 512", false, 512, 1, 512},
                      BootCase{"FAT, 128 sectors of 4096", false, 4096, 128, 524288},
                      BootCase{"FAT, no sectors a cluster", false, 512, 0, std::nullopt},
                      BootCase{"FAT, 3 sectors a cluster", false, 512, 3, std::nullopt},
                      BootCase{"FAT, sectors of 256", false, 256, 8, std::nullopt},
                      BootCase{"FAT, sectors of 8192", false, 8192, 1, std::nullopt},
                      BootCase{"FAT, sectors of 1536", false, 1536, 1, std::nullopt},
                      BootCase{"exFAT, 64 sectors of 512", true, 9, 6, 32768},
                      BootCase{"exFAT, the largest cluster", true, 9, 16, 33554432},
                      BootCase{"exFAT, past the largest cluster", true, 12, 14, std::nullopt},
                      BootCase{"exFAT, sectors of 256", true, 8, 0, std::nullopt},
                      BootCase{"exFAT, sectors of 8192", true, 13, 0, std::nullopt}));

// The same fields as the first table row, which gives 4096. All of them lie within the 511 bytes
// passed, so only the missing last byte can explain the refusal.
TEST(FatClusters, ASectorCutShortGivesNothing) {
  const std::array<std::uint8_t, 512> boot = BootSector({"FAT", false, 512, 8, 4096});
  EXPECT_EQ(FatClusterBytes(std::span<const std::uint8_t>(boot.data(), 511)), std::nullopt);
}

// A range of `count` blocks from `first`, looked at in steps of `unitBlocks`. The live blocks
// always come in eights, whatever unitBlocks says.
struct UnitCase {
  const char* what;
  std::uint64_t first;
  std::uint64_t count;
  std::uint64_t unitBlocks;
  std::optional<std::uint64_t> liveUnit;  // blocks liveUnit*8 to liveUnit*8+7 are live
  bool live;
};

class AnyBlockIsLiveTable : public ::testing::TestWithParam<UnitCase> {};

TEST_P(AnyBlockIsLiveTable, FindsALiveUnitWithOneLookAUnit) {
  const UnitCase& unit = GetParam();
  std::vector<std::uint64_t> asked;
  // The callback stands in for the allocation lookup. It also checks that each block asked about
  // is inside the range: with a start in mid-unit, the look must not fall on the unit's first
  // block, which lies before `first`. With a count of 0 no block can pass both checks, so any look
  // fails the test.
  const bool live = AnyBlockIsLive(unit.first, unit.count, unit.unitBlocks, [&](std::uint64_t block) {
    asked.push_back(block);
    EXPECT_GE(block, unit.first);
    EXPECT_LT(block, unit.first + unit.count);
    return unit.liveUnit && block / 8 == *unit.liveUnit;
  });
  EXPECT_EQ(live, unit.live) << unit.what;
  // Zero means one block a unit, as the function is expected to read it; this also keeps the
  // division below from dividing by zero.
  const std::uint64_t step = unit.unitBlocks == 0 ? 1 : unit.unitBlocks;
  // A range can touch a partial unit at either end, hence the 2. Blocks 13 to 32 touch units 1 to
  // 4: four looks, and 20 / 8 + 2 is 4.
  EXPECT_LE(asked.size(), unit.count / step + 2) << unit.what;
}

// Aligned rows span blocks 16 to 95, units 2 to 11, so unit 12 starts just past them. Mid-unit
// rows span 13 to 32, units 1 to 4, so unit 5 is outside. In the one-block rows live unit 3 is
// blocks 24 to 31, found only by stepping well past the first block.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AnyBlockIsLiveTable,
    ::testing::Values(UnitCase{"aligned, none live", 16, 80, 8, std::nullopt, false},
                      UnitCase{"aligned, the first unit live", 16, 80, 8, 2, true},
                      UnitCase{"aligned, a middle unit live", 16, 80, 8, 6, true},
                      UnitCase{"aligned, the last unit live", 16, 80, 8, 11, true},
                      UnitCase{"aligned, the unit after live", 16, 80, 8, 12, false},
                      UnitCase{"mid-unit start, its own unit live", 13, 20, 8, 1, true},
                      UnitCase{"mid-unit start, the last unit touched live", 13, 20, 8, 4, true},
                      UnitCase{"mid-unit start, the unit after live", 13, 20, 8, 5, false},
                      UnitCase{"one block a unit", 3, 30, 1, 3, true},
                      UnitCase{"no unit given: one block a unit", 3, 30, 0, 3, true},
                      UnitCase{"no blocks", 16, 0, 8, 2, false}));

}  // namespace
}  // namespace platform
