// A drive that shrinks or goes away under a running scan: the scan ends with
// a line of its own instead of padding the open file with zeros, whether the
// chunks are read in turn, read ahead, or copied by the system.

#include "RecoveryScanTestSupport.h"
#include "support/ScratchFolder.h"

namespace scantest {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;
using recovery::ScanOutcome;

enum class Loss { Shrink, Removal };

struct LossCase {
  const char* name;
  Loss loss;
  bool readAhead;
  bool copies;              // the drive offers a descriptor, so chunks read ahead are copied
  std::uint64_t atSector;   // the pump of this sector changes the drive
  std::uint32_t sectorsLeft;  // for a shrink
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class SourceLostTest : public RecoveryScanTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(SourceLostTest, EndsTheScanWithALineOfItsOwnAndNoZerosInTheOpenFile) {
  const LossCase& c = GetParam();
  RecoverySectorsToRead = 8;
  MakeDrive(64, {0, 40});
  const std::filesystem::path image = root_ / "drive.img";
  if (c.copies) {
    testing_support::WriteTextFile(image.string(), std::string(drive_.begin(), drive_.end()));
    kernel_.Drive('E').descriptorFile = image.string();
  }
  readAhead_ = c.readAhead;
  observer_.whilePumping = [&](std::uint64_t sector) {
    if (sector != c.atSector) return;
    if (c.loss == Loss::Removal) {
      kernel_.Drive('E').mediaPresent = false;
      return;
    }
    kernel_.Drive('E').bytes.resize(std::size_t{c.sectorsLeft} * kSector);
    if (c.copies) std::filesystem::resize_file(image, std::uintmax_t{c.sectorsLeft} * kSector);
  };

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  const std::string says = c.loss == Loss::Shrink ? "Error: Disk E:\\ shrank during the scan from 64 to " +
                                                        std::to_string(c.sectorsLeft) +
                                                        " sectors; the scan ends at sector "
                                                  : "Error: Disk E:\\ can no longer be read: it was removed during "
                                                    "the scan; the scan ends at sector ";
  EXPECT_THAT(observer_.log, Contains(StartsWith(says)));
  EXPECT_EQ(observer_.log.back(), "Recovery encountered an fatal error.");
  // The open file holds the sectors really read, up to the chunk being
  // processed when the drive changed at least, and not one zero sector.
  const std::vector<std::uint8_t> file = ReadFile("file1.zip");
  ASSERT_EQ(file.size() % kSector, 0u);
  EXPECT_GE(file.size(), (c.atSector / 8 + 1) * 8 * kSector);
  EXPECT_EQ(file, DriveSectors(0, static_cast<std::uint32_t>(file.size() / kSector)));
  EXPECT_THAT(RecoveredNames(), ::testing::ElementsAre("file1.zip"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceLostTest,
    ::testing::Values(LossCase{"ShrinksReadInTurn", Loss::Shrink, false, false, 3, 20},
                      LossCase{"ShrinksReadAhead", Loss::Shrink, true, false, 3, 20},
                      LossCase{"ShrinksUnderTheCopiedChunk", Loss::Shrink, true, true, 11, 12},
                      LossCase{"ShrinksToNothing", Loss::Shrink, false, false, 3, 0},
                      LossCase{"GoesAwayReadInTurn", Loss::Removal, false, false, 3, 0},
                      LossCase{"GoesAwayReadAhead", Loss::Removal, true, false, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoveryScanTest, ShrunkDriveSaysWhereTheScanEndedAndStopsReading) {
  RecoverySectorsToRead = 8;
  MakeDrive(64, {0, 40});
  observer_.whilePumping = [&](std::uint64_t sector) {
    if (sector == 3) kernel_.Drive('E').bytes.resize(std::size_t{20} * kSector);
  };

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_THAT(observer_.log,
              ::testing::ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                                     "Error: Disk E:\\ shrank during the scan from 64 to 20 sectors; the scan ends "
                                     "at sector 16.",
                                     "Recovery encountered an fatal error."));
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 16));
  // One failed read of the chunk at 16, no retries of sectors that are gone.
  EXPECT_THAT(ReadOffsets(), ::testing::ElementsAre(0u, 8u * kSector, 16u * kSector));
  EXPECT_EQ(readErrors_, 1);
}

}  // namespace
}  // namespace scantest
