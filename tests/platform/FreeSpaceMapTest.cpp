// The free space of real images, as The Sleuth Kit's allocation maps give it,
// read through a simulated drive backed by the image file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/FreeSpaceMap.h"
#include "platform/simulated/SimulatedKernel.h"
#include "support/ByteRunPrinting.h"
#include "support/DriveImages.h"
#include "support/FileSystemImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::FileSystemKind;
using testing_support::ScratchFolder;
using testing_support::WritePartition;

constexpr std::uint64_t kSector = 512;

// Gives the status of the whole command line; the tests take 0 as success.
int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Collects what the command prints on standard output. Its exit status is not kept, and a pipe
// that cannot be opened gives an empty string.
std::string Command(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// One single run must hold the whole range: two runs that meet in the middle of it do not count. A
// test using this therefore also expects adjoining free space to be joined into one run.
bool Covers(const std::vector<ByteRun>& runs, std::uint64_t offset, std::uint64_t length) {
  for (const ByteRun& run : runs) {
    if (run.offset <= offset && offset + length <= run.End()) return true;
  }
  return false;
}

// True for any shared byte. Ends are exclusive, so a run of bytes 0 to 511 does not touch a range
// that begins at 512. Live data is tested with this rather than with Covers, since even a partial
// overlap would be wrong.
bool Touches(const std::vector<ByteRun>& runs, std::uint64_t offset, std::uint64_t length) {
  for (const ByteRun& run : runs) {
    if (run.offset < offset + length && offset < run.End()) return true;
  }
  return false;
}

// A FAT volume at `base` bytes of an image: where its clusters lie.
struct FatLayout {
  // Where the volume's boot sector lies; 0 when the image has no partition table.
  std::uint64_t base = 0;
  std::uint64_t clusterBytes = 0;
  std::uint64_t dataStart = 0;  // bytes from the image's start

  // Works the layout out from the boot sector itself, so the tests have positions that do not come
  // from the free space map they check.
  static FatLayout Read(const std::string& image, std::uint64_t base) {
    std::ifstream file(image, std::ios::binary);
    unsigned char boot[512];
    file.seekg(static_cast<std::streamoff>(base));
    file.read(reinterpret_cast<char*>(boot), sizeof boot);
    // Fields are stored lowest byte first and may be unaligned, so they are put together byte by
    // byte.
    const auto u16 = [&](int at) { return std::uint64_t{boot[at]} | std::uint64_t{boot[at + 1]} << 8; };
    const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    const std::uint64_t bytesPerSector = u16(11);
    // FAT16 keeps its sectors per FAT at byte 22. FAT32 leaves that zero and keeps a 32-bit count
    // at byte 36.
    const std::uint64_t fatSectors = u16(22) ? u16(22) : u32(36);
    // Root directory entries take 32 bytes each, rounded up to whole sectors: 512 entries fill 32
    // sectors of 512. FAT32 states 0 entries here, as its root is an ordinary cluster chain, and
    // the sum gives 0.
    const std::uint64_t rootSectors = (u16(17) * 32 + bytesPerSector - 1) / bytesPerSector;
    FatLayout layout;
    layout.base = base;
    layout.clusterBytes = boot[13] * bytesPerSector;
    // Clusters begin after the reserved sectors, every copy of the FAT (their number is byte 16)
    // and the fixed root directory.
    layout.dataStart = base + (u16(14) + boot[16] * fatSectors + rootSectors) * bytesPerSector;
    return layout;
  }

  // The byte runs of a file's cluster chain, from mshowfat ("<3-10> <19>").
  std::vector<ByteRun> FileRuns(const std::string& mtoolsImage, const std::string& name) const {
    std::vector<ByteRun> runs;
    const std::string chain = Command("MTOOLS_SKIP_CHECK=1 mshowfat -i " + Quoted(mtoolsImage) + " " + Quoted("::/" + name));
    const std::regex piece(R"(<(\d+)(?:-(\d+))?>)");
    for (std::sregex_iterator it(chain.begin(), chain.end(), piece), end; it != end; ++it) {
      const std::uint64_t first = std::stoull((*it)[1]);
      // A lone cluster, as in "<19>", has no second number and is its own last.
      const std::uint64_t last = (*it)[2].matched ? std::stoull((*it)[2]) : first;
      // The first data cluster is number 2. So "<3-10>" begins one cluster past dataStart and is
      // eight clusters long.
      runs.push_back({dataStart + (first - 2) * clusterBytes, (last - first + 1) * clusterBytes});
    }
    return runs;
  }
};

class FreeSpaceMapTest : public ::testing::Test {
 protected:
  // FindFreeSpace takes no kernel argument, so it reaches the simulated drive only through the
  // current kernel. TearDown puts the previous one back before kernel_ is destroyed.
  void SetUp() override { previous_ = SetCurrentKernel(&kernel_); }
  void TearDown() override { SetCurrentKernel(previous_); }

  // The drive is added as 'E' but asked for as 'e', so each use also shows that the letter's case
  // does not matter.
  std::optional<FreeSpaceFinding> FindOn(const std::string& image) {
    kernel_.AddFileDrive('E', image);
    return FindFreeSpace('e');
  }

  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a tool reads it.
  void WriteFile(const std::string& name, std::size_t size, char fill) {
    std::ofstream(scratch_ / name, std::ios::binary) << std::string(size, fill);
  }

  ScratchFolder scratch_;
  SimulatedKernel kernel_;
  Kernel* previous_ = nullptr;
};

TEST_F(FreeSpaceMapTest, ACardsFreeSpaceHoldsItsDeletedFilesAndNoneOfItsLiveOnes) {
  const std::string image = scratch_ / "card.img";
  ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 32 -C " + Quoted(image) + " 36000 >/dev/null"), 0);
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) WriteFile(name, 40000, name[0]);
  ASSERT_EQ(Shell("cd " + Quoted(scratch_.path()) + " && MTOOLS_SKIP_CHECK=1 mcopy -i card.img a.bin b.bin c.bin d.bin ::/"), 0);
  const FatLayout fat = FatLayout::Read(image, 0);
  // Both chains are read now because the mdel below erases them.
  const auto deleted = fat.FileRuns(image, "b.bin");
  const auto alsoDeleted = fat.FileRuns(image, "d.bin");
  ASSERT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mdel -i " + Quoted(image) + " ::/b.bin ::/d.bin"), 0);

  const auto finding = FindOn(image);
  ASSERT_TRUE(finding);
  EXPECT_THAT(finding->fileSystems, ElementsAre("FAT32"));
  EXPECT_THAT(finding->doubts, IsEmpty());
  EXPECT_FALSE(finding->stopped);
  EXPECT_EQ(finding->bytesPerSector, kSector);
  // mkfs.vfat counts its size in blocks of 1024 bytes.
  EXPECT_EQ(finding->driveBytes, 36000u * 1024);
  for (const ByteRun& run : deleted) EXPECT_TRUE(Covers(finding->freeRuns, run.offset, run.length));
  for (const ByteRun& run : alsoDeleted) EXPECT_TRUE(Covers(finding->freeRuns, run.offset, run.length));
  for (const char* live : {"a.bin", "c.bin"}) {
    // The live files' chains are still in the FAT, so they can be read after the deletion.
    for (const ByteRun& run : fat.FileRuns(image, live)) EXPECT_FALSE(Touches(finding->freeRuns, run.offset, run.length)) << live;
  }
  EXPECT_FALSE(Touches(finding->freeRuns, 0, fat.dataStart)) << "boot sector and FATs are the file system's";
  // Runs must begin and end on sector boundaries.
  for (const ByteRun& run : finding->freeRuns) {
    EXPECT_EQ(run.offset % kSector, 0u);
    EXPECT_EQ(run.length % kSector, 0u);
  }
}

