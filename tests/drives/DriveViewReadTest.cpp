// The free-space view over the sector reader's source for a simulated drive:
// its sector count, reads inside one run, reads that span runs, the last
// partial run, and the reader's exact calls behind each.

#include <gmock/gmock.h>

#include <cstring>

#include "IORoutinesFixture.h"
#include "drives/DriveReaderSource.h"
#include "platform/SectorSource.h"

namespace {

using ::testing::ElementsAre;
using platform::ByteRun;
using platform::DriveViewMap;

constexpr std::uint8_t kDriveC = 3;
constexpr std::uint32_t kSector = 512;

// Sectors 2-4, 9 and 12-19 of a drive of 24 sectors.
DriveViewMap ThreeRuns() { return DriveViewMap({{2 * kSector, 3 * kSector}, {9 * kSector, kSector}, {12 * kSector, 8 * kSector}}); }

class DriveViewReadTest : public IORoutinesTest {
 protected:
  void SetUp() override {
    IORoutinesTest::SetUp();
    drive_ = Pattern(24 * kSector);
    kernel.AddDrive('C', drive_);
    kernel.AddDrive('D', Pattern(8 * kSector));
  }

  // A view of C: over the reader's source for it.
  void UseView(DriveViewMap map) {
    InitIORoutines();
    TDiskGeometry geometry;
    view_ = platform::ViewOfRuns(drives::OpenDriveReaderSource('C', geometry), std::move(map));
    kernel.ClearCalls();
  }

  bool ReadView(std::uint64_t first, std::uint32_t count, std::vector<std::uint8_t>& buffer) {
    return view_->Read(first, count, buffer.data());
  }

  // The bytes the view must give for the drive's sectors `sectors`.
  std::vector<std::uint8_t> DriveSectors(std::initializer_list<std::uint32_t> sectors) const {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t s : sectors) bytes.insert(bytes.end(), drive_.begin() + s * kSector, drive_.begin() + (s + 1) * kSector);
    return bytes;
  }

  // The calls the drive saw, seeks and reads only.
  std::vector<std::string> DriveReads() const {
    std::vector<std::string> reads;
    for (const std::string& line : kernel.Trace()) {
      if (line.rfind("SetFilePointer", 0) == 0 || line.rfind("ReadFile", 0) == 0) reads.push_back(line);
    }
    return reads;
  }

  std::vector<std::uint8_t> drive_;
  std::shared_ptr<platform::SectorSource> view_;
};

TEST_F(DriveViewReadTest, CountsTheViewsSectorsOfTheDrivesSize) {
  UseView(ThreeRuns());
  EXPECT_EQ(view_->SectorCount(), 12u);
  EXPECT_EQ(view_->SectorSize(), kSector);
  TDiskGeometry geometry;
  ASSERT_TRUE(GetDiskGeometry(kDriveC, geometry));
  EXPECT_EQ(geometry.TotalSectors, 24u) << "the drive itself is seen as it is";
}

TEST_F(DriveViewReadTest, TheWholeViewReadsTheRunsInDriveOrder) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(12 * kSector);
  ASSERT_TRUE(ReadView(0, 12, buffer));
  EXPECT_EQ(buffer, DriveSectors({2, 3, 4, 9, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_THAT(DriveReads(), ElementsAre("SetFilePointer \\\\.\\C: 1024", "ReadFile \\\\.\\C: 1536",
                                        "SetFilePointer \\\\.\\C: 4608", "ReadFile \\\\.\\C: 512",
                                        "SetFilePointer \\\\.\\C: 6144", "ReadFile \\\\.\\C: 4096"));
}

TEST_F(DriveViewReadTest, AReadThatSpansRunsBecomesOneReadPerRun) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(3 * kSector);
  ASSERT_TRUE(ReadView(2, 3, buffer));
  EXPECT_EQ(buffer, DriveSectors({4, 9, 12}));
  EXPECT_THAT(DriveReads(), ElementsAre("SetFilePointer \\\\.\\C: 2048", "ReadFile \\\\.\\C: 512",
                                        "SetFilePointer \\\\.\\C: 4608", "ReadFile \\\\.\\C: 512",
                                        "SetFilePointer \\\\.\\C: 6144", "ReadFile \\\\.\\C: 512"));
}

TEST_F(DriveViewReadTest, TheLastPartialRunEndsTheViewAndAReadPastItFails) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(3 * kSector);
  ASSERT_TRUE(ReadView(10, 2, buffer));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 2 * kSector), DriveSectors({18, 19}));
  EXPECT_FALSE(ReadView(11, 2, buffer));
  EXPECT_FALSE(ReadView(12, 1, buffer));
  EXPECT_FALSE(ReadView(0, 0, buffer)) << "an empty read is no read";
}

