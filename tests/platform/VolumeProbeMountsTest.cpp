/*
 * Checks how a single line of the kernel's mountinfo table is parsed and how a device number is
 * turned into the mount that represents it. The parsing cases hand lines straight to
 * ParseMountInfoLine. The lookup cases write a small table and a fake sysfs tree into a scratch
 * folder and pass both paths to FindMountOfDevice, so their answers do not depend on the machine.
 * The last test leaves the paths out and asks about the real root file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/linux/VolumeProbe.h"
#include "platform/linux/VolumeProbeInternal.h"
#include "support/FakeSysfs.h"
#include "support/ScratchFolder.h"

namespace probe = platform::probe;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

// When parses is false the remaining fields are fillers that are not compared.
struct MountLineCase {
  const char* line;
  bool parses;
  const char* mountPoint;
  const char* source;
  unsigned major, minor;
  bool readOnly;
  const char* root;
};

class ParseMountInfoLineTest : public testing::TestWithParam<MountLineCase> {};

TEST_P(ParseMountInfoLineTest, ReadsTheFieldsTheProbesNeed) {
  const MountLineCase& c = GetParam();
  const auto parsed = probe::ParseMountInfoLine(c.line);
  ASSERT_EQ(parsed.has_value(), c.parses);
  // The assertion above only shows that the outcome agrees with the case, so an expected rejection
  // gets here too, with an empty optional that must not be dereferenced.
  if (!parsed) return;
  EXPECT_EQ(parsed->entry.mountPoint, c.mountPoint);
  EXPECT_EQ(parsed->entry.source, c.source);
  EXPECT_EQ(parsed->entry.major, c.major);
  EXPECT_EQ(parsed->entry.minor, c.minor);
  EXPECT_EQ(parsed->entry.readOnly, c.readOnly);
  EXPECT_EQ(parsed->root, c.root);
}

// A mount is read-only if "ro" stands among its own options (My Card) or among the file system's
// options at the end (/mnt/img, which is rw in the first list). It must be a whole option:
// errors=ro does not count. The escape \040 is octal for 32, a space. The rejected lines are an
// empty one, one without the lone dash, one with 8-1 for 8:1, and one that ends after the type.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseMountInfoLineTest,
    testing::Values(
        MountLineCase{"27 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw,errors=remount-ro", true, "/",
                      "/dev/sda1", 8, 1, false, "/"},
        MountLineCase{"90 27 8:17 / /media/me/CARD rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw",
                      true, "/media/me/CARD", "/dev/sdb1", 8, 17, false, "/"},
        MountLineCase{"91 27 8:18 / /media/me/My\\040Card ro,nosuid - vfat /dev/sdb2 ro", true,
                      "/media/me/My Card", "/dev/sdb2", 8, 18, true, "/"},
        MountLineCase{"92 27 7:0 / /mnt/img rw,relatime - ext4 /dev/loop0 ro", true, "/mnt/img",
                      "/dev/loop0", 7, 0, true, "/"},
        MountLineCase{"93 27 8:1 /home/me/share /srv/share rw - ext4 /dev/sda1 rw", true,
                      "/srv/share", "/dev/sda1", 8, 1, false, "/home/me/share"},
        MountLineCase{"94 27 8:1 / /x rw,errors=ro - ext4 /dev/sda1 rw", true, "/x", "/dev/sda1",
                      8, 1, false, "/"},
        MountLineCase{"", false, "", "", 0, 0, false, ""},
        MountLineCase{"27 1 8:1 / / rw,relatime ext4 /dev/sda1 rw", false, "", "", 0, 0, false, ""},
        MountLineCase{"27 1 8-1 / / rw - ext4 /dev/sda1 rw", false, "", "", 0, 0, false, ""},
        MountLineCase{"27 1 8:1 / / rw - ext4", false, "", "", 0, 0, false, ""}));

class FindMountOfDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FakeSysfs sysfs(scratch_.path() / "sys");
    // sysfs knows sdc1 as 8:33, but the table below lists its mount under 0:45, so only the source
    // name /dev/sdc1 can connect the two.
    sysfs.AddDisk("sdc", 8, 32);
    sysfs.AddPartition("sdc", "sdc1", 8, 33);
    // The stray second line has valid mounts after it, which must still be found: a line that does
    // not parse is passed over and does not end the search.
    WriteTextFile(mountinfo(),
                  "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                  "this line is not a mount\n"
                  "60 27 8:17 /photos /srv/photos rw - vfat /dev/sdb1 rw\n"
                  "61 27 8:17 / /media/CARD ro,nosuid - vfat /dev/sdb1 rw\n"
                  "62 27 0:45 / /data rw - btrfs /dev/sdc1 rw,subvol=/\n");
  }
  std::string mountinfo() const { return scratch_ / "mountinfo"; }
  std::string sysfs() const { return scratch_ / "sys"; }

  ScratchFolder scratch_;
};

TEST_F(FindMountOfDeviceTest, FindsTheMountOfADevice) {
  const auto mount = probe::FindMountOfDevice(8, 1, mountinfo(), sysfs());
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->mountPoint, "/");
  EXPECT_FALSE(mount->readOnly);
}

TEST_F(FindMountOfDeviceTest, PrefersTheWholeFileSystemOverABindMount) {
  // The bind mount of /photos comes first in the table. Taking the first 8:17 entry would give
  // /srv/photos and a writable mount, not the read-only /media/CARD.
  const auto mount = probe::FindMountOfDevice(8, 17, mountinfo(), sysfs());
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->mountPoint, "/media/CARD");
  EXPECT_TRUE(mount->readOnly);
}

TEST_F(FindMountOfDeviceTest, MatchesAnAnonymousMountByItsSource) {
  const auto mount = probe::FindMountOfDevice(8, 33, mountinfo(), sysfs());
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->mountPoint, "/data");
  EXPECT_EQ(mount->source, "/dev/sdc1");
}

TEST_F(FindMountOfDeviceTest, UnmountedDeviceHasNoMount) {
  // 8:32 is the whole disk, which sysfs knows; the mount of its partition must not be reported for
  // it. 8:2 appears in neither the table nor the fake sysfs.
  EXPECT_FALSE(probe::FindMountOfDevice(8, 32, mountinfo(), sysfs()));
  EXPECT_FALSE(probe::FindMountOfDevice(8, 2, mountinfo(), sysfs()));
}

TEST_F(FindMountOfDeviceTest, MissingMountInfoMeansNothingIsMounted) {
  EXPECT_FALSE(probe::FindMountOfDevice(8, 1, scratch_ / "absent", sysfs()));
}

TEST(FindMountOfDevice, FindsTheRootFileSystemOfThisMachine) {
  struct stat facts {};
  ASSERT_EQ(::stat("/", &facts), 0);
  // Linux uses major 0 for file systems without a block device of their own number, such as
  // overlayfs, tmpfs and btrfs.
  if (::major(facts.st_dev) == 0) GTEST_SKIP() << "the root file system has no block device here";
  const auto mount = probe::FindMountOfDevice(::major(facts.st_dev), ::minor(facts.st_dev));
  ASSERT_TRUE(mount);
}