TEST_F(FreeSpaceMapTest, PartitionsWithoutAFileSystemAndSpaceOutsideThemAreFreeWhole) {
  // 16 MiB: a FAT16 partition at sector 2048 of 20480 sectors, a second one
  // of 4096 sectors holding no file system, and 6144 sectors after them.
  const std::string image = scratch_ / "disk.img";
  { std::ofstream create(image, std::ios::binary); }
  // Growing the empty file fills it with zeros, so sectors no tool writes hold no trace of a file
  // system.
  std::filesystem::resize_file(image, 16u << 20);
  // The offset counts sectors but the size counts 1024-byte blocks: 10240 of them are the
  // partition's 20480 sectors.
  ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 16 --offset 2048 " + Quoted(image) + " 10240 >/dev/null 2>&1"), 0);
  WritePartition(image, 0, 0x06, 2048, 20480);
  // Begins right where the first partition ends, at 2048 + 20480 = 22528.
  WritePartition(image, 1, 0x83, 22528, 4096);
  WriteFile("live.bin", 30000, 'L');
  // mtools takes a byte offset after "@@"; sector 2048 of 512 bytes is at 1 MiB.
  const std::string volume = image + "@@1M";
  ASSERT_EQ(Shell("cd " + Quoted(scratch_.path()) + " && MTOOLS_SKIP_CHECK=1 mcopy -i " + Quoted(volume) + " live.bin ::/"), 0);
  const FatLayout fat = FatLayout::Read(image, 2048 * kSector);

  const auto finding = FindOn(image);
  ASSERT_TRUE(finding);
  EXPECT_THAT(finding->fileSystems, ElementsAre("FAT16"));
  EXPECT_TRUE(Covers(finding->freeRuns, 0, 2048 * kSector)) << "the partition table and the gap before the partition";
  // 16 MiB is 32768 sectors, so 10240 remain from 22528 on: the 4096 of the partition and the 6144
  // after it. Covers needs them in one run, across the partition's end.
  EXPECT_TRUE(Covers(finding->freeRuns, 22528 * kSector, (32768 - 22528) * kSector))
      << "the partition without a file system and the space after it";
  for (const ByteRun& run : fat.FileRuns(volume, "live.bin")) EXPECT_FALSE(Touches(finding->freeRuns, run.offset, run.length));
  // From the partition's start up to its first cluster lie the boot sector, the FATs and the root
  // directory, none of them free.
  EXPECT_FALSE(Touches(finding->freeRuns, 2048 * kSector, fat.dataStart - 2048 * kSector));
}

