// Drives of more than 2^32 - 1 sectors: the chunk and percentage arithmetic
// around and far past 2^32, and scans that cross sector 2^32 on sparse images
// (started just below it, so nothing near 2 TiB is read).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "RecoveryScanTestSupport.h"
#include "formats/CatalogueFixtures.h"
#include "platform/linux/LinuxKernel.h"

namespace scantest {
namespace {

using ::testing::ElementsAre;
using recovery::ScanOutcome;

constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
constexpr std::uint64_t kMax64 = ~std::uint64_t{0};

// ---- chunk sizes and the end of the drive ----

struct ChunkCountRow {
  std::uint64_t current;
  std::uint64_t total;
  std::uint32_t perChunk;
  std::uint32_t count;
};

void PrintTo(const ChunkCountRow& row, std::ostream* os) {
  *os << "chunk at " << row.current << " of " << row.total << " by " << row.perChunk;
}

class ChunkCountTest : public ::testing::TestWithParam<ChunkCountRow> {};

TEST_P(ChunkCountTest, IsTheSettingOrWhatRemains) {
  EXPECT_EQ(recovery::ChunkCount(GetParam().current, GetParam().total, GetParam().perChunk), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    AroundTwoToThe32, ChunkCountTest,
    ::testing::Values(ChunkCountRow{kTwo32 - 8, kTwo32, 8, 8},          // the last chunk below 2^32
                      ChunkCountRow{kTwo32 - 5, kTwo32, 8, 5},          // ends exactly at 2^32
                      ChunkCountRow{kTwo32 - 5, kTwo32 + 1, 8, 6},      // one sector past
                      ChunkCountRow{kTwo32 - 3, kTwo32 + 200, 8, 8},    // crosses 2^32 whole
                      ChunkCountRow{kTwo32, kTwo32 + 3, 5000, 3},       // starts at 2^32
                      ChunkCountRow{kTwo32 + 1, 2 * kTwo32, 65535, 65535},
                      ChunkCountRow{3 * kTwo32 - 1, 3 * kTwo32, 5000, 1},  // a 6 TiB drive's last sector
                      ChunkCountRow{kMax64 - 10, kMax64, 5000, 10},
                      ChunkCountRow{0, kMax64, 5000, 5000}));

// ---- the percentage ----

struct WidePercentRow {
  std::uint64_t sector;
  std::uint64_t total;
  int percent;
};

void PrintTo(const WidePercentRow& row, std::ostream* os) { *os << row.sector << " of " << row.total; }

class WideScanPercentTest : public ::testing::TestWithParam<WidePercentRow> {};

TEST_P(WideScanPercentTest, RoundsHalvesToEvenExactly) {
  EXPECT_EQ(recovery::ScanPercent(GetParam().sector, GetParam().total), GetParam().percent);
}

// Halves need a total that 200 divides: 200 units of kU sectors, kU past 2^32.
constexpr std::uint64_t kU = kTwo32 + 7;
// kM is large enough that sector * 100 leaves 64 bits in the last rows.
constexpr std::uint64_t kM = std::uint64_t{1} << 56;

INSTANTIATE_TEST_SUITE_P(
    TopOfTheRange, WideScanPercentTest,
    ::testing::Values(WidePercentRow{kTwo32, kTwo32 + 200, 100}, WidePercentRow{kTwo32 - 1, 2 * kTwo32, 50},
                      WidePercentRow{kTwo32, 2 * kTwo32, 50}, WidePercentRow{kTwo32 + 1, 2 * kTwo32 + 1, 50},
                      WidePercentRow{kU, 200 * kU, 0},        // exactly 0.5: to even, 0
                      WidePercentRow{3 * kU, 200 * kU, 2},    // exactly 1.5: 2
                      WidePercentRow{5 * kU, 200 * kU, 2},    // exactly 2.5: 2
                      WidePercentRow{59 * kU, 200 * kU, 30},  // exactly 29.5: 30
                      WidePercentRow{61 * kU, 200 * kU, 30},  // exactly 30.5: 30
                      WidePercentRow{199 * kU, 200 * kU, 100},  // exactly 99.5: 100
                      WidePercentRow{kMax64 - 1, kMax64, 100}, WidePercentRow{kMax64 / 2, kMax64, 50},
                      WidePercentRow{kMax64 / 200, kMax64, 0},                 // just below 0.5
                      WidePercentRow{kMax64 / 200 + 1, kMax64, 1},             // just above 0.5
                      WidePercentRow{59 * kM, 200 * kM, 30},                   // 29.5, in 128 bits
                      WidePercentRow{61 * kM, 200 * kM, 30},                   // 30.5, in 128 bits
                      WidePercentRow{199 * kM + 1, 200 * kM, 100}));

// The nearest integer to 100 * sector / total, ties to the even one, found by
// comparing the distances of the two neighbours in 128 bits: a different
// route from the engine's rest test.
int ReferencePercent(std::uint64_t sector, std::uint64_t total) {
  using U = unsigned __int128;
  const U scaled = U{sector} * 100;
  const U below = scaled / total;
  const U distanceBelow = scaled - below * total;
  const U distanceAbove = (below + 1) * total - scaled;
  if (distanceBelow < distanceAbove) return static_cast<int>(below);
  if (distanceAbove < distanceBelow) return static_cast<int>(below + 1);
  return static_cast<int>(below % 2 == 0 ? below : below + 1);
}

TEST(WideScanPercent, EqualsTheExactNearestIntegerAcrossThe64BitRange) {
  std::mt19937_64 random(15);
  for (int i = 0; i < 200000; ++i) {
    // Totals of every width from 1 to 64 bits, sectors anywhere below them.
    const int bits = 1 + i % 64;
    const std::uint64_t total = (bits == 64 ? random() : random() % (std::uint64_t{1} << bits)) | 1;
    const std::uint64_t sector = random() % total;
    ASSERT_EQ(recovery::ScanPercent(sector, total), ReferencePercent(sector, total)) << sector << " of " << total;
  }
}

TEST(WideScanPercent, ExactHalvesGoToTheEvenNeighbour) {
  // Every total that makes k + 1/2 reachable: sector = (2k + 1) * total / 200.
  for (std::uint64_t unit : {std::uint64_t{1}, kTwo32 + 7, kM}) {
    const std::uint64_t total = 200 * unit;
    for (std::uint64_t k = 0; k < 100; ++k) {
      const int expected = static_cast<int>(k % 2 == 0 ? k : k + 1);
      ASSERT_EQ(recovery::ScanPercent((2 * k + 1) * unit, total), expected) << k << ".5 with unit " << unit;
    }
  }
}

// ---- scans across sector 2^32 ----

// A sparse image file of `sectors` sectors, removed at the end of the test.
class SparseImage {
 public:
  SparseImage(const std::filesystem::path& path, std::uint64_t sectors) : path_(path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    made_ = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(sectors * kSector)) == 0;
    if (fd >= 0) ::close(fd);
  }
  ~SparseImage() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  SparseImage(const SparseImage&) = delete;
  SparseImage& operator=(const SparseImage&) = delete;

  // False when the file system holds no file this large.
  bool Made() const { return made_; }
  const std::filesystem::path& Path() const { return path_; }

  bool Write(std::uint64_t sector, const std::vector<std::uint8_t>& bytes) const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * kSector));
    ::close(fd);
    return written == static_cast<ssize_t>(bytes.size());
  }

 private:
  std::filesystem::path path_;
  bool made_ = false;
};

