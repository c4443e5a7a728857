/*
 * Checks that a volume's label, serial number and file system type can be taken from udev's
 * database. The table cases write one record into a scratch folder and read it back through
 * UdevVolumeIdentity. The last test goes through LinuxKernel instead: it maps a drive letter to a
 * real device node, points the sysfs, configuration and udev paths at scratch folders, and expects
 * GetVolumeInformationA to answer with the record's values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/LinuxKernel.h"
#include "platform/linux/VolumeProbe.h"
#include "support/BlockDeviceNode.h"
#include "support/ScratchFolder.h"

using namespace platform;
using testing_support::ScopedEnv;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {

struct RecordCase {
  const char* name;
  const char* record;  // udev's database entry for b8:32
  const char* label;
  std::uint32_t serial;
  const char* fileSystem;
};

class UdevRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(UdevRecord, GivesTheVolumeIdentityUdevRead) {
  const ScratchFolder udev;
  // The record is found by file name alone: "b" for block device, then major:minor, matching the 8
  // and 32 passed below.
  WriteTextFile(udev.path() / "b8:32", GetParam().record);
  const std::optional<probe::VolumeIdentity> identity = probe::UdevVolumeIdentity(8, 32, udev.path().string());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->label, GetParam().label);
  EXPECT_EQ(identity->serial, GetParam().serial);
  EXPECT_EQ(identity->fileSystem, GetParam().fileSystem);
}

// The encoded label wins over the plain one, since only it keeps the space: MY\x20CARD becomes "MY
// CARD", not MY_CARD. The serial is the first eight hex digits of the UUID with the dash dropped,
// so ABCD-1234 gives 0xABCD1234 and the long ext4 UUID gives 0x0f1e2d3c; without a UUID it is 0. A
// record without file system entries still yields an identity, with empty fields.
INSTANTIATE_TEST_SUITE_P(
    Records, UdevRecord,
    ::testing::Values(
        RecordCase{"FatCard", "S:disk/by-label/CARD\nE:ID_FS_LABEL=CARD\nE:ID_FS_LABEL_ENC=CARD\nE:ID_FS_UUID=ABCD-1234\n"
                   "E:ID_FS_TYPE=vfat\nE:ID_FS_USAGE=filesystem\n", "CARD", 0xABCD1234u, "vfat"},
        RecordCase{"LabelWithSpace", "E:ID_FS_LABEL=MY_CARD\nE:ID_FS_LABEL_ENC=MY\\x20CARD\nE:ID_FS_TYPE=exfat\n",
                   "MY CARD", 0, "exfat"},
        RecordCase{"OnlyTheSafeLabel", "E:ID_FS_LABEL=OLD_CARD\nE:ID_FS_TYPE=vfat\n", "OLD_CARD", 0, "vfat"},
        RecordCase{"NoFileSystem", "E:ID_PART_TABLE_TYPE=dos\nE:DEVTYPE=disk\n", "", 0, ""},
        RecordCase{"Ext4", "E:ID_FS_UUID=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\nE:ID_FS_TYPE=ext4\n", "", 0x0f1e2d3cu,
                   "ext4"}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent record must stay distinct from one that names no file system, which gives an identity
// with empty fields.
TEST(UdevRecordMissing, IsNoIdentity) {
  const ScratchFolder udev;
  EXPECT_EQ(probe::UdevVolumeIdentity(8, 32, udev.path().string()), std::nullopt);
}

using testing_support::SomeBlockDeviceNode;

TEST(UdevRecordOfADrive, NamesTheDriveThisUserMayNotOpen) {
  const std::optional<std::string> node = SomeBlockDeviceNode();
  if (!node) GTEST_SKIP() << "this machine shows no block device node in /dev";
  struct stat info{};
  ASSERT_EQ(::stat(node->c_str(), &info), 0);
  const ScratchFolder scratch;
  // Declared before the kernel and therefore destroyed after it, since locals go in reverse order.
  const ScopedEnv refused("SALVIX_TEST_REFUSE_DIRECT_OPEN", "1");
  WriteTextFile(scratch.path() / "config" / "drives.conf", "K: " + *node + "\n");
  // The record is named after st_rdev, the number of the device the node stands for; st_dev would
  // be that of the file system holding the node.
  WriteTextFile(scratch.path() / "udev" / ("b" + std::to_string(major(info.st_rdev)) + ":" +
                                           std::to_string(minor(info.st_rdev))),
                "E:ID_FS_LABEL=CARD\nE:ID_FS_UUID=ABCD-1234\nE:ID_FS_TYPE=vfat\n");
  // The class folder is left empty, so the fake sysfs offers nothing about the volume.
  std::filesystem::create_directories(scratch.path() / "sys" / "class" / "block");
  LinuxKernel::Options options;
  options.sysfsRoot = (scratch.path() / "sys").string();
  options.configFolder = (scratch.path() / "config").string();
  options.udevDataRoot = (scratch.path() / "udev").string();
  LinuxKernel kernel(options);
  kernel.Drives();
  char label[32] = {};
  char fileSystem[32] = {};
  DWORD serial = 0;
  // The two null pointers stand for the maximum component length and the flags, which this Windows
  // call lets a caller leave out.
  ASSERT_TRUE(kernel.GetVolumeInformationA("K:\\", label, sizeof label, &serial, nullptr, nullptr, fileSystem,
                                           sizeof fileSystem))
      << kernel.GetLastError();
  EXPECT_STREQ(label, "CARD");
  EXPECT_EQ(serial, 0xABCD1234u);
  EXPECT_STREQ(fileSystem, "vfat");
}

}  // namespace
