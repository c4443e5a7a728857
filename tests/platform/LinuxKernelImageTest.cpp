/*
 * Runs LinuxKernel, which answers Win32-style calls from image files, on a temporary tree with an
 * empty sysfs, so that its drive table holds just what a test puts in through drives.conf or
 * MapSource. Some tests call the kernel directly. Others install it with StartReader and go
 * through the sector reader, where A: is drive 1 and E: therefore drive 5. The kernel is created
 * at its first use, so a test writes its files first. TearDown stops the reader before the kernel
 * is destroyed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drives/IORoutines.h"
#include "platform/SectorSource.h"
#include "platform/linux/LinuxKernel.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// i * 13 alone repeats every 256 bytes and would make all sectors alike. The term i / 512 adds the
// sector number, so neighbouring sectors differ: sector 0 starts with 0, and sector 1 with 6656 +
// 1, which is 1 in eight bits.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 512);
  return bytes;
}

// A temporary world: a configuration folder with drives.conf, and an empty
// sysfs tree so the machine's own disks stay out of the table.
class LinuxKernelImages : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("salvix-kernel-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a broken-off run with the same process number would bring old files into
    // the test. The name of a parameterized test contains a slash, which simply makes a nested
    // folder.
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "sys" / "class" / "block");
    fs::create_directories(root_ / "dev");
    options_.sysfsRoot = (root_ / "sys").string();
    options_.devRoot = (root_ / "dev").string();
    options_.configFolder = (root_ / "config").string() + "/";
  }
  void TearDown() override {
    // The reader is stopped while its kernel is still installed, and the global pointer is cleared
    // before kernel_ is destroyed along with the fixture. In another order one of them could use a
    // kernel that is gone.
    FinalizeIORoutines();
    SetCurrentKernel(nullptr);
    fs::remove_all(root_);
  }

  std::string WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = root_ / name;
    // The stream is a temporary, so the file is written out and closed at the end of the statement
    // and is complete when the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  void WriteDrivesConf(const std::string& text) { std::ofstream(root_ / "config" / "drives.conf") << text; }

  // Creating the kernel late gives a test time to write drives.conf. Later calls return the same
  // object, so sources mapped during a test stay known to it.
  LinuxKernel& Kernel() {
    if (!kernel_) kernel_ = std::make_unique<LinuxKernel>(options_);
    return *kernel_;
  }
  // Installs the kernel and starts the sector reader on it.
  void StartReader() {
    SetCurrentKernel(&Kernel());
    InitIORoutines();
  }
  std::string Letters() {
    std::string letters;
    for (const LinuxDrive& drive : Kernel().Drives()) letters += drive.letter;
    return letters;
  }

  fs::path root_;
  LinuxKernel::Options options_;
  std::unique_ptr<LinuxKernel> kernel_;
};

TEST_F(LinuxKernelImages, MappedImageGivesExactGeometryAndTheFileBytes) {
  const std::vector<std::uint8_t> bytes = Pattern(300 * 512);
  const std::string image = WriteImage("card.img", bytes);
  WriteDrivesConf("# my card\nE: " + image + "\n");
  StartReader();
  TDiskGeometry geometry;

  ASSERT_TRUE(GetDiskGeometry(5, geometry));
  EXPECT_EQ(geometry.BytesPerSector, 512u);
  EXPECT_EQ(geometry.TotalSectors, 300u);
  // The geometry is expressed with one track per cylinder and one sector per track. The product of
  // the three is then exactly the sector count, where a customary 63 sectors per track would round
  // 300 down to 252.
  EXPECT_EQ(geometry.Cylinders, 300u);
  EXPECT_EQ(geometry.TracksPerCylinder, 1u);
  EXPECT_EQ(geometry.SectorsPerTrack, 1u);
  EXPECT_EQ(geometry.MediaKind, 3);

  std::vector<std::uint8_t> buffer(300 * 512);
  ASSERT_TRUE(ReadSectors(5, 0, 300, buffer.data()));
  EXPECT_EQ(buffer, bytes);
  std::vector<std::uint8_t> tail(2 * 512);
  ASSERT_TRUE(ReadSectors(5, 298, 2, tail.data()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 1024));
  // Sector 299 exists but 300 does not, so the whole request is refused instead of being filled in
  // part.
  EXPECT_FALSE(ReadSectors(5, 299, 2, tail.data()));
}

// A 3 TiB image, sparse: made with truncate, it takes no room on the disk.
struct LargeImageRow {
  std::uint32_t sectorSize;  // 0: the default of 512
  // The count that 3 TiB gives at the row's sector size.
  std::uint64_t sectors;
};

class LargeImage : public LinuxKernelImages, public ::testing::WithParamInterface<LargeImageRow> {};

TEST_P(LargeImage, GeometryCountsEverySectorAndFarSectorsReadTheirBytes) {
  constexpr std::uint64_t kBytes = std::uint64_t{3} << 40;
  const fs::path image = root_ / "three-tib.img";
  // resize_file needs an existing file, so an empty one is made first.
  std::ofstream(image).close();
  std::error_code error;
  fs::resize_file(image, kBytes, error);
  if (error) GTEST_SKIP() << "the file system of " << root_ << " holds no 3 TiB sparse file: " << error.message();
  const std::uint32_t size = GetParam().sectorSize ? GetParam().sectorSize : 512;
  // The sector 2^32 + 5 (or, for large sectors, the last one) holds a pattern.
  const std::uint64_t far = std::min<std::uint64_t>((std::uint64_t{1} << 32) + 5, GetParam().sectors - 1);
  const std::vector<std::uint8_t> sector = Pattern(size);
  {
    // Opening for reading and writing together keeps the contents. With ios::out alone the stream
    // would cut the image to nothing before writing.
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(far * size));
    out.write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(size));
  }
  WriteDrivesConf("E: " + image.string() + (GetParam().sectorSize ? " " + std::to_string(size) : "") + "\n");
  StartReader();
  TDiskGeometry geometry;

  ASSERT_TRUE(GetDiskGeometry(5, geometry));
  EXPECT_EQ(geometry.BytesPerSector, size);
  EXPECT_EQ(geometry.TotalSectors, GetParam().sectors);
  EXPECT_EQ(geometry.Cylinders, GetParam().sectors);
  EXPECT_EQ(geometry.TracksPerCylinder, 1u);
  EXPECT_EQ(geometry.SectorsPerTrack, 1u);

  // The filling is neither the pattern nor the zeros that a hole in the file gives, so a read that
  // reports success without delivering anything is noticed.
  std::vector<std::uint8_t> buffer(2 * size, 0xEE);
  // For the first row this is sector 4294967301. Cut to 32 bits it would become sector 5, which
  // lies in the hole and holds zeros, so the comparison below would fail. For the second row it is
  // the last sector, 805306367, where the byte offset is what exceeds 32 bits.
  ASSERT_TRUE(ReadSectors(5, far, 1, buffer.data()));
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), buffer.begin()));
  ASSERT_TRUE(ReadSectors(5, GetParam().sectors - 2, 2, buffer.data()));
  EXPECT_FALSE(ReadSectors(5, GetParam().sectors - 1, 2, buffer.data())) << "no sector past the end";
}

// Both products are 3 TiB. With 512-byte sectors the count itself exceeds 2^32, with 4096-byte
// sectors it does not.
INSTANTIATE_TEST_SUITE_P(ThreeTiB, LargeImage,
                         ::testing::Values(LargeImageRow{0, 6442450944ull}, LargeImageRow{4096, 805306368ull}));

TEST_F(LinuxKernelImages, SectorSizeFromDrivesConf) {
  const std::vector<std::uint8_t> bytes = Pattern(40 * 2048 + 100);  // a partial sector at the end is dropped
  const std::string image = WriteImage("disc.iso", bytes);
  WriteDrivesConf("G: " + image + " 2048\n");
  StartReader();
  TDiskGeometry geometry;

  ASSERT_TRUE(GetDiskGeometry(7, geometry));
  EXPECT_EQ(geometry.BytesPerSector, 2048u);
  EXPECT_EQ(geometry.TotalSectors, 40u);

  std::vector<std::uint8_t> buffer(3 * 2048);
  // 37 + 3 is 40, so this read ends exactly at the last whole sector and leaves out the 100 bytes
  // behind it.
  ASSERT_TRUE(ReadSectors(7, 37, 3, buffer.data()));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 37 * 2048));
}

// A path may contain blanks, so the line cannot just be split at them. Blanks around the path are
// dropped, the small letter becomes a capital, and a size of 0 records that the line gave none.
TEST_F(LinuxKernelImages, ImagePathWithSpaces) {
  const std::string image = WriteImage("my card.img", Pattern(4 * 512));
  WriteDrivesConf("e:   " + image + "  \n");
  ASSERT_EQ(Letters(), "E");
  EXPECT_EQ(Kernel().Drives()[0].source, image);
  EXPECT_EQ(Kernel().Drives()[0].sectorSize, 0u);
}

// Access is refused when the drive is opened, even if reading is asked for as well, and the error
// tells this apart from a drive that does not exist.
TEST_F(LinuxKernelImages, WriteAccessIsRefused) {
  WriteDrivesConf("E: " + WriteImage("card.img", Pattern(8 * 512)) + "\n");
  for (const DWORD access : {GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
    EXPECT_EQ(Kernel().CreateFileA("\\\\.\\E:", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_WRITE_THROUGH, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(Kernel().GetLastError(), ERROR_ACCESS_DENIED);
  }
}

// Names are looked up as drives and not passed to the system, so even /etc/passwd, which exists on
// an ordinary machine, is reported as not found.
TEST_F(LinuxKernelImages, UnknownLetterAndOtherPathsDoNotOpen) {
  for (const char* path : {"\\\\.\\Q:", "\\\\.\\vwin32", "C:\\", "/etc/passwd", ""}) {
    EXPECT_EQ(Kernel().CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE)
        << path;
    EXPECT_EQ(Kernel().GetLastError(), ERROR_FILE_NOT_FOUND);
  }
}

struct SkippedLine {
  std::string line;      // "%s" stands for a real image
  std::string reason;    // part of the reason line on stderr
};

class LinuxKernelSkippedLine : public LinuxKernelImages, public ::testing::WithParamInterface<SkippedLine> {};

TEST_P(LinuxKernelSkippedLine, LogsOneReasonAndKeepsTheOtherDrives) {
  const std::string image = WriteImage("card.img", Pattern(8 * 512));
  std::string line = GetParam().line;
  // Rows that are meant to fail for another reason than a missing file use the real image, so that
  // their path is good.
  if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, image);
  // The bad line stands between two good ones. E shows that earlier drives are kept, H that
  // reading goes on, and the bad line's number is 2.
  WriteDrivesConf("E: " + image + "\n" + line + "\nH: " + image + "\n");

  ::testing::internal::CaptureStderr();
  // The capture is already running when the kernel is created here, so messages from its start
  // would be counted too. Exactly one line is allowed.
  const std::string letters = Letters();
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(letters, "EH");
  EXPECT_NE(log.find("drives.conf line 2"), std::string::npos) << log;
  EXPECT_NE(log.find(GetParam().reason), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  // The newline that ends the message is left out of the range. Any other control character must
  // have been written in escaped form, or text from the file could steer the terminal that shows
  // the log.
  EXPECT_TRUE(std::none_of(log.begin(), log.end() - 1, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      << log;
  // The bound holds for the rows with 100000 characters too, so the quoted text has to be
  // shortened.
  EXPECT_LT(log.size(), 600u) << log.size();
}

// Lengths in the messages count the full text: "F " and 100000 letters make 100002 bytes, and
// "/nowhere/" with its 9 bytes makes 100009. The sizes 256 and 1000 are refused, whereas 2048 and
// 4096 are accepted in other tests. A letter given twice stays with its first line. Control
// characters appear as \x1B and \x07.
INSTANTIATE_TEST_SUITE_P(
    Lines, LinuxKernelSkippedLine,
    ::testing::Values(SkippedLine{"F: /nowhere/card.img", "/nowhere/card.img: No such file or directory"},
                      SkippedLine{"F /nowhere/card.img", "expected a drive letter"},
                      SkippedLine{"FF: %s", "expected a drive letter"},
                      SkippedLine{"1: %s", "expected a drive letter"},
                      SkippedLine{"F:", "no device or image path"},
                      SkippedLine{"F: %s 1000", "sector size 1000"},
                      SkippedLine{"F: %s 256", "sector size 256"},
                      SkippedLine{"F: %s 99999999999", "sector size 99999999999"},
                      SkippedLine{"E: %s", "already used by drives.conf line 1"},
                      SkippedLine{"F: /tmp", "not a disk image file or a block device"},
                      SkippedLine{"F\x1b]0;owned\a: %s", "\"F\\x1B]0;owned\\x07: "},
                      SkippedLine{"F: /nowhere/\x1b[2Jx.img", "/nowhere/\\x1B[2Jx.img: No such file"},
                      SkippedLine{"F " + std::string(100000, 'x'), "xxx\"... (100002 bytes in all)"},
                      SkippedLine{"F: /nowhere/" + std::string(100000, 'y'), "yyy... (100009 bytes in all): File name too long"},
                      SkippedLine{"F: %s 1" + std::string(100000, '0'), "sector size 10000000000000000000... "}));

// Each call reads drives.conf anew and reports the line again, so two calls leave two messages.
// Nothing remembers that a line was already reported.
TEST_F(LinuxKernelImages, SkippedLineIsLoggedAgainAtEveryRebuild) {
  WriteDrivesConf("F: /nowhere/card.img\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Kernel().GetLogicalDrives(), 0u);
  EXPECT_EQ(Kernel().GetLogicalDrives(), 0u);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(LinuxKernelImages, NoDrivesConfGivesAnEmptyTable) {
  EXPECT_EQ(Letters(), "");
  EXPECT_EQ(Kernel().GetLogicalDrives(), 0u);
}

TEST_F(LinuxKernelImages, MapSourceTakesTheFirstFreeLetterForThisProcessOnly) {
  const std::string image = WriteImage("card.img", Pattern(16 * 512));
  WriteDrivesConf("C: " + image + "\n");
  std::string error;

  const std::optional<char> letter = Kernel().MapSource(image, 0, &error);

  ASSERT_EQ(letter, 'D') << error;
  EXPECT_EQ(Letters(), "CD");
  EXPECT_EQ(Letters(), "CD");  // survives rebuilds
  // Bit 0 stands for A:, so C: and D: give 4 + 8, which is 0xC.
  EXPECT_EQ(Kernel().GetLogicalDrives(), 0xCu);
  std::ifstream conf(root_ / "config" / "drives.conf");
  // The extra parentheses around the first argument keep the compiler from reading this line as
  // the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(conf)), std::istreambuf_iterator<char>());
  // The mapping lives in the kernel object alone. The user's file keeps its text, and no temporary
  // file shows that a rewrite was begun.
  EXPECT_EQ(text, "C: " + image + "\n");
  EXPECT_FALSE(fs::exists(root_ / "config" / "drives.conf.tmp"));
}

TEST_F(LinuxKernelImages, MappedSourceWithSectorSizeReadsThroughTheReader) {
  const std::vector<std::uint8_t> bytes = Pattern(10 * 4096);
  const std::string image = WriteImage("big.img", bytes);
  std::string error;
  const std::optional<char> letter = Kernel().MapSource(image, 4096, &error);
  // With an empty table the first letter handed out is C, so A and B are passed over. C: is drive
  // 3 for the reader.
  ASSERT_EQ(letter, 'C') << error;
  StartReader();
  TDiskGeometry geometry;

  ASSERT_TRUE(GetDiskGeometry(3, geometry));
  EXPECT_EQ(geometry.BytesPerSector, 4096u);
  EXPECT_EQ(geometry.TotalSectors, 10u);
  std::vector<std::uint8_t> buffer(10 * 4096);
  ASSERT_TRUE(ReadSectors(3, 0, 10, buffer.data()));
  EXPECT_EQ(buffer, bytes);
}

// The drive's own descriptor reads sector s at byte s x sector size, and
// using it leaves the reader's place alone.
TEST_F(LinuxKernelImages, DriveDescriptorReadsTheSectorsWhereTheReaderDoes) {
  for (std::uint32_t sectorSize : {512u, 4096u}) {
    const std::vector<std::uint8_t> bytes = Pattern(12 * sectorSize);
    const std::string image = WriteImage("card" + std::to_string(sectorSize) + ".img", bytes);
    WriteDrivesConf("E: " + image + " " + std::to_string(sectorSize) + "\n");
    // The kernel of the previous round is dropped so that a new one starts from the new
    // drives.conf. By then the end of the loop has stopped the reader and cleared the global
    // pointer. In the first round there is nothing to drop.
    kernel_.reset();
    StartReader();

    std::vector<std::uint8_t> sector(sectorSize);
    ASSERT_TRUE(ReadSectors(5, 2, 1, sector.data()));
    const int descriptor = DuplicateDriveDescriptor(5);
    ASSERT_GE(descriptor, 0) << sectorSize;
    std::vector<std::uint8_t> viaDescriptor(sectorSize);
    // A duplicated descriptor shares its file position with the original. pread takes the offset
    // as an argument and leaves that position alone, where a seek would disturb the reader.
    ASSERT_EQ(::pread(descriptor, viaDescriptor.data(), sectorSize, off_t{7} * sectorSize),
              static_cast<ssize_t>(sectorSize));
    EXPECT_TRUE(std::equal(viaDescriptor.begin(), viaDescriptor.end(), bytes.begin() + 7 * sectorSize));
    ::close(descriptor);

    // The reader must still work after the duplicate was used and closed, and it must find sector
    // 9 although its last own read ended behind sector 2.
    ASSERT_TRUE(ReadSectors(5, 9, 1, sector.data()));
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bytes.begin() + 9 * sectorSize));
    FinalizeIORoutines();
    SetCurrentKernel(nullptr);
  }
}

// A drive opened as a sector source of its own reads what the reader reads,
// with the reader's sector size and count, without the reader running: an
// image of the drive map (512 or the size the map gives), one mapped for
// this run, and one whose direct opening is refused, read through the
// descriptor lent for it.
struct DriveSourceRow {
  const char* name;
  std::uint32_t mapSectorSize;  // 0: not given
  // The drive then comes from MapSource, which picks the letter, and not from a line in
  // drives.conf.
  bool mappedForTheRun;
  bool readThroughLentDescriptor;
};

class LinuxKernelDriveSource : public LinuxKernelImages, public ::testing::WithParamInterface<DriveSourceRow> {};

TEST_P(LinuxKernelDriveSource, ReadsTheDrivesSectorsAsTheReaderDoes) {
  const DriveSourceRow& row = GetParam();
  const std::uint32_t sectorSize = row.mapSectorSize == 0 ? 512 : row.mapSectorSize;
  // The 100 extra bytes do not fill a sector, so the source must count 9 sectors just as the
  // reader does.
  const std::vector<std::uint8_t> bytes = Pattern(9 * sectorSize + 100);  // a tail short of a sector
  const std::string image = WriteImage("card.img", bytes);
  char letter = 'E';
  if (row.mappedForTheRun) {
    std::string error;
    const std::optional<char> mapped = Kernel().MapSource(image, row.mapSectorSize, &error);
    ASSERT_TRUE(mapped) << error;
    letter = *mapped;
  } else {
    WriteDrivesConf("E: " + image + (row.mapSectorSize ? " " + std::to_string(row.mapSectorSize) : "") + "\n");
  }
  if (row.readThroughLentDescriptor) {
    // The variable makes the direct opening fail as if permission were missing. File modes could
    // not do this for root, so the row works for any user.
    ASSERT_EQ(::setenv("SALVIX_TEST_REFUSE_DIRECT_OPEN", "1", 1), 0);
    Kernel().LendDescriptor(letter, ::open(image.c_str(), O_RDONLY | O_CLOEXEC));
  }
  std::string error;
  // The variable belongs to the whole process. It is removed right after this call and before the
  // check that may leave the test, so that later tests are not refused as well.
  const std::shared_ptr<SectorSource> source = Kernel().OpenDriveSource(letter, &error);
  ::unsetenv("SALVIX_TEST_REFUSE_DIRECT_OPEN");
  ASSERT_TRUE(source) << error;

  EXPECT_EQ(source->SectorSize(), sectorSize);
  EXPECT_EQ(source->SectorCount(), 9u);
  std::vector<std::uint8_t> read(9 * sectorSize);
  ASSERT_TRUE(source->Read(0, 9, read.data()));
  EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin()));
  // The reader was never started, so nothing else had the drive open.
  StartReader();
  TDiskGeometry geometry;
  // The reader counts drives from 1: 'E' - 'A' + 1 is 5.
  ASSERT_TRUE(GetDiskGeometry(static_cast<std::uint8_t>(letter - 'A' + 1), geometry));
  EXPECT_EQ(geometry.BytesPerSector, source->SectorSize());
  EXPECT_EQ(geometry.TotalSectors, source->SectorCount());
  if (row.readThroughLentDescriptor) Kernel().LendDescriptor(letter, -1);
}

INSTANTIATE_TEST_SUITE_P(Drives, LinuxKernelDriveSource,
                         ::testing::Values(DriveSourceRow{"DriveMapImage", 0, false, false},
                                           DriveSourceRow{"DriveMapImageWith4096", 4096, false, false},
                                           DriveSourceRow{"MappedForTheRun", 0, true, false},
                                           DriveSourceRow{"MappedForTheRunWith2048", 2048, true, false},
                                           DriveSourceRow{"LentDescriptor", 0, false, true}),
                         [](const ::testing::TestParamInfo<DriveSourceRow>& info) { return std::string(info.param.name); });

// The two refusals differ in their reasons: an unknown letter is explained by the kernel's own
// words, a failed opening by the image path and the system's error text.
TEST_F(LinuxKernelImages, DriveSourceOfAMissingDriveOrARefusedOneIsNullWithAReason) {
  const std::string image = WriteImage("card.img", Pattern(8 * 512));
  WriteDrivesConf("E: " + image + "\n");
  std::string error;
  EXPECT_EQ(Kernel().OpenDriveSource('F', &error), nullptr);
  EXPECT_EQ(error, "there is no drive F:");
  // Refused and nothing lent: the reason is the system's.
  ASSERT_EQ(::setenv("SALVIX_TEST_REFUSE_DIRECT_OPEN", "1", 1), 0);
  EXPECT_EQ(Kernel().OpenDriveSource('E', &error), nullptr);
  ::unsetenv("SALVIX_TEST_REFUSE_DIRECT_OPEN");
  EXPECT_EQ(error, image + ": Permission denied");
}

TEST_F(LinuxKernelImages, NoDescriptorForAMissingDriveOrAnUnknownHandle) {
  const std::string image = WriteImage("card.img", Pattern(8 * 512));
  WriteDrivesConf("E: " + image + "\n");
  StartReader();
  // The failure is a plain -1, as with the system's own calls, so a caller can test for a negative
  // number.
  EXPECT_EQ(DuplicateDriveDescriptor(6), -1);  // F: is not in the table
  EXPECT_EQ(Kernel().DuplicateDescriptor(INVALID_HANDLE_VALUE), -1);
  EXPECT_EQ(Kernel().GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

struct BadSource {
  // "%s" stands for a real image, whose path is known only at run time.
  std::string path;
  std::uint32_t sectorSize;
  std::string reason;
};

class LinuxKernelBadSource : public LinuxKernelImages, public ::testing::WithParamInterface<BadSource> {};

TEST_P(LinuxKernelBadSource, IsRefusedWithAReason) {
  WriteImage("card.img", Pattern(512));
  std::string path = GetParam().path;
  // The good image makes the sector size the one thing left to refuse.
  if (path == "%s") path = (root_ / "card.img").string();
  std::string error;

  EXPECT_EQ(Kernel().MapSource(path, GetParam().sectorSize, &error), std::nullopt);
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  // A refused source must not use up a letter or stay in the table.
  EXPECT_EQ(Letters(), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, LinuxKernelBadSource,
                         ::testing::Values(BadSource{"/nowhere/x.img", 0, "/nowhere/x.img: No such file"},
                                           BadSource{"%s", 1000, "sector size 1000"},
                                           BadSource{"/tmp", 0, "not a disk image file or a block device"}));

// The same image may stand behind several letters, so one file is enough to fill the table from A
// to Z, the two letters that MapSource passes over included.
TEST_F(LinuxKernelImages, MapSourceWithEveryLetterTaken) {
  const std::string image = WriteImage("card.img", Pattern(512));
  std::string conf;
  for (char letter = 'A'; letter <= 'Z'; ++letter) conf += std::string(1, letter) + ": " + image + "\n";
  WriteDrivesConf(conf);
  std::string error;
  EXPECT_EQ(Kernel().MapSource(image, 0, &error), std::nullopt);
  EXPECT_NE(error.find("every drive letter"), std::string::npos);
}

// The argument has to be the bare root of a mapped drive in either case. A longer path such as
// E:\x has no root here although E: exists, and a null pointer is answered the same way.
TEST_F(LinuxKernelImages, DriveTypesAndRoots) {
  WriteDrivesConf("E: " + WriteImage("card.img", Pattern(512)) + "\n");
  EXPECT_EQ(Kernel().GetDriveTypeA("E:\\"), DRIVE_FIXED);
  EXPECT_EQ(Kernel().GetDriveTypeA("e:\\"), DRIVE_FIXED);
  EXPECT_EQ(Kernel().GetDriveTypeA("F:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(Kernel().GetDriveTypeA("E:\\x"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(Kernel().GetDriveTypeA(nullptr), DRIVE_NO_ROOT_DIR);
}

TEST_F(LinuxKernelImages, WritableImageIsReportedWritableWithoutBeingTouched) {
  const std::string image = WriteImage("card.img", Pattern(8 * 512));
  WriteDrivesConf("E: " + image + "\n");
  const auto before = fs::last_write_time(image);
  // Access 0 asks for neither reading nor writing, just for a handle to put questions to. That is
  // enough to learn whether the image is writable, while opening it with GENERIC_WRITE is refused.
  const HANDLE handle = Kernel().CreateFileA("\\\\.\\E:", 0, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD returned = 0;

  EXPECT_EQ(Kernel().DeviceIoControl(handle, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr),
            TRUE);
  EXPECT_EQ(Kernel().CloseHandle(handle), TRUE);
  EXPECT_EQ(fs::last_write_time(image), before);
  // A closed handle is no longer known, so closing it twice is reported as an error and cannot hit
  // another file.
  EXPECT_EQ(Kernel().CloseHandle(handle), FALSE);
  EXPECT_EQ(Kernel().GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(LinuxKernelImages, FileCallsBehaveAsWin32) {
  const std::vector<std::uint8_t> bytes = Pattern(4 * 512);
  WriteDrivesConf("E: " + WriteImage("card.img", bytes) + "\n");
  const HANDLE handle =
      Kernel().CreateFileA("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_WRITE_THROUGH, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);

  LONG high = 0;
  // The image has 2048 bytes, so 512 remain from here, less than the 1024 asked for below.
  EXPECT_EQ(Kernel().SetFilePointer(handle, 1536, &high, FILE_BEGIN), 1536u);
  EXPECT_EQ(high, 0);
  std::vector<std::uint8_t> buffer(1024, 0);
  // A starting value that no read below can give shows that the count is really written, even when
  // it is 0.
  DWORD got = 99;
  // Past the end a read answers true with the bytes there were.
  EXPECT_EQ(Kernel().ReadFile(handle, buffer.data(), 1024, &got, nullptr), TRUE);
  EXPECT_EQ(got, 512u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, bytes.begin() + 1536));
  EXPECT_EQ(Kernel().ReadFile(handle, buffer.data(), 1024, &got, nullptr), TRUE);
  EXPECT_EQ(got, 0u);

  // The high half is passed in and handed back through this variable: 1 and a low half of 0 make 4
  // GiB. The returned 0 is just the low half and no sign of failure.
  high = 1;
  EXPECT_EQ(Kernel().SetFilePointer(handle, 0, &high, FILE_BEGIN), 0u);  // 4 GiB: beyond the end is allowed
  EXPECT_EQ(high, 1);
  // Without a high half the distance is a signed number, so -1 means a place before the start,
  // which is refused.
  EXPECT_EQ(Kernel().SetFilePointer(handle, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(Kernel().GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Kernel().SetFilePointer(9999, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(Kernel().ReadFile(9999, buffer.data(), 1, &got, nullptr), FALSE);
  EXPECT_EQ(Kernel().GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Kernel().CloseHandle(handle), TRUE);
}

TEST_F(LinuxKernelImages, GeometryNeedsRoomForTheRecord) {
  WriteDrivesConf("E: " + WriteImage("card.img", Pattern(512)) + "\n");
  const HANDLE handle = Kernel().CreateFileA("\\\\.\\E:", 0, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  DISK_GEOMETRY geometry{};
  DWORD returned = 0;
  // A length of 10 bytes is too small for the record, so the call must fail instead of writing
  // beyond the room it was given.
  EXPECT_EQ(Kernel().DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, 10, &returned,
                                     nullptr),
            FALSE);
  EXPECT_EQ(Kernel().GetLastError(), ERROR_INVALID_PARAMETER);
  // Here the room is sufficient, but this is a request of the Windows 95 family, which a kernel
  // reporting the NT family does not serve.
  EXPECT_EQ(Kernel().DeviceIoControl(handle, VWIN32_DIOC_DOS_INT25, nullptr, 0, &geometry, sizeof geometry,
                                     &returned, nullptr),
            FALSE);
  Kernel().CloseHandle(handle);
}

TEST_F(LinuxKernelImages, ReportsTheNTFamily) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(Kernel().GetVersionExA(&info), TRUE);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // The caller states the size of its record in the record itself. 20 is less than the structure
  // needs, so nothing may be filled in.
  info.dwOSVersionInfoSize = 20;
  EXPECT_EQ(Kernel().GetVersionExA(&info), FALSE);
}

TEST_F(LinuxKernelImages, SmallCallsAnswerAsWin32) {
  // The call returns the mode that was set before: 0 at first, then the flag from this line. The
  // second call also sets the mode back.
  EXPECT_EQ(Kernel().SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(Kernel().SetErrorMode(0), SEM_FAILCRITICALERRORS);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Kernel().MessageBoxA(0, "Some text", "Caption", MB_OK | MB_ICONWARNING), IDOK);
  // No window is shown. The text goes to stderr, and a question is answered with No, so that
  // nothing is overwritten without a person's consent.
  EXPECT_EQ(Kernel().MessageBoxA(0, "Overwrite?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: Some text\nQuestion: Overwrite?\n");

  int a = 0, b = 0;
  // A 64-bit address does not fit a DWORD, so a token stands for it. Tokens in use at the same
  // time must differ, and 0 is not given out.
  const DWORD tokenA = Kernel().AddressToken(&a, sizeof a);
  const DWORD tokenB = Kernel().AddressToken(&b, sizeof b);
  EXPECT_NE(tokenA, 0u);
  EXPECT_NE(tokenA, tokenB);
  Kernel().ReleaseAddressToken(tokenA);
  Kernel().ReleaseAddressToken(tokenB);
}

TEST_F(LinuxKernelImages, NativeKernelIsTheLinuxOne) {
  const std::unique_ptr<platform::Kernel> native = CreateNativeKernel();
  // The factory returns the general interface, so the cast at run time is what shows which kernel
  // stands behind it.
  EXPECT_NE(dynamic_cast<LinuxKernel*>(native.get()), nullptr);
}

}  // namespace
