/*
 * Checks the geometry query on the NT family against drives whose reported shape, medium or
 * failure is set by hand. The tests often hand in a record prefilled with odd values, so a field
 * the query leaves alone can be told from one it writes. Call traces show the path taken: open a
 * handle, ask for the drive type, ask the device unless it is a CD-ROM, close the handle. Value
 * tables then cover the media types and the sector count up to and past 64 bits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IORoutinesFixture.h"

using namespace platform;

namespace {

constexpr std::uint8_t kDriveC = 3;

// Compares field by field, so padding bytes in the record cannot make two equal records differ.
bool Same(const TDiskGeometry& a, const TDiskGeometry& b) {
  return a.MediaKind == b.MediaKind && a.Removable == b.Removable && a.Cylinders == b.Cylinders &&
         a.TracksPerCylinder == b.TracksPerCylinder && a.SectorsPerTrack == b.SectorsPerTrack &&
         a.BytesPerSector == b.BytesPerSector && a.TotalSectors == b.TotalSectors;
}

DISK_GEOMETRY Reported(std::int64_t cylinders, DWORD heads, DWORD sectorsPerTrack, DWORD bytesPerSector,
                       std::int32_t mediaType) {
  DISK_GEOMETRY g{};
  g.Cylinders = cylinders;
  g.TracksPerCylinder = heads;
  g.SectorsPerTrack = sectorsPerTrack;
  g.BytesPerSector = bytesPerSector;
  g.MediaType = mediaType;
  return g;
}

class NTGeometry : public IORoutinesTest {
 protected:
  void SetUp() override {
    IORoutinesTest::SetUp();
    // The family must be set before InitIORoutines, which detects it. The calls made by that
    // detection are then cleared, so a trace starts with the query under test.
    kernel.SetNT();
    InitIORoutines();
    kernel.ClearCalls();
  }
};

// The parameter says whether a disc is in the drive; the expected answer is the same for both.
class NTCdrom : public NTGeometry, public ::testing::WithParamInterface<bool> {};

TEST_P(NTCdrom, AnswersTrueWithOnlyKindRemovableAndSectorSize) {
  SimulatedDrive& drive = kernel.AddDrive('E', std::vector<std::uint8_t>(4096));
  drive.driveType = DRIVE_CDROM;
  drive.mediaPresent = GetParam();
  // Starting from nonzero values proves that the zeros below were written by the query: Cylinders
  // goes from 11 to 0.
  TDiskGeometry g = Filled();

  ASSERT_TRUE(GetDiskGeometry(5, g));

  EXPECT_EQ(g.MediaKind, 4);
  EXPECT_EQ(g.Removable, 1);
  EXPECT_EQ(g.BytesPerSector, 2048u);
  EXPECT_EQ(g.Cylinders, 0u);
  EXPECT_EQ(g.TracksPerCylinder, 0u);
  EXPECT_EQ(g.SectorsPerTrack, 0u);
  EXPECT_EQ(g.TotalSectors, 0u);
  // No DeviceIoControl appears here. The drive type alone settles the answer, which is why a drive
  // without a disc succeeds too.
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                "CreateFileA \\\\.\\E: access=0 share=2 disposition=3 flags=0",
                                "GetDriveTypeA E:\\",
                                "CloseHandle \\\\.\\E:",
                            }));
  EXPECT_EQ(kernel.OpenHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDisc, NTCdrom, ::testing::Bool());

TEST_F(NTGeometry, FailingQueryLeavesRecordUntouchedAndClosesHandle) {
  kernel.AddDrive('A', {}).geometryFails = true;
  TDiskGeometry g = Filled();

  EXPECT_FALSE(GetDiskGeometry(1, g));

  EXPECT_TRUE(Same(g, Filled()));
  EXPECT_EQ(kernel.OpenHandleCount(), 0);
  EXPECT_EQ(kernel.Trace().back(), "CloseHandle \\\\.\\A:");
}

TEST_F(NTGeometry, RemovableDriveWithoutMediumAnswersFalse) {
  // Unlike a CD-ROM, this drive has to be asked for its geometry, so a missing medium makes the
  // whole query fail.
  kernel.AddDrive('F', std::vector<std::uint8_t>(512)).mediaPresent = false;
  TDiskGeometry g = Filled();

  EXPECT_FALSE(GetDiskGeometry(6, g));
  EXPECT_TRUE(Same(g, Filled()));
  EXPECT_EQ(kernel.OpenHandleCount(), 0);
}

TEST_F(NTGeometry, UnknownDriveAnswersFalseWithRecordUntouched) {
  TDiskGeometry g = Filled();
  // Drive 17 is Q, which was never added. The trace ends at the failed open, with no drive type
  // query and no close of a handle that was never obtained.
  EXPECT_FALSE(GetDiskGeometry(17, g));
  EXPECT_TRUE(Same(g, Filled()));
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                "CreateFileA \\\\.\\Q: access=0 share=2 disposition=3 flags=0",
                            }));
}

TEST_F(NTGeometry, FloppyOf144MB) {
  // The sector count is the product of the three reported numbers: 80 x 2 x 18 = 2880.
  kernel.AddDrive('A', std::vector<std::uint8_t>(2880 * 512)).geometry = Reported(80, 2, 18, 512, 2);
  TDiskGeometry g;

  ASSERT_TRUE(GetDiskGeometry(1, g));

  EXPECT_EQ(g.MediaKind, 1);
  EXPECT_EQ(g.Removable, 1);
  EXPECT_EQ(g.Cylinders, 80u);
  EXPECT_EQ(g.TracksPerCylinder, 2u);
  EXPECT_EQ(g.SectorsPerTrack, 18u);
  EXPECT_EQ(g.BytesPerSector, 512u);
  EXPECT_EQ(g.TotalSectors, 2880u);
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                "CreateFileA \\\\.\\A: access=0 share=2 disposition=3 flags=0",
                                "GetDriveTypeA A:\\",
                                "DeviceIoControl \\\\.\\A: 70000",
                                "CloseHandle \\\\.\\A:",
                            }));
}

// One reported media type with the kind and removable flag it must turn into.
struct MediaTypeCase {
  std::int32_t mediaType;
  std::uint16_t mediaKind;
  std::uint16_t removable;
};

class NTMediaType : public NTGeometry, public ::testing::WithParamInterface<MediaTypeCase> {};

TEST_P(NTMediaType, GivesKindAndRemovable) {
  kernel.AddDrive('C', {}).geometry = Reported(100, 1, 1, 512, GetParam().mediaType);
  TDiskGeometry g = Filled();  // MediaKind 7 before the call

  ASSERT_TRUE(GetDiskGeometry(kDriveC, g));

  EXPECT_EQ(g.MediaKind, GetParam().mediaKind);
  EXPECT_EQ(g.Removable, GetParam().removable);
}

// In the rows for 23 and 200 the expected kind 7 is the value Filled put there, so an unlisted
// type leaves MediaKind alone. Removable is still written: it goes from 9 to 0.
INSTANTIATE_TEST_SUITE_P(Table, NTMediaType,
                         ::testing::Values(MediaTypeCase{0, 0, 0}, MediaTypeCase{1, 1, 1}, MediaTypeCase{10, 1, 1},
                                           MediaTypeCase{11, 2, 1}, MediaTypeCase{12, 3, 0},
                                           MediaTypeCase{13, 1, 1}, MediaTypeCase{22, 1, 1},
                                           MediaTypeCase{23, 7, 0}, MediaTypeCase{200, 7, 0}));

struct CountCase {
  std::int64_t cylinders;
  DWORD heads;
  DWORD sectorsPerTrack;
  std::uint64_t cylindersField;
  std::uint64_t totalSectors;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row as its three factors
// instead of raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.cylinders << " x " << c.heads << " x " << c.sectorsPerTrack;
}

class NTSectorCount : public NTGeometry, public ::testing::WithParamInterface<CountCase> {};

TEST_P(NTSectorCount, IsTheWholeProductIn64Bits) {
  const CountCase& c = GetParam();
  kernel.AddDrive('C', {}).geometry = Reported(c.cylinders, c.heads, c.sectorsPerTrack, 512, 12);
  TDiskGeometry g;

  ASSERT_TRUE(GetDiskGeometry(kDriveC, g));

  EXPECT_EQ(g.Cylinders, c.cylindersField);
  EXPECT_EQ(g.TotalSectors, c.totalSectors);
}

// The rows sit on both sides of 2^32: 267349 x 255 x 63 = 4294961685 just fits in 32 bits, while
// 65536 x 65536 x 1 = 4294967296 is the first value that does not. A product too large for 64 bits
// is held at the maximum instead of wrapping, and a negative cylinder count gives zero for both
// fields.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, NTSectorCount,
    ::testing::Values(CountCase{0, 1, 1, 0, 0}, CountCase{1, 1, 1, 1, 1},
                      CountCase{4294967295LL, 1, 1, 4294967295u, 4294967295u},
                      CountCase{4294967296LL, 1, 1, 4294967296u, 4294967296u},
                      CountCase{4294967296LL + 5, 1, 1, 4294967301u, 4294967301u},
                      // a 3 TiB disk of 512-byte sectors, as a platform reports it
                      CountCase{400740, 255, 63, 400740, 6437888100u},
                      CountCase{267349, 255, 63, 267349, 4294961685u},
                      CountCase{65536, 65536, 1, 65536, 4294967296u},
                      CountCase{65536, 65535, 1, 65536, 4294901760u},
                      CountCase{1LL << 31, 0xFFFFFFFFu, 1, 1ull << 31, 0xFFFFFFFFull << 31},
                      // Beyond 64 bits only a broken report goes: the most that can be counted.
                      CountCase{1LL << 40, 0xFFFFFFFFu, 0xFFFFFFFFu, 1ull << 40, 0xFFFFFFFFFFFFFFFFull},
                      CountCase{-5, 1, 1, 0, 0}));

TEST_F(NTGeometry, ImageOfWholeSectorsGivesExactCount) {
  // No geometry is set here, so the count has to follow from the image: 75776 bytes in sectors of
  // 2048 make 37.
  kernel.AddDrive('D', std::vector<std::uint8_t>(2048 * 37), 2048);
  TDiskGeometry g;

  ASSERT_TRUE(GetDiskGeometry(4, g));

  EXPECT_EQ(g.BytesPerSector, 2048u);
  EXPECT_EQ(g.TotalSectors, 37u);
  EXPECT_EQ(g.MediaKind, 3);
}

}  // namespace
