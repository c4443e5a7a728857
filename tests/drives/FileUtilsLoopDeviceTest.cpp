/*
 * Checks how read-only state and sizes are reported for a real block device, which takes root,
 * losetup and, for one test, the right to mount. Each test attaches a LoopDevice to the image, may
 * mount it, and calls UseDevice, which maps the letter and installs a kernel for the queries that
 * follow. A missing right or device skips the test. The helpers undo their work in their
 * destructors, so the order of declaration sets the order of cleanup.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cstdio>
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

// Runs a shell command and returns what it prints, less trailing newlines and spaces. A pipe that
// cannot be opened gives an empty string, and the exit status is not looked at, so callers judge
// by the text.
std::string CommandOutput(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

// A loop device over an image for the life of the object; empty when it could not be made.
class LoopDevice {
 public:
  LoopDevice(const std::string& image, bool readOnly) {
    const std::string tool = testing_support::FindTool("losetup");
    if (tool.empty()) return;
    // -f takes the first free loop device and --show prints its name, which is how the test learns
    // which one was attached.
    path_ = CommandOutput(testing_support::Quoted(tool) + " -f --show " + (readOnly ? "-r " : "") +
                          testing_support::Quoted(image) + " 2>/dev/null");
    // Any other output counts as a failed attach; the empty path then tells the destructor to
    // detach nothing.
    if (path_.rfind("/dev/", 0) != 0) path_.clear();
  }
  ~LoopDevice() {
    if (!path_.empty()) {
      (void)std::system((testing_support::Quoted(testing_support::FindTool("losetup")) + " -d " +
                         testing_support::Quoted(path_) + " 2>/dev/null")
                            .c_str());
    }
  }
  // A copy would detach the same device a second time.
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file system of `device` mounted read-only at `folder`, unmounted at the end.
class ReadOnlyMount {
 public:
  ReadOnlyMount(const std::string& device, const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(folder);
    mounted_ = ::mount(device.c_str(), folder.c_str(), "ext4", MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyMount() {
    // MNT_DETACH takes the mount out of the tree at once even if something still uses it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Real loop devices over an ext4 image, mapped to T: through drives.conf.
class FileUtilsLoopDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    ASSERT_TRUE(testing_support::MakeExt4Image(image_, "0badcafe-1234-4abc-8def-0123456789ab",
                                               "LOOPED", 8));
  }
  void TearDown() override {
    // This also runs after a skipped SetUp or test, when no kernel was installed and previous_
    // holds nothing to restore.
    if (previous_set_) platform::SetCurrentKernel(previous_);
  }
  // Maps `device` to T: and installs a native kernel that sees it.
  void UseDevice(const std::string& device) {
    WriteTextFile(platform::ConfigFolder() + "drives.conf", "T: " + device + "\n");
    kernel_.emplace();
    previous_ = platform::SetCurrentKernel(&*kernel_);
    previous_set_ = true;
  }

  ScratchFolder scratch_;
  ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
  const std::string image_ = scratch_ / "loop.img";
  std::optional<platform::LinuxKernel> kernel_;
  platform::Kernel* previous_ = nullptr;
  bool previous_set_ = false;
};

}  // namespace

TEST_F(FileUtilsLoopDeviceTest, AWriteProtectedDeviceIsReadOnly) {
  LoopDevice loop(image_, /*readOnly=*/true);
  if (loop.path().empty()) GTEST_SKIP() << "no loop device could be set up here";
  UseDevice(loop.path());
  EXPECT_TRUE(IsDriveReadOnly('T'));
  TViewDriveParams params;
  GetViewDriveParams('T', params);
  EXPECT_EQ(params.Access, "R/O");
  EXPECT_EQ(params.VolumeLabel, "LOOPED");
  EXPECT_EQ(params.SerialNumber, 0x0BADCAFEu);
  EXPECT_EQ(params.TotalSpace, 8 << 20);  // not mounted: the device's size, nothing free
  EXPECT_EQ(params.FreeSpace, 0);
}

TEST_F(FileUtilsLoopDeviceTest, AWritableUnmountedDeviceIsReadWriteAndUntouched) {
  const auto before = FingerprintOf(image_);
  {
    // The inner scope detaches the device before the image is read again, so the second
    // fingerprint is taken with the device gone.
    LoopDevice loop(image_, /*readOnly=*/false);
    if (loop.path().empty()) GTEST_SKIP() << "no loop device could be set up here";
    UseDevice(loop.path());
    EXPECT_FALSE(IsDriveReadOnly('T'));
    TViewDriveParams params;
    GetViewDriveParams('T', params);
    EXPECT_EQ(params.Access, "R/W");
    EXPECT_TRUE(params.MediaPresent);
  }
  EXPECT_TRUE(FingerprintOf(image_) == before);
}

TEST_F(FileUtilsLoopDeviceTest, AReadOnlyMountIsReadOnlyEvenOnAWritableDevice) {
  LoopDevice loop(image_, /*readOnly=*/false);
  if (loop.path().empty()) GTEST_SKIP() << "no loop device could be set up here";
  // Declared after the loop device, so it is unmounted before the device is detached.
  ReadOnlyMount mount(loop.path(), scratch_ / "mnt");
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not allowed here";
  UseDevice(loop.path());
  EXPECT_TRUE(IsDriveReadOnly('T'));
  TViewDriveParams params;
  GetViewDriveParams('T', params);
  EXPECT_EQ(params.Access, "R/O");
  // Once mounted, the total falls short of the device's 8388608 bytes because ext4 keeps some
  // blocks for its own tables.
  EXPECT_GT(params.TotalSpace, 0);
  EXPECT_LT(params.TotalSpace, 8 << 20);  // the file system's size, from the mount
  EXPECT_GT(params.FreeSpace, 0);
}