#define REQUIRE_SPARSE(image)                                                             \
  if (!(image).Made()) GTEST_SKIP() << "the file system of " << root_ << " holds no sparse file this large"

std::vector<std::uint8_t> Zip(std::size_t sectors) {
  std::vector<std::uint8_t> bytes(sectors * kSector, 0x5A);
  std::copy(kZipSignature.begin(), kZipSignature.end(), bytes.begin());
  return bytes;
}

class WideScanTest : public RecoveryScanTest {
 protected:
  recovery::ScanOutcome RunScanFrom(std::uint64_t sector) {
    kernel_.ClearCalls();
    recovery::RecoveryScan scan(ProgramRequest(state_), state_, observer_, files_);
    scan.SetStartSectorForTesting(sector);
    const recovery::ScanResult result = scan.Run();
    readErrors_ = result.ReadErrors;
    return result.Outcome;
  }

  std::vector<std::uint8_t> RecoveredFile(const std::string& name) const { return ReadFile(name); }

  // Reads the image through the Linux kernel, as salvix-recover maps it.
  void ScanImageOnLinux(const std::filesystem::path& image) {
    std::filesystem::create_directories(root_ / "config");
    std::filesystem::create_directories(root_ / "sys" / "class" / "block");
    platform::LinuxKernel::Options options;
    options.sysfsRoot = (root_ / "sys").string();
    options.devRoot = (root_ / "sys").string();
    options.configFolder = (root_ / "config").string() + "/";
    linuxKernel_ = std::make_unique<platform::LinuxKernel>(options);
    std::string error;
    const std::optional<char> letter = linuxKernel_->MapSource(image.string(), kSector, &error);
    ASSERT_TRUE(letter) << error;
    FinalizeIORoutines();
    platform::SetCurrentKernel(linuxKernel_.get());
    InitIORoutines();
    state_.SelectedDriveLetter = *letter;
    state_.SelectedDrive = static_cast<std::uint8_t>(*letter - 'A' + 1);
  }

