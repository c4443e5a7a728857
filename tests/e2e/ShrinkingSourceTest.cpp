// salvix-recover on an image cut short while it is scanned: the scan ends
// with a line that says so and status 1, and the open file holds only what
// was really read, never zeros for the sectors that are gone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CardImage.h"
#include "ProgramRun.h"

namespace e2e {
namespace {

constexpr std::uint64_t kSectors = 8192;
constexpr std::uint64_t kSectorsLeft = 2048;
// One-sector files at sectors 0..299, each with its log line, then one long
// file from sector 300: the program stalls on its output long before that.
constexpr std::uint64_t kLongFileStart = 300;

class ShrinkingSourceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("salvix-shrink-" + std::to_string(::getpid()) + "-" + TestFolderName());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    catalogue_ = root_ / "formats.ini";
    WriteTestCatalogue(catalogue_);
    for (std::uint64_t s = 0; s < kSectors; ++s) {
      std::string sector(512, static_cast<char>(s % 251 + 1));  // no sector is zeros
      if (s <= kLongFileStart) sector.replace(0, 4, "PK\x03\x04", 4);
      image_ += sector;
    }
    std::ofstream(root_ / "image.img", std::ios::binary) << image_;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  fs::path catalogue_;
  std::string image_;
};

TEST_P(ShrinkingSourceTest, ImageCutShortEndsTheScanWithStatusOneAndNoPaddedFile) {
  std::vector<std::string> argv = {std::string(SALVIX_BIN_DIR) + "/salvix-recover", "--formats", catalogue_,
                                   "--types", "zip", "--sectors-per-read", "64", "--out", root_ / "out",
                                   root_ / "image.img"};
  if (!GetParam()) argv.push_back("--no-read-ahead");
  ProgramOptions options;
  options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
  const ProgramResult result = RunProgramHeld(argv, root_ / "run", options, "Recovering file: archive1.zip...", [&] {
    fs::resize_file(root_ / "image.img", kSectorsLeft * 512);
  });

  EXPECT_EQ(result.exitStatus, 1) << result.err;
  const auto lines = result.OutLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2],
              ::testing::MatchesRegex("Error: Disk [A-Z]:\\\\ shrank during the scan from 8192 to 2048 sectors; the "
                                      "scan ends at sector 2048\\."));
  EXPECT_EQ(lines.back(), "Recovery encountered an fatal error.");
  const std::string longFile = ReadWholeFile(root_ / "out" / ("archive" + std::to_string(kLongFileStart + 1) + ".zip"));
  EXPECT_EQ(longFile, image_.substr(kLongFileStart * 512, (kSectorsLeft - kLongFileStart) * 512));
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ShrinkingSourceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReadAhead" : "ReadInTurn"; });

}  // namespace
}  // namespace e2e
