// One scan as both front ends run it: the source the request asks for, the
// recovered files in the request's folder, and the lines before and after.

#include "recovery/ScanSession.h"

#include "recovery/RecoveryScanTestSupport.h"

namespace {

using ::testing::ElementsAre;
using namespace scantest;

// The closing hint a front end passes in. It is for runs that read free space only, so the tests
// below expect no trace of it in the log.
constexpr char kHint[] = "If files are missing, scan the whole drive: so.";

class ScanSessionTest : public RecoveryScanTest {
 protected:
  // An empty keepGoing means nobody asks the scan to stop. The request is taken over by the
  // session, so a test cannot use it afterwards.
  recovery::ScanResult RunSession(recovery::ScanRequest request, const platform::KeepGoing& keepGoing = {}) {
    return recovery::RunScanSession(std::move(request), state_, observer_, keepGoing, kHint);
  }
};

TEST_F(ScanSessionTest, TheWholeDriveIsScannedIntoTheRequestsFolder) {
  MakeDrive(6, {0, 3});
  const recovery::ScanResult result = RunSession(ProgramRequest(state_));
  EXPECT_EQ(result.Outcome, recovery::ScanOutcome::Finished);
  EXPECT_EQ(result.TargetFolder, OutFolder() + "/");
  EXPECT_THAT(result.FilesWritten, ElementsAre(OutFolder() + "/file1.zip", OutFolder() + "/file2.zip"));
  // The second file runs from sector 3 to the end of a drive of 6 sectors, which makes 3 sectors.
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(3, 3));
  // The whole log in order; a hint after the last line would fail here.
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                                         "Recovering file: file2.zip...", "Recovery finished."));
}

TEST_F(ScanSessionTest, FreeSpaceWithoutAFileSystemSaysSoAndScansTheWholeDrive) {
  MakeDrive(6, {0});
  recovery::ScanRequest request = ProgramRequest(state_);
  // The drive holds recoverable files but no file system, so there is no map of free space and the
  // session falls back to the whole drive.
  request.FreeSpaceOnly = true;
  const recovery::ScanResult result = RunSession(std::move(request));
  EXPECT_EQ(result.Outcome, recovery::ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("file1.zip"), DriveSectors(0, 6));
  // front() and back() may not be called on an empty log.
  ASSERT_FALSE(observer_.log.empty());
  EXPECT_EQ(observer_.log.front(), "Free space only: no file system could be read; the whole drive is scanned.");
  EXPECT_EQ(observer_.log.back(), "Recovery finished.") << "no hint: the whole drive was read";
}

TEST_F(ScanSessionTest, AStopBeforeTheFreeSpaceMapEndsCancelledWithNothingWritten) {
  MakeDrive(6, {0});
  recovery::ScanRequest request = ProgramRequest(state_);
  request.FreeSpaceOnly = true;
  // Answers no at the first question, so the stop falls while free space is being looked for.
  const recovery::ScanResult result = RunSession(std::move(request), [] { return false; });
  EXPECT_EQ(result.Outcome, recovery::ScanOutcome::Cancelled);
  EXPECT_EQ(result.TargetFolder, "") << "the scan never ran";
  EXPECT_TRUE(result.FilesWritten.empty());
  EXPECT_TRUE(RecoveredNames().empty());
  EXPECT_THAT(observer_.log, ElementsAre("Recovery cancelled."));
  // Set even though no scan ran, so whoever watches the state sees the run end.
  EXPECT_TRUE(state_.ScanDone);
}

}  // namespace
