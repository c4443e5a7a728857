/*
 * Checks how the Linux kernel layer lists block devices, gives them letters and answers drive
 * queries, without root or real devices. The fixture builds a fake sysfs tree and a folder of
 * plain files as device nodes, then points the kernel's options at them. Tests add devices first
 * and call Kernel() afterwards, because its first call builds the object from those options and
 * later calls reuse it. Tests that go through the sector routines also make that object current
 * before InitIORoutines. A separate parameterized test covers the name order on its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives/IORoutines.h"
#include "platform/linux/LinuxKernel.h"
#include "platform/linux/SysfsBlock.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct FakeDevice {
  std::string name;
  std::string parent;       // empty for a whole disk
  std::uint64_t sectors512;
  // Written to sysfs for whole disks only. A partition's own value is ignored here, and sdc1 is
  // still expected to be removable like its parent sdc.
  bool removable = false;
  bool backed = true;       // loop devices: a backing file is attached
  bool readOnly = false;
};

struct Expected {
  char letter;
  std::string sysName;
  UINT driveType;
  bool mediaPresent;
};

// A sysfs tree of the kernel's shape (class/block links into devices/) and a
// /dev folder whose nodes are plain files of the devices' sizes.
class LinuxKernelSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("salvix-sysfs-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys" / "class" / "block");
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "config");
    options_.sysfsRoot = (root_ / "sys").string();
    options_.devRoot = (root_ / "dev").string();
    options_.configFolder = (root_ / "config").string();
  }
  void TearDown() override {
    // The fixture destroys kernel_ only after TearDown, so the global pointer to it is cleared
    // here first.
    FinalizeIORoutines();
    SetCurrentKernel(nullptr);
    fs::remove_all(root_);
  }

  void Add(const FakeDevice& device) {
    const fs::path devices = root_ / "sys" / "devices" / "virtual" / "block";
    // A partition's folder lies inside its disk's folder, as in sysfs: sda1 goes to
    // block/sda/sda1.
    const fs::path dir = device.parent.empty() ? devices / device.name : devices / device.parent / device.name;
    fs::create_directories(dir);
    std::ofstream(dir / "size") << device.sectors512 << "\n";
    std::ofstream(dir / "ro") << (device.readOnly ? 1 : 0) << "\n";
    if (device.parent.empty()) {
      std::ofstream(dir / "removable") << (device.removable ? 1 : 0) << "\n";
    } else {
      std::ofstream(dir / "partition") << "1\n";
    }
    if (device.name.rfind("loop", 0) == 0 && device.backed) {
      fs::create_directories(dir / "loop");
      std::ofstream(dir / "loop" / "backing_file") << "/srv/disk.img\n";
    }
    // The link is relative, such as ../../devices/virtual/block/sda/sda1, so it resolves inside
    // the test's tree and its target shows which disk a partition belongs to.
    fs::create_directory_symlink(fs::relative(dir, root_ / "sys" / "class" / "block"),
                                 root_ / "sys" / "class" / "block" / device.name);
    std::ofstream node(root_ / "dev" / device.name, std::ios::binary);
    // The fill byte is the length of the name, 3 for sda and 4 for sda1. A device of 0 sectors
    // gets an empty node.
    const std::string sector(512, static_cast<char>(device.name.size()));
    for (std::uint64_t i = 0; i < device.sectors512; ++i) node << sector;
  }

  void AddMachine() {
    Add({"sda", "", 64});
    Add({"sda1", "sda", 32});
    Add({"sda2", "sda", 16});
    Add({"sda10", "sda", 8});
    Add({"sdb", "", 0, true});  // card reader without a card
    Add({"sdc", "", 16, true});
    Add({"sdc1", "sdc", 8, false, true, true});
    Add({"sr0", "", 0, true});
    Add({"fd0", "", 2880, true});
    Add({"nvme0n1", "", 8});
    Add({"nvme0n1p1", "nvme0n1", 4});
    // loop0 has no backing file, while ram0 and zram0 do have sectors; none of the three is
    // expected to get a letter.
    Add({"loop0", "", 0, false, false});
    Add({"loop1", "", 8});
    Add({"ram0", "", 8});
    Add({"zram0", "", 8});
  }

  LinuxKernel& Kernel() {
    if (!kernel_) kernel_ = std::make_unique<LinuxKernel>(options_);
    return *kernel_;
  }

  fs::path root_;
  LinuxKernel::Options options_;
  std::unique_ptr<LinuxKernel> kernel_;
};

TEST_F(LinuxKernelSysfs, LettersTypesAndMedia) {
  AddMachine();
  // fd0 takes A and B stays free; the rest follow from C in natural name order, so sda10 comes
  // after sda2. sdb and sr0 keep their letters without a medium, while loop0, ram0 and zram0 are
  // absent.
  const std::vector<Expected> expected = {
      {'A', "fd0", DRIVE_REMOVABLE, true},     {'C', "loop1", DRIVE_FIXED, true},
      {'D', "nvme0n1", DRIVE_FIXED, true},     {'E', "nvme0n1p1", DRIVE_FIXED, true},
      {'F', "sda", DRIVE_FIXED, true},         {'G', "sda1", DRIVE_FIXED, true},
      {'H', "sda2", DRIVE_FIXED, true},        {'I', "sda10", DRIVE_FIXED, true},
      {'J', "sdb", DRIVE_REMOVABLE, false},    {'K', "sdc", DRIVE_REMOVABLE, true},
      {'L', "sdc1", DRIVE_REMOVABLE, true},    {'M', "sr0", DRIVE_CDROM, false},
  };

  const std::vector<LinuxDrive> drives = Kernel().Drives();

  ASSERT_EQ(drives.size(), expected.size());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(expected[i].sysName);
    EXPECT_EQ(drives[i].letter, expected[i].letter);
    EXPECT_EQ(drives[i].sysName, expected[i].sysName);
    EXPECT_EQ(drives[i].source, options_.devRoot + "/" + expected[i].sysName);
    EXPECT_FALSE(drives[i].isImage);
    EXPECT_EQ(drives[i].driveType, expected[i].driveType);
    EXPECT_EQ(drives[i].mediaPresent, expected[i].mediaPresent);
    EXPECT_EQ(drives[i].sectorSize, 0u);
    EXPECT_EQ(Kernel().GetDriveTypeA((std::string(1, expected[i].letter) + ":\\").c_str()), expected[i].driveType);
  }
  // Bit 0 stands for A: 0x1FFD sets bit 0 and bits 2 to 12, which are A and C to M, and leaves bit
  // 1 clear for B.
  EXPECT_EQ(Kernel().GetLogicalDrives(), 0x1FFDu);
}

TEST_F(LinuxKernelSysfs, DrivesConfLettersAreTakenFirst) {
  Add({"sda", "", 64});
  Add({"sda1", "sda", 32});
  const fs::path image = root_ / "card.img";
  std::ofstream(image) << std::string(1024, 'x');
  // D is reserved before the devices are lettered: sda takes C, and sda1 has to pass over D and
  // gets E. The list comes back in letter order, with the image between the two.
  std::ofstream(root_ / "config" / "drives.conf") << "D: " << image.string() << "\n";

  const std::vector<LinuxDrive> drives = Kernel().Drives();

  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].sysName, "sda");
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_TRUE(drives[1].isImage);
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[2].sysName, "sda1");
  EXPECT_EQ(drives[2].letter, 'E');
}

TEST_F(LinuxKernelSysfs, RemovableDeviceGeometryIsRemovableMedia) {
  AddMachine();
  SetCurrentKernel(&Kernel());
  InitIORoutines();
  TDiskGeometry geometry;

  // Subtracting 64 turns a letter into a drive number counted from 1: K is 75 and gives 11.
  ASSERT_TRUE(GetDiskGeometry('K' - 64, geometry));  // sdc
  EXPECT_EQ(geometry.MediaKind, 2);
  EXPECT_EQ(geometry.Removable, 1);
  EXPECT_EQ(geometry.TotalSectors, 16u);
  ASSERT_TRUE(GetDiskGeometry('F' - 64, geometry));  // sda
  EXPECT_EQ(geometry.MediaKind, 3);
  EXPECT_EQ(geometry.Removable, 0);
}

TEST_F(LinuxKernelSysfs, DeviceWithoutMediumHasNoGeometryAndCannotBeRead) {
  AddMachine();
  SetCurrentKernel(&Kernel());
  InitIORoutines();
  TDiskGeometry geometry;
  // A marker value: the failed call must leave the caller's geometry untouched.
  geometry.TotalSectors = 77;
  std::vector<std::uint8_t> buffer(512);

  EXPECT_FALSE(GetDiskGeometry('J' - 64, geometry));  // sdb
  EXPECT_EQ(geometry.TotalSectors, 77u);
  // Read before ReadSectors, whose own failure could replace the error.
  EXPECT_EQ(Kernel().GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(ReadSectors('J' - 64, 0, 1, buffer.data()));
}

TEST_F(LinuxKernelSysfs, CdromAnswersNoSectors) {
  AddMachine();
  SetCurrentKernel(&Kernel());
  InitIORoutines();
  TDiskGeometry geometry;

  // Unlike sdb, a CD drive without a medium still has geometry; the missing medium shows as 0
  // sectors.
  ASSERT_TRUE(GetDiskGeometry('M' - 64, geometry));  // sr0
  EXPECT_EQ(geometry.MediaKind, 4);
  EXPECT_EQ(geometry.TotalSectors, 0u);
}

TEST_F(LinuxKernelSysfs, ReadOnlyDeviceIsWriteProtected) {
  AddMachine();
  struct Case {
    const char* device;
    BOOL writable;
  };
  // L is the read-only partition sdc1 and K its writable disk sdc, so the two must be answered
  // separately although they share a disk.
  for (const Case c : {Case{"\\\\.\\L:", FALSE}, Case{"\\\\.\\K:", TRUE}}) {
    const HANDLE handle = Kernel().CreateFileA(c.device, 0, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    EXPECT_EQ(Kernel().DeviceIoControl(handle, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr),
              c.writable)
        << c.device;
    if (!c.writable) {
      EXPECT_EQ(Kernel().GetLastError(), ERROR_WRITE_PROTECT);
    }
    Kernel().CloseHandle(handle);
  }
}

TEST_F(LinuxKernelSysfs, MissingDeviceNodeDoesNotOpen) {
  Add({"sda", "", 64});
  // The sysfs entry remains, so sda still gets C; only opening its node fails.
  fs::remove(root_ / "dev" / "sda");
  EXPECT_EQ(Kernel().CreateFileA("\\\\.\\C:", 0, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(Kernel().GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(LinuxKernelSysfs, MissingSysfsGivesNoDevices) {
  // Takes effect because the kernel is not yet built at this point.
  options_.sysfsRoot = (root_ / "nowhere").string();
  EXPECT_TRUE(Kernel().Drives().empty());
}

TEST_F(LinuxKernelSysfs, SecondFloppyTakesB) {
  Add({"fd0", "", 2880, true});
  Add({"fd1", "", 1440, true});
  Add({"sda", "", 8});
  const std::vector<LinuxDrive> drives = Kernel().Drives();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'A');
  EXPECT_EQ(drives[1].letter, 'B');
  EXPECT_EQ(drives[1].sysName, "fd1");
  EXPECT_EQ(drives[2].letter, 'C');
}

struct NameOrder {
  std::string a, b;
  bool less;
};

class NaturalNameOrder : public ::testing::TestWithParam<NameOrder> {};

TEST_P(NaturalNameOrder, ComparesDigitRunsAsNumbers) {
  EXPECT_EQ(sysfs::NaturalLess(GetParam().a, GetParam().b), GetParam().less);
}

// A plain character comparison would put sda10 before sda2. Swapped pairs and the equal pair check
// that the order is strict. sd02 and sd2 hold the same number, so neither is less than the other.
INSTANTIATE_TEST_SUITE_P(Names, NaturalNameOrder,
                         ::testing::Values(NameOrder{"sda2", "sda10", true}, NameOrder{"sda10", "sda2", false},
                                           NameOrder{"sda", "sda1", true}, NameOrder{"sda1", "sda", false},
                                           NameOrder{"sda", "sdb", true}, NameOrder{"sda", "sda", false},
                                           NameOrder{"loop9", "loop10", true},
                                           NameOrder{"nvme0n1p2", "nvme0n1p10", true},
                                           NameOrder{"sd02", "sd2", false}, NameOrder{"sd2", "sd02", false}));

}  // namespace
