/*
 * Checks how a block device is named, traced to its whole disk, tested for its read-only mark and
 * matched with the file system a folder lives on. A fake sysfs tree in a scratch folder takes the
 * place of /sys, and a written mountinfo file that of the system's own. Real paths still supply
 * device numbers through stat, so the fake machine is given the real number, or mountinfo a line
 * for it, to make the two sides agree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>

#include "platform/linux/VolumeProbe.h"
#include "support/FakeSysfs.h"
#include "support/ScratchFolder.h"

namespace probe = platform::probe;
using testing_support::FakeSysfs;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {

// sda with partitions sda1..sda3, dm-0 stacked on sda3, sdb with sdb1, and a
// read-only sr0. Numbers are fake (major 250) except the one a test pins.
class FakeMachine {
 public:
  // A test pins one device to a real number so that a path's stat result leads to that device in
  // the fake tree. Major 0 means no pin: the device then gets a fake number and has to be reached
  // through mountinfo.
  FakeMachine(const std::filesystem::path& root, const std::string& pinnedName = "",
              unsigned pinnedMajor = 0, unsigned pinnedMinor = 0)
      : sysfs_(root) {
    auto number = [&](const std::string& name) {
      if (name == pinnedName && pinnedMajor != 0) return std::pair{pinnedMajor, pinnedMinor};
      unsigned minor = next_++;
      // A real file system may also use major 250, so the pinned minor is stepped over. With sda1
      // pinned to 250:2, sda gets 0, sda2 gets 1 and sda3 gets 3.
      if (pinnedMajor == 250 && minor == pinnedMinor) minor = next_++;
      numbers_[name] = {250, minor};
      // 250u matches the unsigned pair returned above; a lambda without a declared return type
      // needs the same type from all its returns.
      return std::pair{250u, minor};
    };
    auto [a, b] = number("sda");
    sysfs_.AddDisk("sda", a, b);
    for (const char* part : {"sda1", "sda2", "sda3"}) {
      auto [m, n] = number(part);
      sysfs_.AddPartition("sda", part, m, n);
    }
    std::tie(a, b) = number("sdb");
    sysfs_.AddDisk("sdb", a, b);
    std::tie(a, b) = number("sdb1");
    sysfs_.AddPartition("sdb", "sdb1", a, b, /*readOnly=*/true);
    std::tie(a, b) = number("dm-0");
    sysfs_.AddStacked("dm-0", a, b, {"sda3"});
    std::tie(a, b) = number("sr0");
    sysfs_.AddDisk("sr0", a, b, /*readOnly=*/true);
  }
  void AddLoop(const std::string& name, const std::string& backingFile) {
    sysfs_.AddLoop(name, 250, next_++, backingFile);
  }
  std::string root() const { return sysfs_.root().string(); }
  // Knows the devices that got a fake number in the constructor. For other names, the pinned one
  // and loop devices included, operator[] adds and returns 0:0.
  std::pair<unsigned, unsigned> NumberOf(const std::string& name) { return numbers_[name]; }

 private:
  FakeSysfs sysfs_;
  std::map<std::string, std::pair<unsigned, unsigned>> numbers_;
  unsigned next_ = 0;
};

}  // namespace

TEST(DeviceIsReadOnly, ReadsTheDevicesRoAttribute) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  EXPECT_TRUE(probe::DeviceIsReadOnly("sr0", machine.root()));
  // sdb1 is marked read-only but its disk is not, so the answer has to come from the partition's
  // own entry.
  EXPECT_TRUE(probe::DeviceIsReadOnly("sdb1", machine.root()));
  EXPECT_FALSE(probe::DeviceIsReadOnly("sda", machine.root()));
  EXPECT_FALSE(probe::DeviceIsReadOnly("sda1", machine.root()));
}

TEST(DeviceIsReadOnly, UnknownOrMalformedNamesAreNotReadOnly) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  // sr0 is read-only, so "../sr0" and "sda/../sr0" could come out true if the name were joined to
  // the sysfs path unchecked.
  for (const char* name : {"nosuch", "", "..", "../sr0", "sda/../sr0"}) {
    EXPECT_FALSE(probe::DeviceIsReadOnly(name, machine.root())) << name;
  }
}

TEST(BlockDeviceName, FollowsTheDeviceNumber) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  for (const char* name : {"sda", "sda2", "sdb1", "dm-0"}) {
    const auto [major, minor] = machine.NumberOf(name);
    EXPECT_EQ(probe::BlockDeviceName(major, minor, machine.root()), name);
  }
  EXPECT_FALSE(probe::BlockDeviceName(251, 7, machine.root()));
}

