// Writes that fail, the error flag, and Stop.

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

using ::testing::ElementsAre;
using recovery::ScanOutcome;

TEST_F(RecoveryScanTest, WriteFailureIsNotForgottenWhenALaterWriteOfTheChunkSucceeds) {
  RecoverySectorsToRead = 4;
  files_.failingWrites = {1};
  MakeDrive(8, {0, 2});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  const std::string path = OutFolder() + "/file1.zip";
  EXPECT_THAT(observer_.log,
              ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                          "Error: Cannot write to destination file: " + path + "! Reason: No space left on device.",
                          "Recovering file: file2.zip...", "Recovery encountered an fatal error."));
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(2, 2));
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u));  // nothing read after the chunk
}

// Here write 2 fails, so the error line follows the one announcing file2.zip. Sectors 4 to 11
// remain, and the single read offset shows that the scan never went on to them.
TEST_F(RecoveryScanTest, WriteFailureAsTheLastWriteOfAChunkEndsTheScanAfterIt) {
  RecoverySectorsToRead = 4;
  files_.failingWrites = {2};
  MakeDrive(12, {0, 2});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  const std::string path = OutFolder() + "/file2.zip";
  EXPECT_THAT(observer_.log,
              ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                          "Recovering file: file2.zip...",
                          "Error: Cannot write to destination file: " + path + "! Reason: No space left on device.",
                          "Recovery encountered an fatal error."));
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u));
  EXPECT_EQ(files_.opened, files_.closed);
}

TEST_F(RecoveryScanTest, FailedWriteLogsItsLineOncePerWrite) {
  RecoverySectorsToRead = 8;
  files_.failingWrites = {1};
  // Write 2 would belong to the second chunk, sectors 8 to 15, so a scan that carried on would log
  // a second line.
  files_.failingWrites.insert(2);
  MakeDrive(16, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  const auto errors = std::count_if(observer_.log.begin(), observer_.log.end(), [](const std::string& line) {
    return line.rfind("Error: Cannot write", 0) == 0;
  });
  EXPECT_EQ(errors, 1);  // one write of eight sectors, one line; the scan stopped after it
}

// The stop comes at sector 3, before the start at sector 5. The rest of the chunk is still
// searched, so file2.zip is opened after the stop and gets sectors 5 to 7.
TEST_F(RecoveryScanTest, StopInTheMiddleOfAChunkFinishesThatChunk) {
  RecoverySectorsToRead = 8;
  MakeDrive(24, {0, 5});
  observer_.stopAtSector = 3;

  EXPECT_EQ(RunScan(), ScanOutcome::Cancelled);
  EXPECT_EQ(observer_.log.back(), "Recovery cancelled.");
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 5));
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(5, 3));
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u));
  EXPECT_TRUE(state_.CancelRequested);
  EXPECT_FALSE(state_.Busy);
  EXPECT_TRUE(state_.ScanDone);
}

TEST_F(RecoveryScanTest, ErrorRaisedInsideTheLoopRunsTheEndStepsWithoutALineOfItsOwn) {
  RecoverySectorsToRead = 4;
  MakeDrive(12, {0});
  // Sector 5 is the second of the chunk holding sectors 4 to 7, so file1.zip must end up with four
  // sectors from the first chunk and two from this one.
  observer_.throwAtSector = 5;

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                                         "Recovery finished."));
  // Sectors 0..5 were processed; the open file got every one of them.
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 6));
  EXPECT_EQ(files_.opened, files_.closed);
  EXPECT_FALSE(state_.Busy);
  EXPECT_TRUE(state_.ScanDone);
  EXPECT_EQ(observer_.events.back(), "idle");
}

}  // namespace
}  // namespace scantest
