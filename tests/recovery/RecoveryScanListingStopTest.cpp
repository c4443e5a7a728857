// Stop pressed while original names are listed, before the scan's first
// chunk: on FAT and exFAT the listing reads the drive's free space, which on
// a large card takes as long as a scan of it. The listing pumps the front
// end's events as it reads, and a Stop ends the run there, cancelled, with
// nothing read by the scan and nothing written.

#include <cstdlib>
#include <fstream>

#include "RecoveryScanTestSupport.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace scantest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class RecoveryScanListingStopTest : public RecoveryScanTest {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    RecoveryOriginalNames = true;
    // A FAT32 card with a deleted ZIP file on it.
    const std::string image = scratch_ / "card.img";
    ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -F 32 -C " + testing_support::Quoted(image) +
                           " 36000 >/dev/null")
                              .c_str()),
              0);
    std::string zip(kZipSignature.begin(), kZipSignature.end());
    zip.resize(20000, 'z');
    std::ofstream(scratch_ / "old.zip", std::ios::binary) << zip;
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    ASSERT_EQ(std::system((mtools + "mcopy -i " + testing_support::Quoted(image) + " " +
                           testing_support::Quoted(scratch_ / "old.zip") + " \"::/old photos.zip\"")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((mtools + "mdel -i " + testing_support::Quoted(image) + " \"::/old photos.zip\"").c_str()), 0);
    std::ifstream card(image, std::ios::binary);
    drive_.assign(std::istreambuf_iterator<char>(card), {});
    kernel_.AddDrive('E', drive_, kSector);
  }
  void TearDown() override {
    RecoveryOriginalNames = false;
    RecoveryScanTest::TearDown();
  }

  testing_support::ScratchFolder scratch_;
};

TEST_F(RecoveryScanListingStopTest, WithoutAStopTheDeletedFileComesBackUnderItsName) {
  EXPECT_EQ(RunScan(), recovery::ScanOutcome::Finished);
  EXPECT_THAT(observer_.log, Contains(HasSubstr("Original names: 1 deleted files listed")));
  EXPECT_THAT(RecoveredNames(), ElementsAre("old photos.zip"));
}

TEST_F(RecoveryScanListingStopTest, AStopDuringTheListingEndsTheRunCancelledBeforeTheScanReadsASector) {
  observer_.stopAtPump = 2;  // the first is the scan's own, before the listing
  EXPECT_EQ(RunScan(), recovery::ScanOutcome::Cancelled);
  // Each sector scanned is shown and pumps; the end shows sector 0 again.
  EXPECT_THAT(observer_.sectorsShown, ElementsAre(0u)) << "the scan read sectors";
  EXPECT_EQ(observer_.pumps, 2) << "nothing pumped after the Stop";
  EXPECT_THAT(observer_.log, Not(Contains(HasSubstr("Original names"))));
  EXPECT_THAT(observer_.log, Contains("Recovery cancelled."));
  EXPECT_THAT(RecoveredNames(), ::testing::IsEmpty());
  EXPECT_EQ(result_.FilesFound, 0);
}

}  // namespace
}  // namespace scantest