struct DiskCase {
  const char* device;
  std::optional<std::string> disk;
};

class WholeDiskNameTest : public testing::TestWithParam<DiskCase> {};

TEST_P(WholeDiskNameTest, NamesTheDiskAPartitionBelongsTo) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  EXPECT_EQ(probe::WholeDiskName(GetParam().device, machine.root()), GetParam().disk);
}

// A stacked device counts as its own whole disk: dm-0 gives dm-0, not the sda beneath it. A name
// that contains a path is refused even though it ends in a known partition.
INSTANTIATE_TEST_SUITE_P(Devices, WholeDiskNameTest,
                         testing::Values(DiskCase{"sda", "sda"}, DiskCase{"sda1", "sda"},
                                         DiskCase{"sda3", "sda"}, DiskCase{"sdb1", "sdb"},
                                         DiskCase{"dm-0", "dm-0"}, DiskCase{"nosuch", std::nullopt},
                                         DiskCase{"", std::nullopt},
                                         DiskCase{"../../class/block/sda1", std::nullopt}));

// Where the folder's file system lives, the device scanned, and whether the
// folder counts as being on that drive.
struct SameDriveCase {
  const char* holder;
  const char* scanned;
  bool onDrive;
};

class PathIsOnDeviceTest : public testing::TestWithParam<SameDriveCase> {
 protected:
  // Builds the fake machine so that the scratch folder's real file system
  // appears to live on `holder`: by its device number, or for anonymous
  // numbers (tmpfs, overlay) by a mountinfo line naming /dev/holder.
  void PlaceScratchOn(const std::string& holder) {
    struct stat facts {};
    ASSERT_EQ(::stat(scratch_.path().c_str(), &facts), 0);
    const unsigned major = ::major(facts.st_dev), minor = ::minor(facts.st_dev);
    machine_.emplace(scratch_.path() / "sys", holder, major, minor);
    std::string mountinfo;
    if (major == 0) {
      // The third field is the number stat reported, and the field after the type names the
      // source. The mount point /fake is not the scratch folder's path, so the line has to be
      // matched by its number.
      mountinfo = "40 1 0:" + std::to_string(minor) + " / /fake rw - ext4 /dev/" + holder + " rw\n";
    }
    WriteTextFile(mountinfoPath(), mountinfo);
  }
  std::string mountinfoPath() const { return scratch_ / "mountinfo"; }

  // Declared before machine_ so that it is destroyed after it: the fake sysfs tree lies inside
  // this folder.
  ScratchFolder scratch_;
  std::optional<FakeMachine> machine_;
};

TEST_P(PathIsOnDeviceTest, DecidesByDeviceNotByText) {
  PlaceScratchOn(GetParam().holder);
  EXPECT_EQ(probe::PathIsOnDevice(scratch_.path().string(), GetParam().scanned, machine_->root(),
                                  mountinfoPath()),
            GetParam().onDrive);
}

TEST_P(PathIsOnDeviceTest, AFolderNotYetCreatedIsJudgedByItsNearestAncestor) {
  PlaceScratchOn(GetParam().holder);
  // None of these three folders exists, so the nearest ancestor is the scratch folder and the
  // expected answers stay the same as in the test above.
  EXPECT_EQ(probe::PathIsOnDevice(scratch_ / "Recovered/deep/er/", GetParam().scanned,
                                  machine_->root(), mountinfoPath()),
            GetParam().onDrive);
}

// A whole disk and its partitions match in both directions, while two partitions of one disk do
// not. dm-0 is followed down to sda3 and from there to sda, but not across to sda1. Unknown, empty
// or path-like names give false.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PathIsOnDeviceTest,
    testing::Values(SameDriveCase{"sda1", "sda1", true},   // the scanned partition itself
                    SameDriveCase{"sda1", "sda", true},    // a partition of the scanned disk
                    SameDriveCase{"sda", "sda1", true},    // the disk the scanned partition is on
                    SameDriveCase{"sda2", "sda1", false},  // another partition of the same disk
                    SameDriveCase{"sdb1", "sda", false},   // another disk
                    SameDriveCase{"sdb1", "sda1", false},
                    SameDriveCase{"dm-0", "sda3", true},   // stacked on the scanned partition
                    SameDriveCase{"dm-0", "sda", true},    // stacked on a partition of the disk
                    SameDriveCase{"dm-0", "sda1", false},
                    SameDriveCase{"sda1", "nosuch", false},
                    SameDriveCase{"sda1", "", false},
                    SameDriveCase{"sda1", "../sda1", false}));

