// The view of a drive as the sector reader sees it, against a simulated drive:
// geometry, reads inside one run, reads that span runs, the last partial run.

#include <gmock/gmock.h>

#include <cstring>

#include "IORoutinesFixture.h"
#include "platform/DriveViewKernel.h"

namespace {

using ::testing::ElementsAre;
using platform::ByteRun;
using platform::DriveViewKernel;
using platform::DriveViewMap;

constexpr std::uint8_t kDriveC = 3;
constexpr std::uint8_t kDriveD = 4;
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

  // Installs a view of C: over the simulated machine.
  void UseView(DriveViewMap map) {
    view_ = std::make_unique<DriveViewKernel>(kernel, 'c', std::move(map));
    platform::SetCurrentKernel(view_.get());
    InitIORoutines();
    kernel.ClearCalls();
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
  std::unique_ptr<DriveViewKernel> view_;
};

TEST_F(DriveViewReadTest, GeometryCountsTheViewsSectors) {
  UseView(ThreeRuns());
  TDiskGeometry geometry;
  ASSERT_TRUE(GetDiskGeometry(kDriveC, geometry));
  EXPECT_EQ(geometry.TotalSectors, 12u);
  EXPECT_EQ(geometry.BytesPerSector, kSector);
  EXPECT_EQ(geometry.Cylinders, 12u);
  ASSERT_TRUE(GetDiskGeometry(kDriveD, geometry));
  EXPECT_EQ(geometry.TotalSectors, 8u) << "another drive is its own";
}

TEST_F(DriveViewReadTest, TheWholeViewReadsTheRunsInDriveOrder) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(12 * kSector);
  ASSERT_TRUE(ReadSectors(kDriveC, 0, 12, buffer.data()));
  EXPECT_EQ(buffer, DriveSectors({2, 3, 4, 9, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_THAT(DriveReads(), ElementsAre("SetFilePointer \\\\.\\C: 1024", "ReadFile \\\\.\\C: 1536",
                                        "SetFilePointer \\\\.\\C: 4608", "ReadFile \\\\.\\C: 512",
                                        "SetFilePointer \\\\.\\C: 6144", "ReadFile \\\\.\\C: 4096"));
}

TEST_F(DriveViewReadTest, AReadThatSpansRunsBecomesOneReadPerRun) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(3 * kSector);
  ASSERT_TRUE(ReadSectors(kDriveC, 2, 3, buffer.data()));
  EXPECT_EQ(buffer, DriveSectors({4, 9, 12}));
  EXPECT_THAT(DriveReads(), ElementsAre("SetFilePointer \\\\.\\C: 2048", "ReadFile \\\\.\\C: 512",
                                        "SetFilePointer \\\\.\\C: 4608", "ReadFile \\\\.\\C: 512",
                                        "SetFilePointer \\\\.\\C: 6144", "ReadFile \\\\.\\C: 512"));
}

TEST_F(DriveViewReadTest, TheLastPartialRunEndsTheViewAndAReadPastItFails) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(3 * kSector);
  ASSERT_TRUE(ReadSectors(kDriveC, 10, 2, buffer.data()));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 2 * kSector), DriveSectors({18, 19}));
  EXPECT_FALSE(ReadSectors(kDriveC, 11, 2, buffer.data()));
  EXPECT_FALSE(ReadSectors(kDriveC, 12, 1, buffer.data()));
}

