/*
 * Checks sector reads on the NT family through the exact kernel calls they make and the bytes they
 * deliver. The first read of a drive opens a handle and queries the geometry for the sector size;
 * the read then seeks once and transfers pieces of at most 128 sectors. One handle is kept for the
 * drive last read, so the tests follow when it is reused, closed or opened again after reads,
 * seeks, opens or geometry queries fail. The last part checks when a drive's descriptor is handed
 * out for copying.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "IORoutinesFixture.h"
#include "support/ScratchFolder.h"

using namespace platform;

namespace {

constexpr std::uint8_t kDriveC = 3;
constexpr std::uint8_t kDriveD = 4;
// The read access in this line tells the reader's own open from the one made by the geometry
// query, which asks for access=0.
const std::string kOpenForRead = "CreateFileA \\\\.\\C: access=80000000 share=3 disposition=3 flags=80000000";

class NTRead : public IORoutinesTest {
 protected:
  void SetUp() override {
    IORoutinesTest::SetUp();
    // The family is detected inside InitIORoutines, so it has to be set first. Clearing the calls
    // afterwards leaves only those of the test in the trace.
    kernel.SetNT();
    InitIORoutines();
    kernel.ClearCalls();
  }

  // The calls made from the first seek on, i.e. without the open and its
  // geometry query.
  std::vector<std::string> ReadCalls() const {
    // Once a seek has been seen, every later line is kept, whatever its kind, so an unexpected
    // extra call makes the comparison fail. Without a seek the result is empty.
    std::vector<std::string> calls;
    bool seen = false;
    for (const std::string& line : kernel.Trace()) {
      seen = seen || line.rfind("SetFilePointer", 0) == 0;
      if (seen) calls.push_back(line);
    }
    return calls;
  }

  // The drives opened for reading, in order. Filtering on GENERIC_READ leaves out the geometry
  // query's handles, so the size of the list tells how often the cached handle had to be opened.
  std::vector<std::string> ReadOpens() const {
    std::vector<std::string> opens;
    for (const SimulatedCall& call : kernel.CallsNamed("CreateFileA")) {
      if (call.access == GENERIC_READ) opens.push_back(call.target);
    }
    return opens;
  }
};

TEST_F(NTRead, ThreeHundredSectorsGoAsThreePiecesAfterOneSeek) {
  const std::vector<std::uint8_t> bytes = Pattern(400 * 512);
  kernel.AddDrive('C', bytes);
  std::vector<std::uint8_t> buffer(300 * 512);

  ASSERT_TRUE(ReadSectors(kDriveC, 0, 300, buffer.data()));

  // The read handle is opened first, then the geometry query opens and closes a second one. The
  // 300 sectors split into 128 + 128 + 44, and 44 x 512 = 22528 bytes. There is a single seek,
  // because each read leaves the file position where the next piece begins.
  EXPECT_EQ(kernel.Trace(), (std::vector<std::string>{
                                kOpenForRead,
                                "CreateFileA \\\\.\\C: access=0 share=2 disposition=3 flags=0",
                                "GetDriveTypeA C:\\",
                                "DeviceIoControl \\\\.\\C: 70000",
                                "CloseHandle \\\\.\\C:",
                                "SetFilePointer \\\\.\\C: 0",
                                "ReadFile \\\\.\\C: 65536",
                                "ReadFile \\\\.\\C: 65536",
                                "ReadFile \\\\.\\C: 22528",
                            }));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 300 * 512));
}

TEST_F(NTRead, SectorBeyondFourGibibytesSeeksWithHighPart) {
  // A sparse file: 4 GiB of holes, then the sector that is read.
  char path[] = "/tmp/salvix-far-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> sector = Pattern(512);
  ASSERT_EQ(pwrite(fd, sector.data(), sector.size(), 4294967296LL), 512);
  close(fd);
  kernel.AddFileDrive('C', path);
  std::vector<std::uint8_t> buffer(512);

  // Sector 8388608 x 512 is byte 4294967296, the first offset that does not fit in 32 bits. If the
  // high part were lost, the read would land on the hole at byte 0.
  const bool read = ReadSectors(kDriveC, 8388608, 1, buffer.data());
  // The file is removed before the assertions, so a failing one cannot leave it behind.
  std::remove(path);

  ASSERT_TRUE(read);
  EXPECT_EQ(ReadCalls(), (std::vector<std::string>{"SetFilePointer \\\\.\\C: 4294967296", "ReadFile \\\\.\\C: 512"}));
  EXPECT_EQ(buffer, sector);
}

TEST_F(NTRead, SectorPastTwoToThe32ReadsItsOwnBytes) {
  // A sparse file of 2^32 + 8 sectors: the sector 2^32 + 5 holds a pattern.
  constexpr std::uint64_t kSector = (std::uint64_t{1} << 32) + 5;
  char path[] = "/tmp/salvix-wide-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> sector = Pattern(512);
  // Extending the file without writing makes holes that read as zeros, so a file of more than 2
  // TiB takes hardly any disk space.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(((std::uint64_t{1} << 32) + 8) * 512)), 0);
  ASSERT_EQ(pwrite(fd, sector.data(), sector.size(), static_cast<off_t>(kSector * 512)), 512);
  close(fd);
  kernel.AddFileDrive('C', path);
  TDiskGeometry geometry;
  // The 0xEE filling shows that the zeros expected around the pattern were really read and not
  // left over from the buffer.
  std::vector<std::uint8_t> buffer(3 * 512, 0xEE);

  const bool queried = GetDiskGeometry(kDriveC, geometry);
  // The read starts one sector early, so the pattern must land in the middle third of the buffer.
  // A sector number cut to 32 bits would read sectors 4 to 6 instead, which are zeros.
  const bool read = ReadSectors(kDriveC, kSector - 1, 3, buffer.data());
  std::remove(path);

  ASSERT_TRUE(queried);
  EXPECT_EQ(geometry.TotalSectors, (std::uint64_t{1} << 32) + 8);
  ASSERT_TRUE(read);
  EXPECT_EQ(ReadCalls(), (std::vector<std::string>{"SetFilePointer \\\\.\\C: " + std::to_string((kSector - 1) * 512),
                                                   "ReadFile \\\\.\\C: 1536"}));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 512), std::vector<std::uint8_t>(512, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 512, buffer.begin() + 1024), sector);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 1024, buffer.end()), std::vector<std::uint8_t>(512, 0));
}

TEST_F(NTRead, SectorBeyondTheLargestByteOffsetAnswersFalseWithoutSeeking) {
  kernel.AddDrive('C', Pattern(4 * 512));
  std::vector<std::uint8_t> buffer(512);

  // 2^54 x 512 = 2^63, one more than a signed 64-bit offset can hold, so the read must be refused
  // before any seek. One sector lower the offset is 2^63 - 512, which fits: the seek is made and
  // the read fails for lack of data.
  EXPECT_FALSE(ReadSectors(kDriveC, std::uint64_t{1} << 54, 1, buffer.data()));
  EXPECT_TRUE(kernel.CallsNamed("SetFilePointer").empty());
  // The last sector whose offset a seek can take is asked for, and is simply not there.
  EXPECT_FALSE(ReadSectors(kDriveC, (std::uint64_t{1} << 54) - 1, 1, buffer.data()));
  EXPECT_EQ(kernel.CallsNamed("SetFilePointer").size(), 1u);
}

TEST_F(NTRead, OtherDriveClosesCachedHandleAndSameDriveOpensOnce) {
  kernel.AddDrive('C', Pattern(64 * 512));
  kernel.AddDrive('D', Pattern(64 * 512));
  std::vector<std::uint8_t> buffer(512);

  ASSERT_TRUE(ReadSectors(kDriveC, 0, 1, buffer.data()));
  ASSERT_TRUE(ReadSectors(kDriveC, 5, 1, buffer.data()));
  EXPECT_EQ(ReadOpens(), (std::vector<std::string>{"\\\\.\\C:"}));

  kernel.ClearCalls();
  ASSERT_TRUE(ReadSectors(kDriveD, 0, 1, buffer.data()));
  // Only one drive handle is cached, and the old one is closed before the new drive is opened.
  // Going back to C: therefore needs a fresh open.
  EXPECT_EQ(kernel.Trace().front(), "CloseHandle \\\\.\\C:");
  ASSERT_TRUE(ReadSectors(kDriveC, 0, 1, buffer.data()));
  EXPECT_EQ(ReadOpens(), (std::vector<std::string>{"\\\\.\\D:", "\\\\.\\C:"}));
  EXPECT_EQ(kernel.OpenHandleCount(), 1);
}

TEST_F(NTRead, GeometryQueryBetweenReadsKeepsTheCachedHandle) {
  kernel.AddDrive('C', Pattern(64 * 512));
  std::vector<std::uint8_t> buffer(512);
  TDiskGeometry geometry;

  ASSERT_TRUE(ReadSectors(kDriveC, 0, 1, buffer.data()));
  // The query works on a handle of its own and closes it, so the cached handle must survive and
  // serve the next read.
  ASSERT_TRUE(GetDiskGeometry(kDriveC, geometry));
  ASSERT_TRUE(ReadSectors(kDriveC, 1, 1, buffer.data()));

  EXPECT_EQ(ReadOpens().size(), 1u);
  EXPECT_EQ(kernel.OpenHandleCount(), 1);
}

// The parameter is the sector size in bytes. The limit on a piece counts sectors, not bytes, so a
// full piece grows from 65536 bytes at 512 to 524288 at 4096.
class NTSectorSize : public NTRead, public ::testing::WithParamInterface<DWORD> {};

TEST_P(NTSectorSize, PiecesNeverExceed128SectorsAndBytesArrive) {
  const DWORD size = GetParam();
  const std::vector<std::uint8_t> bytes = Pattern(400 * size);
  kernel.AddDrive('C', bytes, size);
  std::vector<std::uint8_t> buffer(300 * size);

  ASSERT_TRUE(ReadSectors(kDriveC, 50, 300, buffer.data()));

  const std::string piece = std::to_string(128 * size);
  EXPECT_EQ(ReadCalls(), (std::vector<std::string>{
                             "SetFilePointer \\\\.\\C: " + std::to_string(50 * size),
                             "ReadFile \\\\.\\C: " + piece,
                             "ReadFile \\\\.\\C: " + piece,
                             "ReadFile \\\\.\\C: " + std::to_string(44 * size),
                         }));
  // Sectors 50 to 349 are wanted. Starting away from zero shows that the seek offset is scaled by
  // the drive's own sector size.
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(bytes.begin() + 50 * size, bytes.begin() + 350 * size));
}

INSTANTIATE_TEST_SUITE_P(Sizes, NTSectorSize, ::testing::Values(512u, 1024u, 2048u, 4096u));

TEST_F(NTRead, ZeroSectorsReadsZeroBytesOnce) {
  kernel.AddDrive('C', Pattern(8 * 512));
  // A null buffer is fine for a count of zero: the seek and one empty ReadFile are still made, and
  // the answer is true.
  ASSERT_TRUE(ReadSectors(kDriveC, 3, 0, nullptr));
  EXPECT_EQ(ReadCalls(), (std::vector<std::string>{"SetFilePointer \\\\.\\C: 1536", "ReadFile \\\\.\\C: 0"}));
}

TEST_F(NTRead, FailedPieceAnswersFalseAfterCopyingTheOnesBefore) {
  const std::vector<std::uint8_t> bytes = Pattern(400 * 512);
  kernel.AddDrive('C', bytes);
  // Sector 200 lies in the second piece, sectors 128 to 255. The first 65536 bytes therefore
  // arrive, the third piece is never asked for, and the rest of the buffer keeps its 0xEE.
  kernel.FailRead('C', 200, 1);
  std::vector<std::uint8_t> buffer(300 * 512, 0xEE);

  EXPECT_FALSE(ReadSectors(kDriveC, 0, 300, buffer.data()));

  EXPECT_EQ(ReadCalls(), (std::vector<std::string>{"SetFilePointer \\\\.\\C: 0", "ReadFile \\\\.\\C: 65536",
                                                   "ReadFile \\\\.\\C: 65536"}));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 65536, bytes.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + 65536, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST_F(NTRead, FailedReadKeepsTheHandleForTheRetry) {
  kernel.AddDrive('C', Pattern(16 * 512));
  // The failure is set to happen once, so the second read of the same sector succeeds, and it must
  // do so without opening the drive again.
  kernel.FailRead('C', 4, 1);
  std::vector<std::uint8_t> buffer(512);

  EXPECT_FALSE(ReadSectors(kDriveC, 4, 1, buffer.data()));
  EXPECT_TRUE(ReadSectors(kDriveC, 4, 1, buffer.data()));

  EXPECT_EQ(ReadOpens().size(), 1u);
  EXPECT_EQ(kernel.CallsNamed("CloseHandle").size(), 1u);  // the geometry query's own handle
}

TEST_F(NTRead, FailedSeekAnswersFalseWithoutReading) {
  kernel.AddDrive('C', Pattern(16 * 512)).seekFails = true;
  std::vector<std::uint8_t> buffer(512);
  EXPECT_FALSE(ReadSectors(kDriveC, 1, 1, buffer.data()));
  EXPECT_TRUE(kernel.CallsNamed("ReadFile").empty());
  EXPECT_EQ(kernel.OpenHandleCount(), 1);  // the handle stays cached
}

TEST_F(NTRead, ShortReadAtTheEndAnswersFalse) {
  kernel.AddDrive('C', Pattern(10 * 512));
  std::vector<std::uint8_t> buffer(4 * 512);
  // Only sectors 8 and 9 of the four asked for exist. A transfer shorter than requested counts as
  // a failure, not as a partial success.
  EXPECT_FALSE(ReadSectors(kDriveC, 8, 4, buffer.data()));
}

TEST_F(NTRead, DriveThatCannotBeOpenedAnswersFalse) {
  std::vector<std::uint8_t> buffer(512);
  EXPECT_FALSE(ReadSectors(kDriveD, 0, 1, buffer.data()));
  EXPECT_FALSE(ReadSectors(kDriveD, 0, 1, buffer.data()));
  // An invalid handle is never reused: the second read tries to open again.
  EXPECT_EQ(ReadOpens().size(), 2u);
  // Each attempt makes two opens, one for reading and one for the geometry query, so two attempts
  // make four.
  EXPECT_EQ(kernel.CallsNamed("CreateFileA").size(), 4u);
  EXPECT_TRUE(kernel.CallsNamed("ReadFile").empty());
}

TEST_F(NTRead, FailingGeometryInsideOpenAnswersFalseAndOpensAgainNextTime) {
  SimulatedDrive& drive = kernel.AddDrive('C', Pattern(16 * 512));
  drive.geometryFails = true;
  std::vector<std::uint8_t> buffer(512);

  EXPECT_FALSE(ReadSectors(kDriveC, 0, 1, buffer.data()));
  EXPECT_TRUE(kernel.CallsNamed("SetFilePointer").empty());
  // A handle whose geometry could not be read is closed and not cached. The next read therefore
  // starts from a new open and can succeed once the drive answers.
  EXPECT_EQ(kernel.OpenHandleCount(), 0);

  drive.geometryFails = false;
  EXPECT_TRUE(ReadSectors(kDriveC, 0, 1, buffer.data()));
  EXPECT_EQ(ReadOpens().size(), 2u);
}

TEST_F(NTRead, CdromReadsIn2048ByteSectors) {
  const std::vector<std::uint8_t> bytes = Pattern(16 * 2048);
  kernel.AddDrive('E', bytes, 2048).driveType = DRIVE_CDROM;
  std::vector<std::uint8_t> buffer(2048);

  ASSERT_TRUE(ReadSectors(5, 1, 1, buffer.data()));
  // Sector 1 is found at byte 2048, so the sector size given for a CD-ROM is the one used for the
  // seek.
  EXPECT_EQ(ReadCalls().front(), "SetFilePointer \\\\.\\E: 2048");
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 2048));
}

}  // namespace

namespace {

// The descriptor for copies is the kernel's; the unit hands it out only where
// byte s x sector size of it is sector s, as the reads place it.
struct DescriptorCase {
  const char* name;
  // Whether the simulated kernel has a file to back the descriptor; expected tells whether the
  // reader then passes it on.
  bool offered;
  DWORD sectorSize;
  bool expected;
};

class NTDescriptor : public NTRead, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(NTDescriptor, IsHandedOutOnlyWhereItsOffsetsAreTheSectors) {
  const DescriptorCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = Pattern(16 * c.sectorSize);
  SimulatedDrive& drive = kernel.AddDrive('C', bytes, c.sectorSize);
  const testing_support::ScratchFolder scratch;
  const std::string file = scratch / "drive.img";
  testing_support::WriteTextFile(file, std::string(bytes.begin(), bytes.end()));
  if (c.offered) drive.descriptorFile = file;

  const int descriptor = DuplicateDriveDescriptor(kDriveC);
  if (!c.expected) {
    EXPECT_EQ(descriptor, -1);
    return;
  }
  ASSERT_GE(descriptor, 0);
  std::vector<std::uint8_t> sector(c.sectorSize);
  // Reading sector 3 through the descriptor checks its offsets as well as its validity: with
  // sectors of 4096 bytes it must hold the drive's bytes from 12288 on.
  EXPECT_EQ(::pread(descriptor, sector.data(), sector.size(), 3 * static_cast<off_t>(c.sectorSize)),
            static_cast<ssize_t>(c.sectorSize));
  ::close(descriptor);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bytes.begin() + 3 * c.sectorSize));
}

// With sectors of 520 bytes the two placements part at once: sector 3 is at byte 1536 by the shift
// but at 1560 by multiplication. A copy through the descriptor would then differ from a read, so
// none is given even though the kernel offers one.
INSTANTIATE_TEST_SUITE_P(Cases, NTDescriptor,
                         ::testing::Values(DescriptorCase{"Offered", true, 512, true},
                                           DescriptorCase{"LargeSectors", true, 4096, true},
                                           DescriptorCase{"NotOffered", false, 512, false},
                                           // Reads seek to sector << 9 here, not sector x 520.
                                           DescriptorCase{"SectorSizeNotAPowerOfTwo", true, 520, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NTRead, NoDescriptorForADriveThatDoesNotOpen) {
  // No drive was added, so the open fails and the answer is -1, the same as for a drive that
  // offers no descriptor.
  EXPECT_EQ(DuplicateDriveDescriptor(kDriveC), -1);
}

}  // namespace
