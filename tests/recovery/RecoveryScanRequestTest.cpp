// A scan takes everything it needs from its request: two scans with different
// requests, one run inside the other, each keep their own options and report
// their own result, whatever the program's settings say meanwhile.

#include "recovery/RecoveryScanTestSupport.h"

namespace {

using ::testing::ElementsAre;
using namespace scantest;

// The searched formats of the test catalogue with only `title` searched.
std::shared_ptr<const PreparedFormats> Searching(const std::string& title) {
  // The flags are rewritten across the whole catalogue, so a call replaces the previous selection
  // instead of adding to it, and a title that no format has leaves nothing searched.
  for (int i = 0; i < DataStorage->Formats.Count(); ++i) {
    DataStorage->Formats[i]->Search = DataStorage->Formats[i]->Title == title;
  }
  // Must follow the loop, since the prepared set is made from the flags as they stand. Later flag
  // changes leave the returned set alone, which lets one test hold a Zip set and a Png set at
  // once.
  return PreparedFormats::Prepare(DataStorage);
}

class ScanRequestTest : public RecoveryScanTest {
 protected:
  // Building a request also changes the shared catalogue, through Searching. The folder is given
  // without a trailing separator, and options not assigned here keep their defaults.
  recovery::ScanRequest Request(const std::string& folder, std::int32_t sectorsPerRead, const std::string& title) {
    recovery::ScanRequest request;
    request.DriveLetter = 'E';
    request.TargetFolder = (root_ / folder).string();
    request.SectorsPerRead = sectorsPerRead;
    request.RetryCount = 0;
    request.Formats = Searching(title);
    return request;
  }