TEST_F(DriveViewReadTest, EachRunIsReadInTheReadersOwnPieces) {
  // A run of 200 sectors and one of 100: the reader reads pieces of 128, each
  // run from its own seek.
  kernel.Drive('C').bytes = Pattern(400 * kSector);
  UseView(DriveViewMap({{0, 200 * kSector}, {300 * kSector, 100 * kSector}}));
  std::vector<std::uint8_t> buffer(300 * kSector);
  ASSERT_TRUE(ReadView(0, 300, buffer));
  const std::vector<std::uint8_t> whole = Pattern(400 * kSector);
  EXPECT_EQ(0, std::memcmp(buffer.data(), whole.data(), 200 * kSector));
  EXPECT_EQ(0, std::memcmp(buffer.data() + 200 * kSector, whole.data() + 300 * kSector, 100 * kSector));
  EXPECT_THAT(DriveReads(),
              ElementsAre("SetFilePointer \\\\.\\C: 0", "ReadFile \\\\.\\C: 65536", "ReadFile \\\\.\\C: 36864",
                          "SetFilePointer \\\\.\\C: 153600", "ReadFile \\\\.\\C: 51200"));
}

TEST_F(DriveViewReadTest, RunsOffSectorEdgesGiveExactlyTheirBytes) {
  // Bytes 100-611 and 2000-2511 of the drive: two view sectors, each made
  // of parts of two drive sectors.
  UseView(DriveViewMap({{100, kSector}, {2000, kSector}}));
  std::vector<std::uint8_t> buffer(2 * kSector);
  ASSERT_TRUE(ReadView(0, 2, buffer));
  std::vector<std::uint8_t> expected(drive_.begin() + 100, drive_.begin() + 100 + kSector);
  expected.insert(expected.end(), drive_.begin() + 2000, drive_.begin() + 2000 + kSector);
  EXPECT_EQ(buffer, expected);
}

TEST_F(DriveViewReadTest, AFailingDriveReadFailsTheViewRead) {
  UseView(ThreeRuns());
  kernel.FailRead('C', 9, platform::SimulatedKernel::kAlways);
  std::vector<std::uint8_t> buffer(3 * kSector);
  EXPECT_FALSE(ReadView(2, 3, buffer));
  EXPECT_TRUE(ReadView(4, 1, buffer));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + kSector), DriveSectors({12}));
}

TEST_F(DriveViewReadTest, AFailingDriveSeekFailsTheViewRead) {
  UseView(ThreeRuns());
  kernel.Drive('C').seekFails = true;
  std::vector<std::uint8_t> buffer(kSector);
  EXPECT_FALSE(ReadView(0, 1, buffer));
  EXPECT_THAT(DriveReads(), ElementsAre("SetFilePointer \\\\.\\C: 1024")) << "no read after the failed seek";
}

// The sector reader keeps its one handle in module state: neither it nor a
// view over it may be read by two threads at once.
TEST_F(DriveViewReadTest, TheReadersSourceAndItsViewAreReadByOneThreadAtATime) {
  UseView(ThreeRuns());
  TDiskGeometry geometry;
  EXPECT_FALSE(drives::OpenDriveReaderSource('C', geometry)->ReadsMayRunTogether());
  EXPECT_FALSE(view_->ReadsMayRunTogether());
}

// A view puts other sectors at the drive's offsets: copying from the drive's
// descriptor would copy the wrong bytes, so it offers none.
TEST_F(DriveViewReadTest, OffersNoDescriptorForCopies) {
  kernel.Drive('C').descriptorFile = "/dev/null";
  UseView(ThreeRuns());
  EXPECT_EQ(view_->DuplicateDescriptor(), -1);
}

}  // namespace
