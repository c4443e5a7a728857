/*
 * Runs LinuxKernel's volume, free-space and path queries against a machine made of plain files in
 * a temporary folder, so no real drive is touched. The fixture lays out sysfs, device,
 * configuration and mountinfo files and points the kernel's options at them. A test may then map a
 * FAT image as a drive, and must do so before its first call to Kernel(), which builds the one
 * kernel the rest of the test shares. Output variables mostly start with junk values, so a field
 * the kernel failed to write shows up as a mismatch.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/LinuxKernel.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A configuration folder, a sysfs tree with a card reader without a card
// (sdb) and one with an unformatted card (sdc), and an empty mountinfo.
class LinuxKernelVolumes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("salvix-volumes-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder under the same process id, and its old
    // drives.conf would add a drive to this test.
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "dev");
    AddRemovable("sdb", 0);
    AddRemovable("sdc", 16);
    // Opening the stream is what creates the file. With no mount listed, no device counts as
    // mounted, which is why the tests expect zero free bytes.
    std::ofstream(root_ / "mountinfo") << "";
    options_.sysfsRoot = (root_ / "sys").string();
    options_.devRoot = (root_ / "dev").string();
    options_.configFolder = (root_ / "config").string();
    options_.mountinfoPath = (root_ / "mountinfo").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  // The size file counts 512-byte sectors and the device file gets the matching number of zero
  // bytes: 16 sectors make 8192 bytes, and 0 sectors make an empty file that stands for a reader
  // without a card.
  void AddRemovable(const std::string& name, int sectors) {
    const fs::path dir = root_ / "sys" / "class" / "block" / name;
    fs::create_directories(dir);
    std::ofstream(dir / "size") << sectors << "\n";
    std::ofstream(dir / "removable") << "1\n";
    std::ofstream(dir / "ro") << "0\n";
    std::ofstream(root_ / "dev" / name) << std::string(sectors * 512, '\0');
  }

  // A FAT image made by mkfs.vfat, mapped as E:.
  std::string MapFatImage(const std::string& labelOption) {
    // Answers the image's path, or an empty string if truncate or mkfs.vfat failed, in which case
    // drives.conf is not written. Callers assert on that before they ask the kernel. The fixed
    // volume id ABCD1234 is the serial number the tests expect back.
    const std::string image = (root_ / "card.img").string();
    const std::string command = "truncate -s 4M '" + image + "' && mkfs.vfat " + labelOption +
                                " -i ABCD1234 '" + image + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::ofstream(root_ / "config" / "drives.conf") << "E: " << image << "\n";
    return image;
  }

  // Built on first use rather than in SetUp, so that a test can still write drives.conf. Changing
  // options_ after the first call has no effect on the kernel already built.
  LinuxKernel& Kernel() {
    if (!kernel_) kernel_ = std::make_unique<LinuxKernel>(options_);
    return *kernel_;
  }

  fs::path root_;
  LinuxKernel::Options options_;
  std::unique_ptr<LinuxKernel> kernel_;
};

TEST_F(LinuxKernelVolumes, FatImageGivesLabelSerialAndItsSize) {
  const std::string image = MapFatImage("-n SALVIXCARD");
  ASSERT_FALSE(image.empty()) << "mkfs.vfat failed";
  char label[261] = "junk";
  char fileSystem[32] = "";
  // The 99 shows that the kernel really writes the flags, since the expected answer is 0.
  DWORD serial = 0, maxComponent = 0, flags = 99;

  ASSERT_EQ(Kernel().GetVolumeInformationA("E:\\", label, sizeof label, &serial, &maxComponent, &flags, fileSystem,
                                           sizeof fileSystem),
            TRUE);
  EXPECT_STREQ(label, "SALVIXCARD");
  EXPECT_EQ(serial, 0xABCD1234u);
  EXPECT_EQ(maxComponent, 255u);
  EXPECT_EQ(flags, 0u);
  EXPECT_STREQ(fileSystem, "vfat");

  ULONGLONG toCaller = 1, total = 0, free = 1;
  ASSERT_EQ(Kernel().GetDiskFreeSpaceExA("E:\\", &toCaller, &total, &free), TRUE);
  // This is the full 4 MiB given to truncate, 4194304 bytes, not the smaller space FAT leaves for
  // files.
  EXPECT_EQ(total, 4u * 1024 * 1024);
  // Free space is known for a mounted volume. This image is not mounted, so both free counts are
  // overwritten with 0 while the call still succeeds.
  EXPECT_EQ(toCaller, 0u);
  EXPECT_EQ(free, 0u);
}

TEST_F(LinuxKernelVolumes, LabelIsCutToTheBuffer) {
  ASSERT_FALSE(MapFatImage("-n SALVIXCARD").empty());
  // Four bytes hold three letters and the ending zero, so SALVIXCARD comes back as SAL and the
  // call still answers TRUE.
  char label[4] = "";
  ASSERT_EQ(Kernel().GetVolumeInformationA("E:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0), TRUE);
  EXPECT_STREQ(label, "SAL");
}

TEST_F(LinuxKernelVolumes, VolumeWithoutLabelGivesEmptyLabel) {
  ASSERT_FALSE(MapFatImage("").empty());
  // The junk must be replaced by an empty string; a missing label is not an error, and the serial
  // number is still given.
  char label[261] = "junk";
  DWORD serial = 0;
  ASSERT_EQ(Kernel().GetVolumeInformationA("E:\\", label, sizeof label, &serial, nullptr, nullptr, nullptr, 0), TRUE);
  EXPECT_STREQ(label, "");
  EXPECT_EQ(serial, 0xABCD1234u);
}

TEST_F(LinuxKernelVolumes, DeviceWithoutMediumIsNotReady) {
  // sdb, the first device, is C:.
  char label[261];
  ULONGLONG total = 0;
  EXPECT_EQ(Kernel().GetVolumeInformationA("C:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
  // A known drive without a medium gives ERROR_NOT_READY, unlike an unknown root, which gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(Kernel().GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(Kernel().GetDiskFreeSpaceExA("C:\\", nullptr, &total, nullptr), FALSE);
  EXPECT_EQ(Kernel().GetLastError(), ERROR_NOT_READY);
}

TEST_F(LinuxKernelVolumes, UnmountedMediumAnswersItsSizeAndNothingFree) {
  // sdc, an unformatted card, is D:.
  ULONGLONG toCaller = 1, total = 0, free = 1;
  ASSERT_EQ(Kernel().GetDiskFreeSpaceExA("D:\\", &toCaller, &total, &free), TRUE);
  EXPECT_EQ(total, 16u * 512);
  EXPECT_EQ(toCaller, 0u);
  EXPECT_EQ(free, 0u);
  char label[261] = "junk";
  DWORD serial = 7;
  // A medium with no recognisable file system still answers TRUE, with an empty label and the
  // serial number reset from 7 to 0.
  EXPECT_EQ(Kernel().GetVolumeInformationA("D:\\", label, sizeof label, &serial, nullptr, nullptr, nullptr, 0), TRUE);
  EXPECT_STREQ(label, "");
  EXPECT_EQ(serial, 0u);
}

TEST_F(LinuxKernelVolumes, UnknownRootIsNotFound) {
  // D: exists, but a folder below it is not a root. The cast gives the null the same type as the
  // literals, without which the list's element type could not be deduced.
  for (const char* root : {"Q:\\", "", "D:\\folder", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(Kernel().GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
    EXPECT_EQ(Kernel().GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Kernel().GetDiskFreeSpaceExA(root, nullptr, nullptr, nullptr), FALSE);
    EXPECT_EQ(Kernel().GetLastError(), ERROR_PATH_NOT_FOUND);
  }
}

TEST_F(LinuxKernelVolumes, ImageThatIsNotAttachedHoldsNoPath) {
  ASSERT_FALSE(MapFatImage("-n SALVIXCARD").empty());
  // The image is mapped as E: but nothing is mounted from it, so no path can lie on it. An unknown
  // letter and a null path also answer FALSE rather than an error.
  EXPECT_EQ(Kernel().IsPathOnDrive((root_ / "out").c_str(), 'E'), FALSE);
  EXPECT_EQ(Kernel().IsPathOnDrive((root_ / "out").c_str(), 'Q'), FALSE);
  EXPECT_EQ(Kernel().IsPathOnDrive(nullptr, 'E'), FALSE);
}

}  // namespace
