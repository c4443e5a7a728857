// Seeded damage to the metadata of FAT32, exFAT, NTFS and ext4 images made
// by their mkfs tools, each run through the free-space map: the build must
// end (a stop is asked for only past a deadline no sound build comes near),
// never crash, and give a map inside the drive in whole sectors. The metadata
// of a fresh, empty file system is every sector mkfs wrote that is not zero.
// By hand, for more: SALVIX_DAMAGE_CASES (per file system, default 100) and
// SALVIX_DAMAGE_SEED (default 1), as bench/damaged_file_systems.sh sets them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include "platform/FreeSpaceMap.h"
#include "platform/simulated/SimulatedKernel.h"
#include "support/FileSystemImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using testing_support::FileSystemKind;

constexpr std::size_t kSector = 512;
constexpr auto kDeadline = std::chrono::seconds(20);

std::uint64_t Setting(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The sectors mkfs wrote something into.
std::vector<std::size_t> MetadataSectors(const std::vector<std::uint8_t>& image) {
  std::vector<std::size_t> sectors;
  for (std::size_t at = 0; at + kSector <= image.size(); at += kSector) {
    for (std::size_t i = at; i < at + kSector; ++i) {
      if (image[i] != 0) {
        sectors.push_back(at / kSector);
        break;
      }
    }
  }
  return sectors;
}

// New bytes for a stretch of one metadata sector, half the time one of the
// first few (boot sectors, superblocks), and what was done, to name a case.
struct Damage {
  std::size_t at = 0;
  std::vector<std::uint8_t> bytes;
  std::string what;
};

Damage DamageOf(const std::vector<std::uint8_t>& sound, const std::vector<std::size_t>& metadata,
                std::mt19937_64& random) {
  const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  const std::size_t sector =
      metadata[pick(2) == 0 ? pick(std::min<std::size_t>(4, metadata.size())) : pick(metadata.size())];
  const std::size_t length = 1 + pick(8);
  Damage damage;
  damage.at = sector * kSector + pick(kSector - length);
  damage.bytes.assign(sound.begin() + static_cast<std::ptrdiff_t>(damage.at),
                      sound.begin() + static_cast<std::ptrdiff_t>(damage.at + length));
  const std::size_t kind = pick(4);
  for (std::uint8_t& byte : damage.bytes) {
    switch (kind) {
      case 0: byte ^= static_cast<std::uint8_t>(1u << pick(8)); break;
      case 1: byte = 0xFF; break;
      case 2: byte = 0x00; break;
      default: byte = static_cast<std::uint8_t>(random()); break;
    }
  }
  static const char* const kinds[] = {"bits flipped", "0xFF", "0x00", "random bytes"};
  damage.what = std::string(kinds[kind]) + " over " + std::to_string(length) + " bytes at " + std::to_string(damage.at);
  return damage;
}

int Megabytes(FileSystemKind kind) { return kind == FileSystemKind::Fat32 ? 36 : 8; }

class DamagedFileSystemCorpus : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  void SetUp() override { previous_ = SetCurrentKernel(&kernel_); }
  void TearDown() override { SetCurrentKernel(previous_); }

  SimulatedKernel kernel_;
  Kernel* previous_ = nullptr;
};

TEST_P(DamagedFileSystemCorpus, EveryBuildEndsWithAMapInsideTheDrive) {
  const FileSystemKind kind = GetParam();
  testing_support::ScratchFolder scratch;
  const std::string made = scratch / "made.img";
  if (!testing_support::MakeFileSystemImage(kind, made, Megabytes(kind))) {
    GTEST_SKIP() << "no mkfs for " << testing_support::KindName(kind) << " (scripts/install-deps.sh installs it)";
  }
  const std::vector<std::uint8_t> sound = testing_support::ReadImageBytes(made);
  const std::vector<std::size_t> metadata = MetadataSectors(sound);
  ASSERT_FALSE(metadata.empty());
  const std::uint64_t cases = Setting("SALVIX_DAMAGE_CASES", 100);
  const std::uint64_t seed = Setting("SALVIX_DAMAGE_SEED", 1);

  // The drive is the image file, damaged in place and mended after each case.
  kernel_.AddFileDrive('E', made);
  int trusted = 0, doubted = 0, unread = 0;
  for (std::uint64_t index = 0; index < cases; ++index) {
    std::mt19937_64 random(seed * 1000003 + index * 7919 + static_cast<std::uint64_t>(kind));
    const Damage damage = DamageOf(sound, metadata, random);
    SCOPED_TRACE("case " + std::to_string(index) + " of seed " + std::to_string(seed) + ": " + damage.what);
    testing_support::Overwrite(made, damage.at, damage.bytes);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    const auto finding = FindFreeSpace('E', [&] { return std::chrono::steady_clock::now() < deadline; });
    testing_support::Overwrite(made, damage.at, {sound.begin() + static_cast<std::ptrdiff_t>(damage.at),
                                                 sound.begin() + static_cast<std::ptrdiff_t>(damage.at + damage.bytes.size())});

    ASSERT_TRUE(finding);
    ASSERT_FALSE(finding->stopped) << "the build did not end in time";
    std::uint64_t end = 0;
    for (const ByteRun& run : finding->freeRuns) {
      EXPECT_GE(run.offset, end) << "runs in order, apart";
      EXPECT_GT(run.length, 0u);
      EXPECT_EQ(run.offset % kSector, 0u);
      EXPECT_EQ(run.length % kSector, 0u);
      end = run.End();
    }
    EXPECT_LE(end, sound.size()) << "the map stays inside the drive";
    if (!finding->doubts.empty()) {
      ++doubted;
    } else if (finding->fileSystems.empty()) {
      ++unread;
      EXPECT_THAT(finding->freeRuns, ::testing::ElementsAre(ByteRun{0, sound.size()}));
    } else {
      ++trusted;
    }
  }
  std::cout << testing_support::KindName(kind) << ": " << cases << " damaged images (seed " << seed << "): " << trusted
            << " maps used, " << doubted << " file systems set aside as damaged, " << unread << " not read\n";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DamagedFileSystemCorpus,
                         ::testing::Values(FileSystemKind::Fat32, FileSystemKind::Exfat, FileSystemKind::Ntfs,
                                           FileSystemKind::Ext4),
                         [](const ::testing::TestParamInfo<FileSystemKind>& info) {
                           return std::string(testing_support::KindName(info.param));
                         });

}  // namespace
}  // namespace platform
