// Sector sources over image files and descriptors, and the free-space view
// over any source: counts, reads at the edges, a medium cut short, and who
// closes the descriptor.

#include "platform/SectorSource.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/ScratchFolder.h"

namespace {

using ::testing::HasSubstr;
using testing_support::ScratchFolder;

// Bytes that differ from sector to sector, so a misplaced sector shows.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Since 512 * 7 is a multiple of 256, the first term repeats in every sector, and i / 512 sets
  // sectors apart: sector 0 starts with 0, sector 1 with 1. Sectors 256 apart would look the same.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
  return bytes;
}

class SectorSourceTest : public ::testing::Test {
 protected:
  // An image of `size` bytes of the pattern.
  std::string Image(std::size_t size) {
    bytes_ = Pattern(size);
    const std::string path = scratch_ / "drive.img";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    return path;
  }
  // Gives the bytes a correct read returns. Nothing checks the range: offset + length must not
  // pass the size last given to Image.
  std::vector<std::uint8_t> Bytes(std::size_t offset, std::size_t length) const {
    return {bytes_.begin() + offset, bytes_.begin() + offset + length};
  }

  ScratchFolder scratch_;
  std::vector<std::uint8_t> bytes_;
};

struct ReadRow {
  std::uint64_t first;
  std::uint32_t count;
  bool reads;
};

TEST_F(SectorSourceTest, AnImageHasWholeSectorsAndReadsOnlyInsideThem) {
  std::string error;
  const auto source = platform::OpenSectorSource(Image(10 * 512 + 100), 0, &error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->SectorSize(), 512u);
  EXPECT_EQ(source->SectorCount(), 10u) << "the tail short of a sector is no sector";
  // Refused are a start at sector 10, though 100 tail bytes lie there, a run from 9 over the end,
  // a count of zero, and a first sector whose sum with the count wraps to 0 and would slip past a
  // plain end check.
  const ReadRow rows[] = {{0, 1, true},  {9, 1, true},   {0, 10, true}, {3, 4, true},
                          {10, 1, false}, {9, 2, false}, {0, 0, false}, {~0ull, 1, false}};
  for (const ReadRow& row : rows) {
    // The spare byte keeps the buffer non-empty for the row with count 0; it is dropped before the
    // bytes are compared.
    std::vector<std::uint8_t> buffer(std::size_t{row.count} * 512 + 1);
    EXPECT_EQ(source->Read(row.first, row.count, buffer.data()), row.reads) << row.first << "+" << row.count;
    if (row.reads) {
      buffer.pop_back();
      EXPECT_EQ(buffer, Bytes(row.first * 512, row.count * 512));
    }
  }
}

TEST_F(SectorSourceTest, AGivenSectorSizeCountsInThoseSectors) {
  std::string error;
  const auto source = platform::OpenSectorSource(Image(3 * 4096), 4096, &error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->SectorSize(), 4096u);
  EXPECT_EQ(source->SectorCount(), 3u);
  std::vector<std::uint8_t> buffer(4096);
  ASSERT_TRUE(source->Read(2, 1, buffer.data()));
  EXPECT_EQ(buffer, Bytes(2 * 4096, 4096));
}

