// Real block devices: loop devices over images made by the test. They need
// root; without it the tests skip and say why.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives/IORoutines.h"
#include "platform/linux/LinuxKernel.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Runs a command through the shell and returns its standard output without trailing newlines. An
// empty string means that the pipe did not open, the command exited non-zero or it printed
// nothing; callers cannot tell these apart.
std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 256> chunk;
  while (std::fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
  if (::pclose(pipe) != 0) return "";
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

class LinuxKernelLoopDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, but gtest still calls TearDown. root_ and loop_ are then
    // empty and mounted_ is false, which is why TearDown checks each before acting.
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    root_ = fs::temp_directory_path() /
            ("salvix-loop-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "mnt");
    options_.configFolder = (root_ / "config").string();
    image_ = (root_ / "disk.img").string();
  }
  void TearDown() override {
    // Undoes the set-up from the top down: the current kernel is cleared before its object is
    // destroyed, the mount goes before the loop device under it, and the folder is deleted last.
    // With the volume still mounted, remove_all would walk into it.
    FinalizeIORoutines();
    SetCurrentKernel(nullptr);
    kernel_.reset();
    if (mounted_) ::umount((root_ / "mnt").c_str());
    if (!loop_.empty()) Shell("losetup -d " + loop_);
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Attaches the image; extra losetup options such as "-b 4096" or "-r".
  bool Attach(const std::string& options) {
    // -f picks a free loop device and --show prints its path, which becomes loop_. The options
    // stay unquoted so that "-b 4096" reaches losetup as two words.
    loop_ = Shell("losetup -f --show " + options + " '" + image_ + "'");
    return !loop_.empty();
  }
  std::vector<std::uint8_t> WritePattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // The value is cut to one byte, so i * 31 alone would repeat in each 4096-byte block. Adding i
    // / 4096 shifts each block by one: bytes 0, 4096 and 8192 become 0, 1 and 2, so a read from
    // the wrong block shows in the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
    std::ofstream(image_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }
  // Needs a successful Attach, as it maps loop_. A failed mapping is recorded with its error text
  // but does not stop the test; the caller then goes on with '?'.
  char Map() {
    kernel_ = std::make_unique<LinuxKernel>(options_);
    std::string error;
    const std::optional<char> letter = kernel_->MapSource(loop_, 0, &error);
    EXPECT_TRUE(letter) << error;
    return letter.value_or('?');
  }

  fs::path root_;
  std::string image_;
  std::string loop_;
  bool mounted_ = false;
  LinuxKernel::Options options_;
  std::unique_ptr<LinuxKernel> kernel_;
};

TEST_F(LinuxKernelLoopDevice, SectorSizeAndCountComeFromTheDevice) {
  const std::vector<std::uint8_t> bytes = WritePattern(1024 * 1024);
  ASSERT_TRUE(Attach("-b 4096")) << "losetup failed";
  const char letter = Map();
  SetCurrentKernel(kernel_.get());
  InitIORoutines();
  const auto drive = static_cast<std::uint8_t>(letter - 'A' + 1);
  TDiskGeometry geometry;

  ASSERT_TRUE(GetDiskGeometry(drive, geometry));
  EXPECT_EQ(geometry.BytesPerSector, 4096u);
  EXPECT_EQ(geometry.TotalSectors, 256u);
  EXPECT_EQ(geometry.MediaKind, 3);

  std::vector<std::uint8_t> buffer(256 * 4096);
  ASSERT_TRUE(ReadSectors(drive, 0, 256, buffer.data()));
  EXPECT_EQ(buffer, bytes);
  // Sector 255 is the last of 1 MiB / 4096 = 256, so two sectors from there run one past the end
  // and the read must fail.
  EXPECT_FALSE(ReadSectors(drive, 255, 2, buffer.data()));
}

TEST_F(LinuxKernelLoopDevice, ReadOnlyDeviceIsWriteProtected) {
  WritePattern(64 * 1024);
  ASSERT_TRUE(Attach("-r")) << "losetup failed";
  const std::string device = std::string("\\\\.\\") + Map() + ":";
  // Access 0 asks for neither reading nor writing. The open has to succeed, so that the refusal
  // comes from the writability query.
  const HANDLE handle = kernel_->CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD returned = 0;

  EXPECT_EQ(kernel_->DeviceIoControl(handle, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr),
            FALSE);
  EXPECT_EQ(kernel_->GetLastError(), ERROR_WRITE_PROTECT);
  kernel_->CloseHandle(handle);
}

TEST_F(LinuxKernelLoopDevice, MountedReadOnlyVolumeAnswersFromItsMount) {
  // The file system is made in the image before losetup attaches it, since the read-only loop
  // device would refuse mkfs.
  ASSERT_EQ(std::system(("truncate -s 16M '" + image_ + "' && mkfs.ext4 -q -L SALVIXEXT '" + image_ + "'").c_str()),
            0);
  ASSERT_TRUE(Attach("-r")) << "losetup failed";
  if (::mount(loop_.c_str(), (root_ / "mnt").c_str(), "ext4", MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "ext4 cannot be mounted here";
  }
  mounted_ = true;
  const char letter = Map();
  const std::string root = std::string(1, letter) + ":\\";
  char label[261] = "";
  DWORD flags = 0;

  ASSERT_EQ(kernel_->GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, &flags, nullptr, 0),
            TRUE);
  EXPECT_STREQ(label, "SALVIXEXT");
  EXPECT_EQ(flags & FILE_READ_ONLY_VOLUME, FILE_READ_ONLY_VOLUME);

  ULONGLONG toCaller = 0, total = 0, free = 0;
  ASSERT_EQ(kernel_->GetDiskFreeSpaceExA(root.c_str(), &toCaller, &total, &free), TRUE);
  EXPECT_GT(total, 0u);
  EXPECT_LT(total, 16u * 1024 * 1024);  // the file system's size, not the device's
  EXPECT_GT(free, 0u);

  // Recovered does not exist on the fresh file system, so a path still to be created must also be
  // matched to the mount it would land on.
  EXPECT_EQ(kernel_->IsPathOnDrive((root_ / "mnt" / "Recovered" / "x").c_str(), letter), TRUE);
  EXPECT_EQ(kernel_->IsPathOnDrive("/proc/self", letter), FALSE);
}

TEST_F(LinuxKernelLoopDevice, ImageDriveHoldsThePathsOfItsAttachedMount) {
  ASSERT_EQ(std::system(("truncate -s 16M '" + image_ + "' && mkfs.ext4 -q '" + image_ + "'").c_str()), 0);
  ASSERT_TRUE(Attach("-r")) << "losetup failed";
  if (::mount(loop_.c_str(), (root_ / "mnt").c_str(), "ext4", MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "ext4 cannot be mounted here";
  }
  mounted_ = true;
  kernel_ = std::make_unique<LinuxKernel>(options_);
  std::string error;
  // Maps the image file and not loop_, so Map() does not fit here. Paths under mnt count as this
  // drive's only if the kernel links the image to the loop device mounted there.
  const std::optional<char> letter = kernel_->MapSource(image_, 0, &error);
  ASSERT_TRUE(letter) << error;

  EXPECT_EQ(kernel_->IsPathOnDrive((root_ / "mnt" / "out").c_str(), *letter), TRUE);
  EXPECT_EQ(kernel_->IsPathOnDrive("/proc/self", *letter), FALSE);
}

}  // namespace