TEST_F(FreeSpaceMapTest, NoFileSystemMeansTheWholeDrive) {
  const std::string image = scratch_ / "blank.img";
  { std::ofstream create(image, std::ios::binary); }
  std::filesystem::resize_file(image, 4u << 20);
  const auto finding = FindOn(image);
  ASSERT_TRUE(finding);
  EXPECT_TRUE(finding->fileSystems.empty());
  EXPECT_THAT(finding->freeRuns, ElementsAre(ByteRun{0, 4u << 20}));
}

TEST_F(FreeSpaceMapTest, ADriveThatCannotBeOpenedHasNoFinding) {
  // No drive was added under this letter. Neither this nor the empty drive below gives an empty
  // finding; both give none.
  EXPECT_FALSE(FindFreeSpace('Q'));
  kernel_.AddDrive('E', {});
  EXPECT_FALSE(FindFreeSpace('E')) << "a drive of no bytes";
}

TEST_F(FreeSpaceMapTest, TheDriveIsOpenedForReadingOnlyAndClosedAgain) {
  const std::string image = scratch_ / "card.img";
  ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -F 32 -C " + Quoted(image) + " 36000 >/dev/null"), 0);
  ASSERT_TRUE(FindOn(image));
  // Looks at every open the simulated kernel recorded, so a single request for write access fails
  // the test.
  for (const SimulatedCall& call : kernel_.CallsNamed("CreateFileA")) {
    EXPECT_EQ(call.access & GENERIC_WRITE, 0u) << call.Brief();
  }
  EXPECT_EQ(kernel_.OpenHandleCount(), 0);
}

// A file system whose own words do not hold up is set aside with the reason,
// before its blocks are walked; the damage is the named bytes of mkfs output.
struct DamageRow {
  const char* name;
  FileSystemKind kind;
  int mib;
  // Run on the image only after it has been read once undamaged.
  std::function<void(const std::string& image)> damage;
  const char* fileSystem;
  // Only the start of the reported reason, so a row may leave out what follows.
  const char* reason;
};

// FreeSpaceMapTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class DamagedFileSystemMap : public FreeSpaceMapTest, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedFileSystemMap, IsSetAsideAndSaysWhy) {
  const DamageRow& row = GetParam();
  const std::string image = scratch_ / "damaged.img";
  if (!testing_support::MakeFileSystemImage(row.kind, image, row.mib)) GTEST_SKIP() << "no mkfs for " << row.fileSystem;
  // The undamaged image must read without doubts first; otherwise the doubt found later could not
  // be put down to the damage. This call also adds drive E, which the second look uses again, now
  // over the changed file.
  const auto sound = FindOn(image);
  ASSERT_TRUE(sound);
  ASSERT_THAT(sound->fileSystems, ElementsAre(row.fileSystem)) << "read before the damage";
  ASSERT_THAT(sound->doubts, IsEmpty());
  row.damage(image);
  int asked = 0;
  // Far more than the build needs: reaching it means the build would not end.
  const auto finding = FindFreeSpace('E', [&] { return ++asked < 1000000; });
  ASSERT_TRUE(finding);
  EXPECT_FALSE(finding->stopped);
  ASSERT_EQ(finding->doubts.size(), 1u);
  EXPECT_EQ(finding->doubts[0].fileSystem, row.fileSystem);
  EXPECT_THAT(finding->doubts[0].reason, ::testing::StartsWith(row.reason));
  EXPECT_THAT(finding->fileSystems, IsEmpty());
}

