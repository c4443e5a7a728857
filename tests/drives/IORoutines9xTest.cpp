/*
 * Checks geometry and sector reads on the older Windows family, where both go through the vwin32
 * driver. Most tests first fix the reported version with Start, because initialisation picks the
 * read method from it, then add drives and compare driver calls, returned values or buffers.
 * Geometry is asked for in two passes whose answers are merged; a read is a single call whose form
 * depends on the version. Failures are planted in the driver, a pass or a sector to show which
 * results survive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IORoutinesFixture.h"
#include "drives/IORoutinesState.h"

using namespace platform;

namespace {

SimulatedDosParams Floppy144() {
  SimulatedDosParams p;
  p.deviceType = 2;  // 3.5-inch 1.44 MB
  p.attributes = 0;  // removable
  // 80 cylinders x 2 heads x 18 sectors = 2880 sectors, which at 512 bytes each is 1474560 bytes;
  // AddFloppy makes its drive exactly that long.
  p.cylinders = 80;
  p.bytesPerSector = 512;
  p.totalSectors16 = 2880;
  p.sectorsPerTrack = 18;
  p.heads = 2;
  p.totalSectors32 = 0;
  return p;
}

class OlderFamily : public IORoutinesTest {
 protected:
  void Start(DWORD major, DWORD minor, const std::string& servicePack = "") {
    // The version has to be set before initialisation, which depends on it; clearing the log
    // afterwards drops the opening of the driver, so a trace holds only the calls under test.
    kernel.Set9x(major, minor, servicePack);
    InitIORoutines();
    kernel.ClearCalls();
  }
  SimulatedDrive& AddFloppy() {
    SimulatedDrive& drive = kernel.AddDrive('A', Pattern(2880 * 512));
    // The index is the `special` value of the request: entry 1 answers the first pass and entry 0
    // the second.
    drive.dosParams[0] = drive.dosParams[1] = Floppy144();
    return drive;
  }
};

TEST_F(OlderFamily, FloppyGeometryFromTwoPasses) {
  Start(4, 10);
  AddFloppy();
  TDiskGeometry g = Filled();

  ASSERT_TRUE(GetDiskGeometry(1, g));

  EXPECT_EQ(g.TotalSectors, 2880u);
  EXPECT_EQ(g.BytesPerSector, 512u);
  EXPECT_EQ(g.Cylinders, 80u);
  EXPECT_EQ(g.TracksPerCylinder, 2u);
  EXPECT_EQ(g.SectorsPerTrack, 18u);
  EXPECT_EQ(g.MediaKind, 1);
  EXPECT_EQ(g.Removable, 1);
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                "DeviceIoControl \\\\.\\vwin32 1 eax=440D ebx=1 ecx=860 special=1",
                                "DeviceIoControl \\\\.\\vwin32 1 eax=440D ebx=1 ecx=860 special=0",
                            }));
  for (const SimulatedCall& call : kernel.Calls()) EXPECT_EQ(call.regs.reg_Flags, CARRY_FLAG);
  EXPECT_EQ(kernel.LiveAddressTokenCount(), 0);
}

TEST_F(OlderFamily, CountsAreTheLargestOfBothPasses) {
  Start(4, 10);
  SimulatedDrive& drive = AddFloppy();
  // These larger values come from the first pass, so the second pass with its 2880 and 512 must
  // not overwrite them.
  drive.dosParams[1].totalSectors32 = 100000;
  drive.dosParams[1].bytesPerSector = 1024;
  TDiskGeometry g;

  ASSERT_TRUE(GetDiskGeometry(1, g));

  EXPECT_EQ(g.TotalSectors, 100000u);
  EXPECT_EQ(g.BytesPerSector, 1024u);
}

TEST_F(OlderFamily, FailedSecondPassKeepsFirstPassCountsOnly) {
  Start(4, 10);
  SimulatedDrive& drive = AddFloppy();
  // Entry 0 is the second pass. The counts gathered before it survive, while the remaining fields
  // keep the numbers Filled put there.
  drive.dosParamsFail[0] = true;
  TDiskGeometry g = Filled();

  EXPECT_FALSE(GetDiskGeometry(1, g));

  EXPECT_EQ(g.TotalSectors, 2880u);
  EXPECT_EQ(g.BytesPerSector, 512u);
  EXPECT_EQ(g.MediaKind, 7);
  EXPECT_EQ(g.Removable, 9);
  EXPECT_EQ(g.Cylinders, 11u);
  EXPECT_EQ(g.TracksPerCylinder, 13u);
  EXPECT_EQ(g.SectorsPerTrack, 17u);
}

TEST_F(OlderFamily, BothPassesFailedGiveZeroCounts) {
  Start(4, 10);
  SimulatedDrive& drive = AddFloppy();
  // With no pass to take a maximum from, the counts become 0 and lose their old contents; the
  // cylinders still hold the filled-in 11.
  drive.dosParamsFail[0] = drive.dosParamsFail[1] = true;
  TDiskGeometry g = Filled();

  EXPECT_FALSE(GetDiskGeometry(1, g));
  EXPECT_EQ(g.TotalSectors, 0u);
  EXPECT_EQ(g.BytesPerSector, 0u);
  EXPECT_EQ(g.Cylinders, 11u);
}

TEST_F(OlderFamily, FloppyWithoutDiskAnswersFromTheDefaultPass) {
  Start(4, 10);
  // An absent disk does not fail the request, since the drive still has parameters to report.
  AddFloppy().mediaPresent = false;
  TDiskGeometry g;

  EXPECT_TRUE(GetDiskGeometry(1, g));
  EXPECT_EQ(g.TotalSectors, 2880u);
}

TEST_F(OlderFamily, DriverCallThatFailsAnswersFalse) {
  Start(4, 10);
  AddFloppy();
  // Here the driver call itself fails, not one pass of it, and the outcome must be the same.
  kernel.FailDriverCall(VWIN32_DIOC_DOS_IOCTL);
  TDiskGeometry g = Filled();

  EXPECT_FALSE(GetDiskGeometry(1, g));
  EXPECT_EQ(g.TotalSectors, 0u);
}

struct DeviceTypeCase {
  BYTE deviceType;
  WORD attributes;
  std::uint16_t mediaKind;
  std::uint16_t removable;
};

class OlderFamilyDeviceType : public OlderFamily, public ::testing::WithParamInterface<DeviceTypeCase> {};

TEST_P(OlderFamilyDeviceType, GivesKindAndRemovable) {
  Start(4, 10);
  SimulatedDrive& drive = AddFloppy();
  // Only the second pass is altered, so kind and removable must be taken from that one. Attribute
  // 0 gives removable 1 and attribute 1 gives 0; type 6 shows that the kind can depend on it too,
  // being 2 with the first and 0 with the second.
  drive.dosParams[0].deviceType = GetParam().deviceType;
  drive.dosParams[0].attributes = GetParam().attributes;
  TDiskGeometry g = Filled();

  ASSERT_TRUE(GetDiskGeometry(1, g));

  EXPECT_EQ(g.MediaKind, GetParam().mediaKind);
  EXPECT_EQ(g.Removable, GetParam().removable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OlderFamilyDeviceType,
    ::testing::Values(DeviceTypeCase{0, 0, 1, 1}, DeviceTypeCase{2, 0, 1, 1}, DeviceTypeCase{4, 1, 1, 0},
                      DeviceTypeCase{7, 0, 1, 1}, DeviceTypeCase{8, 0, 1, 1}, DeviceTypeCase{5, 1, 3, 0},
                      DeviceTypeCase{6, 0, 2, 1}, DeviceTypeCase{6, 1, 0, 0}, DeviceTypeCase{9, 0, 2, 1},
                      DeviceTypeCase{9, 1, 0, 0}, DeviceTypeCase{10, 0, 7, 1}, DeviceTypeCase{200, 1, 7, 0}));

struct VersionCase {
  DWORD major;
  DWORD minor;
  std::string servicePack;
  bool osr2;
};

class OlderFamilyVersion : public OlderFamily, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(OlderFamilyVersion, ChoosesTheReadByOSR2Level) {
  const VersionCase& c = GetParam();
  Start(c.major, c.minor, c.servicePack);
  const std::vector<std::uint8_t> bytes = Pattern(64 * 512);
  kernel.AddDrive('C', bytes);
  std::vector<std::uint8_t> buffer(3 * 512);

  ASSERT_EQ(IORoutinesIsOSR2(), c.osr2);
  EXPECT_FALSE(IORoutinesIsNT());
  ASSERT_TRUE(ReadSectors(3, 5, 3, buffer.data()));

  // Drive C: is 3 in the newer call's edx but 2 in the older call's eax, as the older one counts
  // from 0.
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                c.osr2 ? "DeviceIoControl \\\\.\\vwin32 6 eax=7305 ecx=FFFFFFFF edx=3 esi=0 "
                                         "sector=5 count=3"
                                       : "DeviceIoControl \\\\.\\vwin32 2 eax=2 ecx=FFFF edx=0 esi=0 "
                                         "sector=5 count=3",
                            }));
  EXPECT_EQ(kernel.Calls().front().regs.reg_Flags, 0u);
  EXPECT_EQ(kernel.Calls().front().regs.reg_EDI, 0u);
  // Sector 5 starts at byte 2560, and the three sectors must fill the 1536-byte buffer from there.
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 5 * 512));
  EXPECT_EQ(kernel.LiveAddressTokenCount(), 0);
}

// From major version 4 on, a minor version above 0 is enough. With minor 0 the cases accept only
// 4.0 with the service pack text B, in upper case and after surrounding white space is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Versions, OlderFamilyVersion,
    ::testing::Values(VersionCase{4, 0, "", false}, VersionCase{4, 0, "B", true}, VersionCase{4, 0, " B ", true},
                      VersionCase{4, 0, "\tB\r\n", true}, VersionCase{4, 0, "b", false},
                      VersionCase{4, 0, "C", false}, VersionCase{4, 0, "BB", false},
                      VersionCase{4, 0, " A ", false}, VersionCase{4, 10, "", true},
                      VersionCase{4, 90, "", true}, VersionCase{5, 1, "", true}, VersionCase{5, 0, "B", false},
                      VersionCase{3, 95, "", false}));

TEST_F(OlderFamily, CarryFromTheDriverAnswersFalse) {
  Start(4, 0);
  kernel.AddDrive('C', Pattern(64 * 512));
  // Sector 6 lies inside the first read, sectors 5 to 7, and outside the second, 10 to 12.
  kernel.FailRead('C', 6, SimulatedKernel::kAlways);
  std::vector<std::uint8_t> buffer(3 * 512);

  EXPECT_FALSE(ReadSectors(3, 5, 3, buffer.data()));
  EXPECT_TRUE(ReadSectors(3, 10, 3, buffer.data()));
}

TEST_F(OlderFamily, ReadBeyondTheDriveAnswersFalse) {
  Start(4, 10);
  kernel.AddDrive('C', Pattern(8 * 512));
  std::vector<std::uint8_t> buffer(4 * 512);
  // Sectors 6 to 9 are asked for, but the drive ends at sector 7.
  EXPECT_FALSE(ReadSectors(3, 6, 4, buffer.data()));
}

TEST_F(OlderFamily, LargeDiskReportsAtMostThe32BitLimit) {
  Start(4, 10);
  SimulatedDrive& drive = kernel.AddDrive('C', {});
  // 65535 x 255 x 63 x 4 would be 4.2e9 sectors; here 65535 x 65535 x 63, far more.
  drive.dosParams[0].cylinders = drive.dosParams[1].cylinders = 65535;
  drive.dosParams[0].heads = drive.dosParams[1].heads = 65535;
  drive.dosParams[0].sectorsPerTrack = drive.dosParams[1].sectorsPerTrack = 63;
  drive.dosParams[1].totalSectors32 = 0xFFFFFFFFu;
  TDiskGeometry g;

  ASSERT_TRUE(GetDiskGeometry(3, g));

  EXPECT_EQ(g.TotalSectors, MaxSectors9x);
  EXPECT_EQ(g.Cylinders, 65535u);
}

TEST_F(OlderFamily, SectorNumbersPast32BitsAnswerFalseWithoutCallingTheDriver) {
  Start(4, 10);
  kernel.AddDrive('C', Pattern(8 * 512));
  std::vector<std::uint8_t> buffer(512);

  EXPECT_FALSE(ReadSectors(3, MaxSectors9x + 1, 1, buffer.data()));
  EXPECT_FALSE(ReadSectors(3, (std::uint64_t{1} << 32) + 2, 1, buffer.data()));
  EXPECT_TRUE(kernel.CallsNamed("DeviceIoControl").empty());
  // The packet's first sector is 32-bit: 2^32 + 2 must not arrive as sector 2.
  EXPECT_TRUE(ReadSectors(3, 2, 1, buffer.data()));
  EXPECT_EQ(kernel.CallsNamed("DeviceIoControl").size(), 1u);
}

TEST_F(OlderFamily, VWin32IsOpenedAtInitialisation) {
  // Start is not used, as it would clear the very call that is checked here.
  kernel.Set9x(4, 10);
  InitIORoutines();
  const std::vector<SimulatedCall> opens = kernel.CallsNamed("CreateFileA");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Brief(),
            "CreateFileA \\\\.\\vwin32 access=0 share=0 disposition=0 flags=" + std::string("4000000"));
  EXPECT_TRUE(kernel.CallsNamed("MessageBoxA").empty());
}

TEST_F(OlderFamily, MissingDriverWarnsOnceAndEveryCallAnswersFalse) {
  kernel.Set9x(4, 10);
  kernel.SetVWin32Available(false);
  AddFloppy();
  // Three calls follow, yet the warning count below stays at one, so a later failure must not
  // bring up the box again.
  InitIORoutines();
  std::vector<std::uint8_t> buffer(512);
  TDiskGeometry g;

  EXPECT_FALSE(GetDiskGeometry(1, g));
  EXPECT_FALSE(ReadSectors(1, 0, 1, buffer.data()));
  EXPECT_FALSE(GetDiskGeometry(1, g));

  const std::vector<SimulatedCall> boxes = kernel.CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error: Error loading \"VWIN32.VXD (INT25/26)\"");
  EXPECT_EQ(boxes[0].flags, MB_ICONWARNING | MB_OK);
  EXPECT_TRUE(kernel.CallsNamed("DeviceIoControl").empty());
}

}  // namespace

namespace {

// The older family reads through the driver: no descriptor to copy from, and
// the kernel is not even asked.
TEST_F(OlderFamily, OffersNoDescriptorForCopies) {
  Start(4, 10);
  AddFloppy();
  // The drive is given a descriptor file so that -1 comes from the family, not from a drive with
  // nothing to offer.
  kernel.Drive('A').descriptorFile = "/dev/null";
  kernel.ClearCalls();
  EXPECT_EQ(DuplicateDriveDescriptor(1), -1);
  EXPECT_TRUE(kernel.CallsNamed("DuplicateDescriptor").empty());
}

}  // namespace
