/*
 * Checks the drive queries against real disk images read through the native Linux kernel class,
 * not a simulated one. SetUp makes the images, writes the letter mapping, builds the kernel on an
 * empty device tree and installs it as the current one; the tests then ask by letter, and TearDown
 * puts the earlier kernel back. The last test takes fingerprints before and after a full probe to
 * show that looking at a drive leaves its image alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "drives/FileUtils.h"
#include "platform/ConfigFolder.h"
#include "platform/linux/LinuxKernel.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

using testing_support::FingerprintOf;
using testing_support::ScopedEnv;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {

// Both sizes restate in bytes what SetUp asks of the image makers: 1440 KiB is 1474560 and 8 MiB
// is 8388608, so a changed image size must be changed here too.
constexpr std::uint64_t kFatBytes = 1440 * 1024;
constexpr std::uint64_t kExtBytes = 8 << 20;

// Real FAT and ext4 images made here, mapped to E: and F: through drives.conf
// in a private configuration folder; no block devices (an empty sysfs).
class FileUtilsImageTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MakeVfatImage(fat_, "ABCD1234", "SALVIXCARD", 1440));
    ASSERT_TRUE(testing_support::MakeExt4Image(ext_, "5a1f0e2d-9abc-4ef0-8234-56789abcdef0",
                                               "Salvix Data", 8));
    WriteTextFile(platform::ConfigFolder() + "drives.conf", "E: " + fat_ + "\nF: " + ext_ + "\n");
    std::filesystem::create_directories(scratch_.path() / "sys/class/block");
    platform::LinuxKernel::Options options;
    options.sysfsRoot = scratch_ / "sys";
    options.mountinfoPath = scratch_ / "no-mounts";
    kernel_.emplace(options);
    previous_ = platform::SetCurrentKernel(&*kernel_);
  }
  void TearDown() override { platform::SetCurrentKernel(previous_); }

  // Declared first because the members below build their paths from it; it is also destroyed after
  // them.
  ScratchFolder scratch_;
  ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
  const std::string fat_ = scratch_ / "card.img";
  const std::string ext_ = scratch_ / "disk.img";
  std::optional<platform::LinuxKernel> kernel_;
  platform::Kernel* previous_ = nullptr;
};

}  // namespace

TEST_F(FileUtilsImageTest, AFatImageShowsItsLabelAndSerialAsSet) {
  TViewDriveParams params;
  GetViewDriveParams('E', params);
  EXPECT_EQ(params.Letter, 'E');
  EXPECT_EQ(params.TypeName, "Fixed");
  EXPECT_EQ(params.Access, "R/W");
  EXPECT_EQ(params.TotalSpace, static_cast<std::int64_t>(kFatBytes));  // unmounted: its size
  EXPECT_EQ(params.FreeSpace, 0);
  EXPECT_EQ(params.SerialNumber, 0xABCD1234u);
  EXPECT_EQ(params.VolumeLabel, "SALVIXCARD");
  EXPECT_TRUE(params.MediaPresent);
}

TEST_F(FileUtilsImageTest, AnExt4ImageShowsItsLabelAndSerialAsSet) {
  TViewDriveParams params;
  GetViewDriveParams('F', params);
  EXPECT_EQ(params.TotalSpace, static_cast<std::int64_t>(kExtBytes));
  // The serial is the first eight hex digits of the UUID given in SetUp, 5a1f0e2d.
  EXPECT_EQ(params.SerialNumber, 0x5A1F0E2Du);
  EXPECT_EQ(params.VolumeLabel, "Salvix Data");
  EXPECT_TRUE(params.MediaPresent);
}

TEST_F(FileUtilsImageTest, ALetterWithoutADriveHasNoMedium) {
  TViewDriveParams params;
  GetViewDriveParams('Q', params);
  EXPECT_EQ(params.Letter, 'Q');
  EXPECT_EQ(params.TypeName, "Unknown");
  EXPECT_FALSE(params.MediaPresent);
  EXPECT_EQ(params.Access, "");
}

TEST_F(FileUtilsImageTest, AFullDriveListProbeLeavesEveryImageUntouched) {
  const auto fatBefore = FingerprintOf(fat_);
  const auto extBefore = FingerprintOf(ext_);
  // Counts the top level of the folder, so a file left beside the images would show up even if
  // both kept their bytes.
  const auto folderBefore = std::distance(std::filesystem::directory_iterator(scratch_.path()),
                                          std::filesystem::directory_iterator());
  const platform::DWORD drives = platform::CurrentKernel().GetLogicalDrives();
  // E is bit 4 and F is bit 5, so the mask must be 0x30; a wrong mask stops here, before the loop
  // could pass by visiting nothing.
  ASSERT_EQ(drives, (1u << ('E' - 'A')) | (1u << ('F' - 'A')));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!(drives & (1u << (letter - 'A')))) continue;
    TViewDriveParams params;
    GetViewDriveParams(letter, params);
    EXPECT_TRUE(params.MediaPresent) << letter;
    EXPECT_TRUE(IsDiskInDrive(letter));
    EXPECT_FALSE(IsDriveReadOnly(letter));
  }
  EXPECT_TRUE(FingerprintOf(fat_) == fatBefore);
  EXPECT_TRUE(FingerprintOf(ext_) == extBefore);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_.path()),
                          std::filesystem::directory_iterator()),
            folderBefore);
}