  std::unique_ptr<platform::LinuxKernel> linuxKernel_;
};

TEST_F(WideScanTest, ChunksCrossTwoToThe32AndTheScanEndsAtTheLastSector) {
  RecoverySectorsToRead = 8;
  SparseImage image(root_ / "wide.img", kTwo32 + 5);
  REQUIRE_SPARSE(image);
  ASSERT_TRUE(image.Write(kTwo32 - 3, Zip(4)));
  ASSERT_TRUE(image.Write(kTwo32 + 1, Zip(1)));
  kernel_.AddFileDrive('E', image.Path().string());

  EXPECT_EQ(RunScanFrom(kTwo32 - 6), ScanOutcome::Finished);

  EXPECT_EQ(state_.Geometry.TotalSectors, kTwo32 + 5);
  EXPECT_EQ(observer_.totalShown, kTwo32 + 5);
  EXPECT_THAT(ReadOffsets(), ElementsAre((kTwo32 - 6) * kSector, (kTwo32 + 2) * kSector));
  std::vector<std::uint64_t> shown;
  for (std::uint64_t s = kTwo32 - 6; s < kTwo32 + 5; ++s) shown.push_back(s);
  shown.push_back(0);  // reset at the end
  EXPECT_EQ(observer_.sectorsShown, shown);
  EXPECT_EQ(observer_.percents.front(), 100);
  EXPECT_EQ(observer_.percents.back(), 0);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                                         "Recovering file: file2.zip...", "Recovery finished."));
  EXPECT_EQ(RecoveredFile("file1.zip"), Zip(4));
  std::vector<std::uint8_t> second = Zip(1);
  second.resize(4 * kSector, 0);  // and the three empty sectors to the end of the drive
  EXPECT_EQ(RecoveredFile("file2.zip"), second);
}

// ---- the 9x family: 32-bit calls ----

struct NineXRow {
  std::uint32_t totalSectors32;
  bool noted;
};

class NineXLimitTest : public WideScanTest, public ::testing::WithParamInterface<NineXRow> {};

TEST_P(NineXLimitTest, LogSaysOnceHowMuchOfTheDriveCanBeRead) {
  kernel_.Set9x(4, 10);
  FinalizeIORoutines();
  InitIORoutines();
  const std::uint32_t total = GetParam().totalSectors32;
  SparseImage image(root_ / "nine.img", total);
  REQUIRE_SPARSE(image);
  ASSERT_TRUE(image.Write(total - 2, Zip(1)));
  platform::SimulatedDrive& drive = kernel_.AddFileDrive('E', image.Path().string());
  for (platform::SimulatedDosParams& params : drive.dosParams) params.totalSectors32 = total;  // a fixed disk

  EXPECT_EQ(RunScanFrom(total - 3), ScanOutcome::Finished);

  EXPECT_EQ(state_.Geometry.TotalSectors, total);
  std::vector<std::string> expected = {"Recovery started. Current disk E:\\"};
  if (GetParam().noted) {
    expected.push_back("Note: only the first 4294967295 sectors (2199023255040 bytes) of disk E:\\ can be read "
                       "on this system.");
  }
  expected.push_back("Recovering file: file1.zip...");
  expected.push_back("Recovery finished.");
  EXPECT_EQ(observer_.log, expected);
  std::vector<std::uint8_t> file = Zip(1);
  file.resize(2 * kSector, 0);
  EXPECT_EQ(RecoveredFile("file1.zip"), file);
}

INSTANTIATE_TEST_SUITE_P(Drives, NineXLimitTest,
                         ::testing::Values(NineXRow{0xFFFFFFFFu, true}, NineXRow{0xFFFFFFFEu, false},
                                           NineXRow{100000, false}));

// The note comes from the request, not from the family the reader found:
// a request that says the 9x reader notes it on an NT machine, one that says
// otherwise does not on a 9x machine.
class NineXFromRequestTest : public WideScanTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NineXFromRequestTest, TheRequestTellsTheScanWhetherTheReaderIs9x) {
  const bool nineX = GetParam();
  if (!nineX) {
    kernel_.Set9x(4, 10);
    FinalizeIORoutines();
    InitIORoutines();
  }
  const std::uint64_t total = 0xFFFFFFFFu;
  SparseImage image(root_ / "nine.img", total);
  REQUIRE_SPARSE(image);
  platform::SimulatedDrive& drive = kernel_.AddFileDrive('E', image.Path().string());
  for (platform::SimulatedDosParams& params : drive.dosParams) params.totalSectors32 = 0xFFFFFFFFu;
  recovery::ScanRequest request = ProgramRequest(state_);
  request.NineXReader = nineX;
  recovery::RecoveryScan scan(std::move(request), state_, observer_, files_);
  scan.SetStartSectorForTesting(total - 1);