TEST_F(DriveViewReadTest, PiecesOfTheReaderAreCutAtRunEdges) {
  // A run of 200 sectors and one of 100: the reader asks for pieces of 128.
  UseView(DriveViewMap({{0, 200 * kSector}, {300 * kSector, 100 * kSector}}));
  kernel.Drive('C').bytes = Pattern(400 * kSector);
  std::vector<std::uint8_t> buffer(300 * kSector);
  ASSERT_TRUE(ReadSectors(kDriveC, 0, 300, buffer.data()));
  const std::vector<std::uint8_t> whole = Pattern(400 * kSector);
  EXPECT_EQ(0, std::memcmp(buffer.data(), whole.data(), 200 * kSector));
  EXPECT_EQ(0, std::memcmp(buffer.data() + 200 * kSector, whole.data() + 300 * kSector, 100 * kSector));
  EXPECT_THAT(DriveReads(),
              ElementsAre("SetFilePointer \\\\.\\C: 0", "ReadFile \\\\.\\C: 65536", "SetFilePointer \\\\.\\C: 65536",
                          "ReadFile \\\\.\\C: 36864", "SetFilePointer \\\\.\\C: 153600", "ReadFile \\\\.\\C: 28672",
                          "SetFilePointer \\\\.\\C: 182272", "ReadFile \\\\.\\C: 22528"));
}

TEST_F(DriveViewReadTest, OtherDrivesAndCallsPassThrough) {
  UseView(ThreeRuns());
  std::vector<std::uint8_t> buffer(2 * kSector);
  ASSERT_TRUE(ReadSectors(kDriveD, 1, 2, buffer.data()));
  const std::vector<std::uint8_t> d = Pattern(8 * kSector);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(d.begin() + kSector, d.begin() + 3 * kSector));
  kernel.Drive('C').paths = {"/media/card"};
  EXPECT_TRUE(view_->IsPathOnDrive("/media/card/x", 'C'));
  EXPECT_EQ(view_->GetDriveTypeA("C:\\"), platform::DRIVE_FIXED);
}

TEST_F(DriveViewReadTest, AFailingDriveReadFailsTheViewRead) {
  UseView(ThreeRuns());
  kernel.FailRead('C', 9, platform::SimulatedKernel::kAlways);
  std::vector<std::uint8_t> buffer(3 * kSector);
  EXPECT_FALSE(ReadSectors(kDriveC, 2, 3, buffer.data()));
  EXPECT_TRUE(ReadSectors(kDriveC, 4, 1, buffer.data()));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + kSector), DriveSectors({12}));
}

TEST_F(DriveViewReadTest, AFailingDriveSeekFailsTheViewRead) {
  UseView(ThreeRuns());
  kernel.Drive('C').seekFails = true;
  std::vector<std::uint8_t> buffer(kSector);
  EXPECT_FALSE(ReadSectors(kDriveC, 0, 1, buffer.data()));
  EXPECT_THAT(DriveReads(), ElementsAre("SetFilePointer \\\\.\\C: 1024")) << "no read after the failed seek";
}

TEST_F(DriveViewReadTest, ANegativeSeekIsRefusedAndAHandleReadsTheViewFromItsPosition) {
  UseView(ThreeRuns());
  const platform::HANDLE handle = view_->CreateFileA("\\\\.\\C:", platform::GENERIC_READ, 0, nullptr,
                                                     platform::OPEN_EXISTING, 0, 0);
  ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
  EXPECT_EQ(view_->SetFilePointer(handle, -5, nullptr, platform::FILE_BEGIN), platform::INVALID_SET_FILE_POINTER);
  EXPECT_EQ(view_->GetLastError(), platform::ERROR_INVALID_PARAMETER);
  platform::LONG high = 0;
  EXPECT_EQ(view_->SetFilePointer(handle, 1024, &high, platform::FILE_BEGIN), 1024u);
  char bytes[512];
  platform::DWORD got = 0;
  EXPECT_TRUE(view_->ReadFile(handle, bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ(got, 512u);
  EXPECT_EQ(0, std::memcmp(bytes, drive_.data() + 4 * kSector, 512));
  EXPECT_TRUE(view_->CloseHandle(handle));
  EXPECT_EQ(kernel.OpenHandleCount(), 0);
}

}  // namespace

namespace {

// A view puts other sectors at the drive's offsets: copying from the drive's
// descriptor would copy the wrong bytes, so it offers none.
TEST_F(DriveViewReadTest, OffersNoDescriptorForCopies) {
  kernel.Drive('C').descriptorFile = "/dev/null";
  UseView(ThreeRuns());
  EXPECT_EQ(DuplicateDriveDescriptor(3), -1);
}

}  // namespace