TEST_F(SectorSourceTest, AMissingFileSaysWhyAndGivesNoSource) {
  std::string error;
  EXPECT_EQ(platform::OpenSectorSource(scratch_ / "none.img", 0, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("none.img"));
  EXPECT_THAT(error, HasSubstr("No such file"));
}

TEST_F(SectorSourceTest, ADescriptorHandedOverIsReadAndClosedWithTheSource) {
  const int descriptor = ::open(Image(4 * 512).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  std::string error;
  {
    // The count of 4 comes from the image behind the descriptor, not from the path given. The
    // inner block ends the source's life before the descriptor is checked.
    const auto source = platform::OpenSectorSourceFromDescriptor(descriptor, "/dev/sdz", 0, &error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->SectorCount(), 4u);
    std::vector<std::uint8_t> buffer(512);
    ASSERT_TRUE(source->Read(3, 1, buffer.data()));
    EXPECT_EQ(buffer, Bytes(3 * 512, 512));
  }
  // fcntl fails on a closed descriptor. Nothing may open a file between the block and this check,
  // as the system could give out the same number again.
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the source closed it";
}

TEST_F(SectorSourceTest, NoDescriptorGivesNoSourceAndSaysForWhich) {
  std::string error;
  EXPECT_EQ(platform::OpenSectorSourceFromDescriptor(-1, "/dev/sdz", 0, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("/dev/sdz"));
}

TEST_F(SectorSourceTest, AnImageCutShortCountsItsSectorsNowAndFailsPastThem) {
  const std::string path = Image(8 * 512);
  std::string error;
  const auto source = platform::OpenSectorSource(path, 0, &error);
  ASSERT_NE(source, nullptr) << error;
  std::filesystem::resize_file(path, 5 * 512);
  EXPECT_EQ(source->CurrentSectorCount(), 5u);
  EXPECT_EQ(source->SectorCount(), 8u) << "what it had when opened";
  std::vector<std::uint8_t> buffer(2 * 512);
  // Sectors 4 and 5 lie within the 8 counted at opening, but the file now ends after sector 4, so
  // the whole read fails. Sectors 3 and 4 are the last two left.
  EXPECT_FALSE(source->Read(4, 2, buffer.data()));
  EXPECT_TRUE(source->Read(3, 2, buffer.data()));
}

TEST_F(SectorSourceTest, ItsDescriptorReadsTheSectorsAtTheirOffsets) {
  std::string error;
  const auto source = platform::OpenSectorSource(Image(4 * 512), 0, &error);
  ASSERT_NE(source, nullptr) << error;
  const int copy = source->DuplicateDescriptor();
  ASSERT_GE(copy, 0);
  std::vector<std::uint8_t> buffer(512);
  EXPECT_EQ(::pread(copy, buffer.data(), 512, 2 * 512), 512);
  EXPECT_EQ(buffer, Bytes(2 * 512, 512));
  ::close(copy);
}

// Positioned reads keep no state, so several threads may read an image at
// once; a view over it only reads its map and may too.
TEST_F(SectorSourceTest, AnImageAndAViewOverItMayBeReadByThreadsAtOnce) {
  std::string error;
  const auto source = platform::OpenSectorSource(Image(4 * 512), 0, &error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_TRUE(source->ReadsMayRunTogether());
  // Runs are given in bytes as start and length, so this one holds sectors 1 and 2.
  EXPECT_TRUE(platform::ViewOfRuns(source, platform::DriveViewMap({{512, 1024}}))->ReadsMayRunTogether());
}

TEST_F(SectorSourceTest, AViewCountsAndReadsOnlyItsRunsAndShrinksWithTheMedium) {
  const std::string path = Image(20 * 512);
  std::string error;
  const auto view =
      platform::ViewOfRuns(platform::OpenSectorSource(path, 0, &error), platform::DriveViewMap({{1024, 2048}, {5120, 4096}}));
  EXPECT_EQ(view->SectorCount(), 12u);
  std::vector<std::uint8_t> buffer(3 * 512);
  // View sector 3 is the last of the first run, at 1024 + 3 * 512 = 2560; view sectors 4 and 5 are
  // the first two of the run at 5120. One read thus joins two places of the image.
  ASSERT_TRUE(view->Read(3, 3, buffer.data()));
  std::vector<std::uint8_t> expected = Bytes(2560, 512);
  const std::vector<std::uint8_t> second = Bytes(5120, 1024);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(buffer, expected);
  // The file now ends at byte 6144: the first run ends at 3072 and stays whole, the second keeps
  // 1024 bytes from 5120.
  std::filesystem::resize_file(path, 12 * 512);
  EXPECT_EQ(view->CurrentSectorCount(), 4u + 2u) << "the first run whole, two sectors of the second";
}

}  // namespace