std::vector<std::uint8_t> Repeated(std::uint8_t byte, std::size_t count) { return std::vector<std::uint8_t>(count, byte); }

// Each row changes a few bytes of a fresh image. Eight 0xFF bytes at 72 make the exFAT length 2^64
// - 1, against 64 MiB / 512 = 131072 blocks. Moving the FAT to 0x0808 = 2056 leaves the boot
// checksum as it was, so the two disagree. 0x0820 is 2080 reserved sectors on FAT32. The ext4 free
// count is at byte 12 of the superblock, which starts at 1024; 16 MiB in blocks of 1024 is 16384.
INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedFileSystemMap,
    ::testing::Values(
        DamageRow{"ExfatVolumeLengthAllOnes", FileSystemKind::Exfat, 64,
                  [](const std::string& image) { testing_support::Overwrite(image, 72, Repeated(0xFF, 8)); }, "exFAT",
                  "it claims 18446744073709551615 blocks of 512 bytes, more than the 131072 the drive holds"},
        DamageRow{"ExfatFatMoved", FileSystemKind::Exfat, 8,  // the FAT at sector 2056 in place of 2048
                  [](const std::string& image) { testing_support::Overwrite(image, 80, {0x08, 0x08, 0x00, 0x00}); },
                  "exFAT", "its boot region does not match its checksum"},
        DamageRow{"Fat32ReservedAreaGrown", FileSystemKind::Fat32, 36,
                  [](const std::string& image) { testing_support::Overwrite(image, 14, {0x20, 0x08}); }, "FAT32",
                  "no FAT begins where its boot sector puts the first one, after 2080 reserved sectors"},
        DamageRow{"Ext4BlockBitmapsAllOnes", FileSystemKind::Ext4, 16,
                  [](const std::string& image) {
                    for (const std::uint64_t block :
                         testing_support::ExtBlockBitmaps(testing_support::ReadImageBytes(image))) {
                      // A set bit marks a block as in use, so all ones leave nothing free while
                      // the file system's own count stays as it was.
                      testing_support::Overwrite(image, block * 1024, Repeated(0xFF, 1024));
                    }
                  },
                  "ext4", "its allocation map leaves 0 sectors free where it counts 28"},
        DamageRow{"Ext4FreeCountAboveItsBlocks", FileSystemKind::Ext4, 16,
                  [](const std::string& image) { testing_support::Overwrite(image, 1024 + 12, Repeated(0xFF, 4)); },
                  "ext4", "it counts 4294967295 free blocks of its 16384"}),
    [](const ::testing::TestParamInfo<DamageRow>& info) { return std::string(info.param.name); });

TEST_F(FreeSpaceMapTest, AStopBeforeTheBuildOpensNothing) {
  const std::string image = scratch_ / "card.img";
  ASSERT_TRUE(testing_support::MakeFileSystemImage(FileSystemKind::Fat32, image, 36));
  kernel_.AddFileDrive('E', image);
  // The very first question is answered with stop. The result is still a finding, marked as
  // stopped, so a caller can tell this from a drive that could not be opened.
  const auto finding = FindFreeSpace('E', [] { return false; });
  ASSERT_TRUE(finding);
  EXPECT_TRUE(finding->stopped);
  EXPECT_THAT(finding->freeRuns, IsEmpty());
  EXPECT_THAT(kernel_.CallsNamed("CreateFileA"), IsEmpty());
}

TEST_F(FreeSpaceMapTest, AStopDuringTheBuildEndsItAndClosesTheDrive) {
  const std::string image = scratch_ / "card.img";
  ASSERT_TRUE(testing_support::MakeFileSystemImage(FileSystemKind::Exfat, image, 64));
  kernel_.AddFileDrive('E', image);
  // The callback says stop on its stopAt-th call: with 2 it goes on once, then ends. The image
  // must be large enough for the build to ask at least 20 times, or the last round would finish
  // without stopping.
  for (const int stopAt : {2, 5, 20}) {
    SCOPED_TRACE(stopAt);
    int asked = 0;
    const auto finding = FindFreeSpace('E', [&] { return ++asked < stopAt; });
    ASSERT_TRUE(finding);
    EXPECT_TRUE(finding->stopped);
    EXPECT_EQ(asked, stopAt) << "not asked again once told to stop";
    EXPECT_THAT(finding->fileSystems, IsEmpty());
    // Checked in each round, as the same kernel and drive serve all three and a handle left open
    // would carry over.
    EXPECT_EQ(kernel_.OpenHandleCount(), 0);
  }
}

}  // namespace
}  // namespace platform
