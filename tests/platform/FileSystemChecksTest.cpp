// The checks that decide whether a file system's allocation map is trusted:
// its own count of free space against the map's, read from real images.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>

#include "platform/FileSystemChecks.h"
#include "support/FileSystemImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using testing_support::FileSystemKind;

constexpr std::uint64_t kMiB = 1 << 20;

// The block count follows from the size: 100 MiB gives 102400 blocks of 1024 bytes.
ClaimedFileSystem Volume(std::uint64_t bytes) {
  return {.type = "ext4", .offset = 0, .blockSize = 1024, .blockCount = bytes / 1024, .driveBytes = bytes};
}

struct CountRow {
  std::uint64_t ownFree;
  std::uint64_t mapFree;
  const char* doubt;  // empty: trusted
};

class MapAgainstOwnCount : public ::testing::TestWithParam<CountRow> {};

TEST_P(MapAgainstOwnCount, OnlyAFarSmallerMapIsDoubted) {
  const CountRow& row = GetParam();
  const auto doubt = DoubtAfterWalk(Volume(100 * kMiB), row.ownFree, row.mapFree);
  // No doubt at all is compared as an empty text, so one column serves both outcomes.
  EXPECT_EQ(doubt.value_or(""), row.doubt);
}

// The reasons count in sectors of 512 bytes: 50 MiB are 102400 and 10 MiB are 20480. A map with
// more free space than the own count passes, and so does a shortfall of 4 MiB out of 50. Half a
// MiB against nothing passes too, as a hundredth of this volume is 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Rows, MapAgainstOwnCount,
    ::testing::Values(CountRow{50 * kMiB, 50 * kMiB, ""}, CountRow{50 * kMiB, 60 * kMiB, ""},
                      CountRow{50 * kMiB, 46 * kMiB, ""},  // a count that lags a little behind
                      CountRow{0, 0, ""},
                      CountRow{kMiB / 2, 0, ""},  // less than a hundredth of the volume
                      CountRow{50 * kMiB, 10 * kMiB,
                               "its allocation map leaves 20480 sectors free where it counts 102400 free itself"},
                      CountRow{50 * kMiB, 0, "its allocation map leaves 0 sectors free where it counts 102400 free itself"}));

// Collects what the command prints until the pipe ends. The exit status is dropped, so a command
// that fails or cannot be started shows up as missing text.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// The pattern needs one capture group holding the number. Blanks between digit groups are removed,
// so "36 700 160" is read as 36700160; no match gives 0.
std::uint64_t NumberAfter(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return 0;
  std::string digits = match[1].str();
  std::erase(digits, ' ');
  return std::stoull(digits);
}

// The reader keeps a reference to the image, which must outlive it.
ReadDrive ReaderOf(const std::vector<std::uint8_t>& image) {
  return [&image](std::uint64_t offset, std::span<std::uint8_t> bytes) {
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. In an image of 1000 bytes, 20 bytes at 990 are refused because 10 remain.
    if (offset > image.size() || bytes.size() > image.size() - offset) return false;
    std::memcpy(bytes.data(), image.data() + offset, bytes.size());
    return true;
  };
}

// The expected numbers come from mdir and dumpe2fs run on the same images, so they do not rest on
// the code under test.
TEST(OwnFreeBytes, AreWhatTheFileSystemsToolsReport) {
  testing_support::ScratchFolder scratch;
  const std::string fat = scratch / "fat.img";
  const std::string ext = scratch / "ext.img";
  ASSERT_TRUE(testing_support::MakeFileSystemImage(FileSystemKind::Fat32, fat, 36));
  ASSERT_TRUE(testing_support::MakeFileSystemImage(FileSystemKind::Ext4, ext, 16));
  const auto fatBytes = testing_support::ReadImageBytes(fat);
  const auto extBytes = testing_support::ReadImageBytes(ext);
  const std::uint64_t mtoolsFree =
      NumberAfter(Output("MTOOLS_SKIP_CHECK=1 mdir -i '" + fat + "' ::"), R"(([0-9 ]+) bytes free)");
  const std::uint64_t extFree =
      NumberAfter(Output(testing_support::FindTool("dumpe2fs") + " -h '" + ext + "' 2>/dev/null"),
                  R"(Free blocks:\s+(\d+))");
  // A zero here means that a tool did not run or its text did not match, which would make the
  // comparisons below meaningless.
  ASSERT_GT(mtoolsFree, 0u);
  ASSERT_GT(extFree, 0u);
  EXPECT_EQ(OwnFreeBytes({.type = "fat32", .blockSize = 512, .blockCount = 72000, .driveBytes = fatBytes.size()},
                         ReaderOf(fatBytes)),
            mtoolsFree);
  // dumpe2fs counts free blocks, hence the factor of 1024 for the block size.
  EXPECT_EQ(OwnFreeBytes({.type = "ext4", .blockSize = 1024, .blockCount = 16384, .driveBytes = extBytes.size()},
                         ReaderOf(extBytes)),
            extFree * 1024);
  // No count is a different answer from a count of zero free bytes.
  EXPECT_EQ(OwnFreeBytes({.type = "ntfs", .blockSize = 4096, .blockCount = 1, .driveBytes = 4096}, ReaderOf(extBytes)),
            std::nullopt)
      << "NTFS keeps no count of its own";
}

}  // namespace
}  // namespace platform
