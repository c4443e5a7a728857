/*
 * Checks what is learnt about a volume from its image, namely file system type, label and a 32-bit
 * serial taken from its UUID, and the space figures of a mounted folder. The images are made
 * afresh in scratch folders. Results come as optionals: an empty one means the source could not be
 * examined, while a readable blank image gives a result with empty fields.
 */
#include <gtest/gtest.h>

#include "platform/linux/VolumeProbe.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace probe = platform::probe;
using testing_support::FingerprintOf;
using testing_support::ScratchFolder;

struct SerialCase {
  const char* uuid;
  std::uint32_t serial;
};

class VolumeSerialFromUuidTest : public testing::TestWithParam<SerialCase> {};

TEST_P(VolumeSerialFromUuidTest, GivesTheWindowsStyleSerial) {
  EXPECT_EQ(probe::VolumeSerialFromUuid(GetParam().uuid), GetParam().serial);
}

// The short FAT form is read whole, 16 digits in a row give their last 8, and a long dashed UUID
// gives its first group. Text in none of these forms, such as an ISO date, letters that are not
// hexadecimal or too few digits, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Uuids, VolumeSerialFromUuidTest,
    testing::Values(SerialCase{"ABCD-1234", 0xABCD1234u},                      // FAT
                    SerialCase{"abcd-1234", 0xABCD1234u},                      // any case
                    SerialCase{"0123456789ABCDEF", 0x89ABCDEFu},               // NTFS, low half
                    SerialCase{"12345678-9abc-def0-1234-56789abcdef0", 0x12345678u},  // ext4
                    SerialCase{"", 0u}, SerialCase{"2020-01-01-00-00-00-00", 0u},     // ISO date
                    SerialCase{"XYZW-1234", 0u}, SerialCase{"1234", 0u}));

TEST(ProbeVolumeIdentity, ReadsLabelAndSerialOfAFatImage) {
  ScratchFolder scratch;
  const std::string image = scratch / "card.img";
  ASSERT_TRUE(testing_support::MakeVfatImage(image, "ABCD1234", "SALVIXCARD"));
  const auto identity = probe::ProbeVolumeIdentity(image);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->label, "SALVIXCARD");
  EXPECT_EQ(identity->serial, 0xABCD1234u);
  EXPECT_EQ(identity->fileSystem, "vfat");
}

TEST(ProbeVolumeIdentity, FatImageWithoutLabelHasAnEmptyLabel) {
  ScratchFolder scratch;
  const std::string image = scratch / "nolabel.img";
  ASSERT_TRUE(testing_support::MakeVfatImage(image, "0BAD0F00", ""));
  const auto identity = probe::ProbeVolumeIdentity(image);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->label, "");
  EXPECT_EQ(identity->serial, 0x0BAD0F00u);
}

TEST(ProbeVolumeIdentity, ReadsLabelAndUuidOfAnExt4Image) {
  ScratchFolder scratch;
  const std::string image = scratch / "disk.img";
  ASSERT_TRUE(testing_support::MakeExt4Image(image, "5a1f0e2d-9abc-4ef0-8234-56789abcdef0",
                                             "Salvix Data"));
  const auto identity = probe::ProbeVolumeIdentity(image);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->label, "Salvix Data");
  // This is the first group of the UUID, 5a1f0e2d, read as hexadecimal.
  EXPECT_EQ(identity->serial, 0x5A1F0E2Du);
  EXPECT_EQ(identity->fileSystem, "ext4");
}

TEST(ProbeVolumeIdentity, BlankMediumIsReadableButNamesNoFileSystem) {
  ScratchFolder scratch;
  const std::string image = scratch / "blank.img";
  // 64 KiB of zeros can be read but carry no file system signature, so a result is present, unlike
  // for a missing file.
  testing_support::WriteTextFile(image, std::string(64 * 1024, '\0'));
  const auto identity = probe::ProbeVolumeIdentity(image);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->fileSystem, "");
  EXPECT_EQ(identity->label, "");
  EXPECT_EQ(identity->serial, 0u);
}

TEST(ProbeVolumeIdentity, MissingDeviceGivesNothing) {
  ScratchFolder scratch;
  EXPECT_FALSE(probe::ProbeVolumeIdentity(scratch / "absent.img"));
}

TEST(ProbeVolumeIdentity, LeavesTheImageUntouched) {
  ScratchFolder scratch;
  const std::string image = scratch / "card.img";
  ASSERT_TRUE(testing_support::MakeVfatImage(image, "ABCD1234", "UNTOUCHED"));
  const auto before = FingerprintOf(image);
  // Asserted so that the comparison below follows a probe that really read the image, not one that
  // failed.
  ASSERT_TRUE(probe::ProbeVolumeIdentity(image));
  EXPECT_TRUE(FingerprintOf(image) == before);
}

TEST(MountSpace, AnswersForAMountedFolder) {
  ScratchFolder scratch;
  const auto space = probe::MountSpace(scratch.path().string());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  // A file system may hold free blocks back for root, so an ordinary caller can have less than the
  // free total, but not more.
  EXPECT_LE(space->freeToCaller, space->free);
  EXPECT_LE(space->free, space->total);
}

TEST(MountSpace, FailsForAMissingFolder) {
  ScratchFolder scratch;
  EXPECT_FALSE(probe::MountSpace(scratch / "not-there"));
}