TEST(PathIsOnDevice, AnonymousFileSystemIsFoundThroughItsMountSource) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  // /proc always has an anonymous device number; pretend it is btrfs on sda2.
  struct stat facts {};
  ASSERT_EQ(::stat("/proc/self", &facts), 0);
  ASSERT_EQ(::major(facts.st_dev), 0u);
  WriteTextFile(scratch / "mountinfo",
                "40 1 0:" + std::to_string(::minor(facts.st_dev)) +
                    " / /proc rw,relatime - btrfs /dev/sda2 rw,subvol=/\n");
  // The number leads to /dev/sda2 through the mount source, and from there to its disk sda; the
  // neighbouring sda1 stays out.
  EXPECT_TRUE(probe::PathIsOnDevice("/proc/self", "sda2", machine.root(), scratch / "mountinfo"));
  EXPECT_TRUE(probe::PathIsOnDevice("/proc/self", "sda", machine.root(), scratch / "mountinfo"));
  EXPECT_FALSE(probe::PathIsOnDevice("/proc/self", "sda1", machine.root(), scratch / "mountinfo"));
}

TEST(PathIsOnDevice, FileSystemWithoutADeviceIsOnNoDrive) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  struct stat facts {};
  ASSERT_EQ(::stat("/proc/self", &facts), 0);
  // The source "proc" is no /dev path, so no block device stands behind the number.
  WriteTextFile(scratch / "mountinfo",
                "40 1 0:" + std::to_string(::minor(facts.st_dev)) + " / /proc rw - proc proc rw\n");
  for (const char* scanned : {"sda", "sda1", "sdb"}) {
    EXPECT_FALSE(probe::PathIsOnDevice("/proc/self", scanned, machine.root(), scratch / "mountinfo"));
  }
}

TEST(PathIsOnDevice, UnreadableMountInfoMeansNotOnTheDrive) {
  ScratchFolder scratch;
  FakeMachine machine(scratch.path() / "sys");
  // /proc has an anonymous number, so without mountinfo nothing links it to a device, and the
  // answer is false rather than an error.
  EXPECT_FALSE(probe::PathIsOnDevice("/proc/self", "sda", machine.root(), scratch / "missing"));
}

TEST(PathIsOnDevice, AFileSystemInALoopImageLivesWhereTheImageFileLives) {
  ScratchFolder scratch;
  const std::string image = scratch / "card.img";
  WriteTextFile(image, "image bytes");
  struct stat imageFacts {}, procFacts {};
  ASSERT_EQ(::stat(image.c_str(), &imageFacts), 0);
  ASSERT_EQ(::stat("/proc/self", &procFacts), 0);
  const unsigned imageMajor = ::major(imageFacts.st_dev), imageMinor = ::minor(imageFacts.st_dev);
  // The image file sits on sda1; /proc stands in for the file system inside it.
  FakeMachine machine(scratch.path() / "sys", "sda1", imageMajor, imageMinor);
  machine.AddLoop("loop0", image);
  std::string mountinfo = "50 1 0:" + std::to_string(::minor(procFacts.st_dev)) +
                          " / /mnt/card rw - vfat /dev/loop0 rw\n";
  // With major 0 the pin on sda1 is ignored, so a second line has to tie the image's own file
  // system to sda1.
  if (imageMajor == 0) {
    mountinfo += "51 1 0:" + std::to_string(imageMinor) + " / /tmp rw - ext4 /dev/sda1 rw\n";
  }
  WriteTextFile(scratch / "mountinfo", mountinfo);
  // The chain runs from /proc's number to /dev/loop0 in mountinfo, from loop0 to its backing file,
  // from that file's device number to sda1 and on to sda. Each of these devices counts as holding
  // the folder; sda2 beside them does not.
  EXPECT_TRUE(probe::PathIsOnDevice("/proc/self", "loop0", machine.root(), scratch / "mountinfo"));
  EXPECT_TRUE(probe::PathIsOnDevice("/proc/self", "sda1", machine.root(), scratch / "mountinfo"));
  EXPECT_TRUE(probe::PathIsOnDevice("/proc/self", "sda", machine.root(), scratch / "mountinfo"));
  EXPECT_FALSE(probe::PathIsOnDevice("/proc/self", "sda2", machine.root(), scratch / "mountinfo"));
}