  EXPECT_EQ(scan.Run().Outcome, ScanOutcome::Finished);
  const bool noted = std::any_of(observer_.log.begin(), observer_.log.end(), [](const std::string& line) {
    return line.starts_with("Note: only the first 4294967295 sectors");
  });
  EXPECT_EQ(noted, nineX);
}

INSTANTIATE_TEST_SUITE_P(Families, NineXFromRequestTest, ::testing::Bool());

// ---- a whole scan with the shipped catalogue, real files on both sides ----

struct Placed {
  const char* file;
  std::uint64_t sector = 0;
};

class WideCatalogueScanTest : public WideScanTest {
 protected:
  void UseShippedCatalogue() {
    DataStorage->Modified = false;
    FinalizeFileTypes();
    const auto copy = root_ / "SalvixPro.ini";
    std::filesystem::copy_file(catalogue_fixtures::ShippedCatalogue(), copy);
    InitFileTypes(copy.string());
    for (int i = 0; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = true;
  }

  const TFormat* FormatTitled(const std::string& title) const {
    for (int i = 0; i < DataStorage->Formats.Count(); ++i) {
      if (DataStorage->Formats[i]->Title == title) return DataStorage->Formats[i];
    }
    return nullptr;
  }

  static std::string TitleOf(const std::string& file) {
    for (const auto& sample : catalogue_fixtures::Samples()) {
      if (file == sample.File) return sample.Title;
    }
    return "";
  }
};

TEST_F(WideCatalogueScanTest, EveryFileOnBothSidesOfTwoToThe32ComesBack) {
  constexpr std::uint64_t kTotal = kTwo32 + 200;
  constexpr std::uint64_t kStart = kTwo32 - 100;
  SparseImage image(root_ / "three-terabytes-in-spirit.img", kTotal);
  REQUIRE_SPARSE(image);

  // Real files end to end from sector 2^32 - 90, three empty sectors apart:
  // some wholly below 2^32, one across it, the rest above.
  std::vector<Placed> placed = {{"document.pdf"}, {"audio.flac"}, {"program.elf"}, {"image.png"},
                                {"archive.tar"},  {"font.ttf"},   {"audio.wav"},   {"video.avi"},
                                {"archive.zip"},  {"tiff-le.tif"}};
  std::vector<std::vector<std::uint8_t>> originals;
  std::uint64_t next = kTwo32 - 90;
  for (Placed& p : placed) {
    originals.push_back(catalogue_fixtures::ReadBytes(catalogue_fixtures::SampleFolder() / p.file));
    ASSERT_FALSE(originals.back().empty()) << p.file;
    p.sector = next;
    ASSERT_TRUE(image.Write(p.sector, originals.back()));
    next += (originals.back().size() + kSector - 1) / kSector + 3;
  }
  ASSERT_LT(next, kTotal);
  ASSERT_LT(placed[2].sector + 29, kTwo32);  // the ELF lies wholly below 2^32
  ASSERT_LT(placed[5].sector, kTwo32);       // the TrueType font crosses it
  ASSERT_GT(placed[5].sector + 22, kTwo32);
  ASSERT_GT(placed[6].sector, kTwo32);

  UseShippedCatalogue();
  ScanImageOnLinux(image.Path());
  RecoverySectorsToRead = 64;  // chunks that begin on either side of 2^32 and one across it

  EXPECT_EQ(RunScanFrom(kStart), ScanOutcome::Finished);

  EXPECT_EQ(state_.Geometry.TotalSectors, kTotal);
  EXPECT_EQ(state_.FilesFound, static_cast<std::int32_t>(placed.size()));
  EXPECT_EQ(readErrors_, 0);
  EXPECT_EQ(observer_.sectorsShown.size(), kTotal - kStart + 1);
  EXPECT_EQ(observer_.sectorsShown[observer_.sectorsShown.size() - 2], kTotal - 1);
  EXPECT_EQ(observer_.log.back(), "Recovery finished.");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const TFormat* format = FormatTitled(TitleOf(placed[i].file));
    ASSERT_NE(format, nullptr) << placed[i].file;
    const std::string name = format->FilePrefix + std::to_string(i + 1) + "." + format->FileExtension;
    names.push_back(name);
    const std::uint64_t end = i + 1 < placed.size() ? placed[i + 1].sector : kTotal;
    const std::vector<std::uint8_t> recovered = RecoveredFile(name);
    EXPECT_EQ(recovered.size(), (end - placed[i].sector) * kSector) << name;
    ASSERT_GE(recovered.size(), originals[i].size()) << name;
    EXPECT_TRUE(std::equal(originals[i].begin(), originals[i].end(), recovered.begin())) << name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(RecoveredNames(), names);
}

}  // namespace
}  // namespace scantest