  // Covers the reads logged since the last ClearCalls, by whichever scan made them, because both
  // scans run on the same kernel. A read of 2048 bytes counts as 4 sectors.
  std::vector<std::uint32_t> ReadSizes() {
    std::vector<std::uint32_t> sizes;
    for (const auto& call : kernel_.Calls()) {
      if (call.name == "ReadFile") sizes.push_back(call.size / kSector);
    }
    return sizes;
  }
};

TEST_F(ScanRequestTest, TwoScansSideBySideEachKeepTheirOwnOptionsAndResult) {
  // With 12 sectors the outer scan reads 0-3, 4-7 and 8-11, the inner one 0-4, 5-9 and 10-11. The
  // different chunk sizes show whose options each read followed.
  MakeDrive(12, {0, 6});
  MarkStart(3, kPngSignature);
  // Settings no scan may read: a scan that did would fail or cut differently.
  RecoveryTargetFolder.clear();
  RecoverySectorsToRead = -1;
  RecoveryRetryCount = -1;

  recovery::TScanState outerState;
  RecordingObserver outerObserver(outerState);
  FaultyOutputFiles outerFiles;
  recovery::RecoveryScan outer(Request("zips", 4, "Zip"), outerState, outerObserver, outerFiles);

  recovery::TScanState innerState;
  RecordingObserver innerObserver(innerState);
  FaultyOutputFiles innerFiles;
  // This request switches the Zip flag off before the outer scan has run, so the outer scan can
  // find its Zip files only through the set it already carries.
  recovery::RecoveryScan inner(Request("pngs", 5, "Png"), innerState, innerObserver, innerFiles);

  std::optional<recovery::ScanResult> innerResult;
  std::vector<std::uint32_t> innerReads;
  // The callback runs inside the outer scan's pump, so the outer scan is suspended with its file
  // open until inner.Run returns. The innerResult test keeps the inner scan to one run should
  // sector 5 be pumped again.
  outerObserver.whilePumping = [&](std::uint64_t sector) {
    // In the middle of the outer scan's second chunk, the whole inner scan.
    if (innerResult || sector != 5) return;
    // Clearing before the inner run drops the outer scan's first two reads; clearing again
    // afterwards leaves only outer reads for outerReads.
    kernel_.ClearCalls();
    innerResult = inner.Run();
    innerReads = ReadSizes();
    kernel_.ClearCalls();
  };
  kernel_.ClearCalls();
  const recovery::ScanResult outerResult = outer.Run();
  const std::vector<std::uint32_t> outerReads = ReadSizes();

  ASSERT_TRUE(innerResult);
  EXPECT_EQ(innerResult->Outcome, recovery::ScanOutcome::Finished);
  EXPECT_EQ(innerResult->TargetFolder, (root_ / "pngs").string() + "/");
  // The start in sector 3 is the only Png one; the Zip starts do not count for this scan.
  EXPECT_EQ(innerResult->FilesFound, 1);
  EXPECT_THAT(innerResult->FilesWritten, ElementsAre((root_ / "pngs" / "image1.png").string()));
  EXPECT_THAT(innerReads, ElementsAre(5u, 5u, 2u));

  EXPECT_EQ(outerResult.Outcome, recovery::ScanOutcome::Finished);
  EXPECT_EQ(outerResult.TargetFolder, (root_ / "zips").string() + "/");
  EXPECT_EQ(outerResult.FilesFound, 2);
  EXPECT_EQ(outerResult.ReadErrors, 0);
  EXPECT_THAT(outerResult.FilesWritten,
              ElementsAre((root_ / "zips" / "file1.zip").string(), (root_ / "zips" / "file2.zip").string()));
  EXPECT_THAT(outerReads, ElementsAre(4u)) << "the outer scan's last chunk, after the inner scan";
  // The Zip file from sector 0 runs to the next Zip start: the Png start is
  // not a format the outer scan searches.
  EXPECT_EQ(std::filesystem::file_size(root_ / "zips" / "file1.zip"), 6 * kSector);
  EXPECT_TRUE(RecoveryTargetFolder.empty()) << "no scan writes a setting";
}

TEST_F(ScanRequestTest, FormatsAreASnapshotTheCatalogueNoLongerReaches) {
  MakeDrive(4, {0, 2});
  recovery::ScanRequest request = Request("out", 8, "Zip");
  // The drive holds no Png start, so a scan that went back to the catalogue's flags would find 0
  // files instead of 2.
  Searching("Png");  // after the request was made: the scan still looks for Zip
  const recovery::ScanResult result = recovery::RecoveryScan(request, state_, observer_, files_).Run();
  EXPECT_EQ(result.FilesFound, 2);
  EXPECT_EQ(result.FilesWritten.size(), 2u);
}

TEST_F(ScanRequestTest, NoFormatsSearchesNothing) {
  MakeDrive(4, {0, 2});
  recovery::ScanRequest request = Request("out", 8, "Zip");
  // A null set is a valid request: the scan still goes through the drive and finishes normally,
  // with nothing found.
  request.Formats = nullptr;
  const recovery::ScanResult result = recovery::RecoveryScan(request, state_, observer_, files_).Run();
  EXPECT_EQ(result.Outcome, recovery::ScanOutcome::Finished);
  EXPECT_EQ(result.FilesFound, 0);
  EXPECT_TRUE(result.FilesWritten.empty());
}

TEST_F(ScanRequestTest, AFileThatCouldNotBeCreatedIsFoundButNotWritten) {
  MakeDrive(4, {0});
  // The key is the bare file name, made of the Zip format's prefix, the number 1 and the
  // extension.
  files_.failingCreations = {{"file1.zip", std::errc::permission_denied}};
  const recovery::ScanResult result =
      recovery::RecoveryScan(Request("out", 8, "Zip"), state_, observer_, files_).Run();
  EXPECT_EQ(result.Outcome, recovery::ScanOutcome::FatalError);
  // A start is counted even when its file cannot be created, so FilesFound may exceed the length
  // of FilesWritten.
  EXPECT_EQ(result.FilesFound, 1);
  EXPECT_TRUE(result.FilesWritten.empty());
}

TEST_F(ScanRequestTest, TheProgramsRequestSearchesWhatTheCatalogueSearchesNow) {
  Searching("Png");
  const recovery::ScanRequest request = recovery::ProgramScanRequest(CurrentSettings(), 'E');
  EXPECT_EQ(request.TargetFolder, RecoveryTargetFolder);
  ASSERT_NE(request.Formats, nullptr);
  std::vector<std::uint8_t> sector(kSector, 0);
  std::copy(kPngSignature.begin(), kPngSignature.end(), sector.begin());
  const FileStart* png = request.Formats->FindStart(sector.data(), kSector, sector);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->FileExtension, "png");
  // Both signatures are four bytes long, so this copy replaces the Png one completely and the null
  // result can only concern Zip.
  std::copy(kZipSignature.begin(), kZipSignature.end(), sector.begin());
  EXPECT_EQ(request.Formats->FindStart(sector.data(), kSector, sector), nullptr) << "Zip is not searched";
}

TEST(ScanRequestFor, TakesTheScanOptionsOfTheSettings) {
  Settings settings;
  settings.RecoveryTargetFolder = "/out";
  settings.RecoveryFilenamePrefix = "p";
  settings.RecoverySectorsToRead = 17;
  settings.RecoveryRetryCount = 3;
  settings.RecoveryTrimFiles = true;
  settings.RecoveryFreeSpaceOnly = true;
  settings.RecoveryWriteReport = true;
  const recovery::ScanRequest request = recovery::ScanRequestFor(settings, 'F');
  EXPECT_EQ(request.DriveLetter, 'F');
  EXPECT_EQ(request.TargetFolder, "/out");
  EXPECT_EQ(request.FilenamePrefix, "p");
  EXPECT_EQ(request.SectorsPerRead, 17);
  EXPECT_EQ(request.RetryCount, 3);
  EXPECT_TRUE(request.TrimFiles);
  EXPECT_TRUE(request.FreeSpaceOnly);
  EXPECT_TRUE(request.WriteReport);
  // Read-ahead and the formats do not come from the settings: a caller of ScanRequestFor has to
  // supply them, or the scan searches nothing.
  EXPECT_FALSE(request.ReadAhead);
  EXPECT_EQ(request.Formats, nullptr);
}

}  // namespace
