// Names of recovered files: numbering, taken names, the overwrite question,
// and names that must stay inside the target folder.

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

using ::testing::ElementsAre;
using recovery::ScanOutcome;

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(RecoveryScanTest, TakenNamesPushTheNumberOnAndTheOffsetStays) {
  std::filesystem::create_directories(OutFolder());
  WriteText(OutFolder() + "/file1.zip", "first");
  WriteText(OutFolder() + "/file2.zip", "second");
  MakeDrive(4, {0, 2});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file3.zip...",
                                         "Recovering file: file4.zip...", "Recovery finished."));
  EXPECT_EQ(ReadText(OutFolder() + "/file1.zip"), "first");
  EXPECT_EQ(ReadText(OutFolder() + "/file2.zip"), "second");
  EXPECT_EQ(ReadFile("file3.zip"), DriveSectors(0, 2));
  EXPECT_EQ(ReadFile("file4.zip"), DriveSectors(2, 2));
  EXPECT_EQ(state_.FilesFound, 2);
}

TEST_F(RecoveryScanTest, DeclinedOverwriteStillCountsAndLogsButWritesNothing) {
  files_.everythingExists = true;
  MakeDrive(3, {0});
  observer_.overwriteAnswers = {false};

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  const std::string path = OutFolder() + "/file100001.zip";
  EXPECT_THAT(observer_.questions,
              ElementsAre("File " + path + " already exists. Are you shure you want to overwrite it?"));
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file100001.zip...",
                                         "Recovery finished."));
  EXPECT_EQ(state_.FilesFound, 1);
  EXPECT_TRUE(files_.created.empty());
  EXPECT_TRUE(files_.writeSizes.empty());
}

TEST_F(RecoveryScanTest, AfterADeclinedFileNothingIsWrittenUntilTheNextStart) {
  files_.everythingExists = true;
  MakeDrive(5, {0, 3});
  observer_.overwriteAnswers = {false, true};

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // The offset grew past the limit at the first file and carries over.
  ASSERT_EQ(observer_.questions.size(), 2u);
  EXPECT_NE(observer_.questions[1].find("/file100003.zip "), std::string::npos);
  EXPECT_THAT(files_.created, ElementsAre("file100003.zip"));
  EXPECT_EQ(ReadFile("file100003.zip"), DriveSectors(3, 2));
}

TEST_F(RecoveryScanTest, AcceptedOverwriteTruncatesTheFileThatIsThere) {
  std::filesystem::create_directories(OutFolder());
  WriteText(OutFolder() + "/file100001.zip", std::string(10 * kSector, 'x'));
  files_.everythingExists = true;
  MakeDrive(2, {0});
  observer_.overwriteAnswers = {true};

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("file100001.zip"), drive_);
}

TEST_F(RecoveryScanTest, FailedCreationLogsBothLinesAndTheNumberStaysTaken) {
  RecoverySectorsToRead = 2;
  files_.failingCreations = {"file1.zip"};
  MakeDrive(4, {0, 1});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  const std::string path = OutFolder() + "/file1.zip";
  EXPECT_THAT(observer_.log,
              ElementsAre("Recovery started. Current disk E:\\", "Error: Cannot create destination file: " + path + ".",
                          "Recovering file: file1.zip...", "Recovering file: file2.zip...", "Recovery finished."));
  EXPECT_THAT(RecoveredNames(), ElementsAre("file2.zip"));
}

TEST_F(RecoveryScanTest, FailedCreationAsTheLastOperationOfAChunkEndsTheScan) {
  RecoverySectorsToRead = 2;
  files_.failingCreations = {"file2.zip"};
  MakeDrive(6, {0, 1});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_EQ(observer_.log.back(), "Recovery encountered an fatal error.");
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u));  // nothing read after the chunk
}

struct NamePartRow {
  std::string part;
  std::string safe;
};

void PrintTo(const NamePartRow& row, std::ostream* os) { *os << "\"" << row.part << "\""; }

class SafeNamePartTest : public ::testing::TestWithParam<NamePartRow> {};

TEST_P(SafeNamePartTest, SeparatorsAndParentStepsAreReplaced) {
  EXPECT_EQ(recovery::SafeNamePart(GetParam().part), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Rows, SafeNamePartTest,
                         ::testing::Values(NamePartRow{"file", "file"}, NamePartRow{"", ""},
                                           NamePartRow{"../evil", "___evil"}, NamePartRow{"a/b", "a_b"},
                                           NamePartRow{"a\\b", "a_b"}, NamePartRow{"..", "__"},
                                           NamePartRow{"...", "__."}, NamePartRow{"x..y", "x__y"},
                                           NamePartRow{".hidden", ".hidden"},
                                           NamePartRow{std::string("nul\0x", 5), "nul_x"}));

TEST_F(RecoveryScanTest, PrefixAndExtensionFromTheCatalogueCannotLeaveTheFolder) {
  DataStorage->Formats[0]->FilePrefix = "../../escaped";
  DataStorage->Formats[0]->FileExtension = "zip/../../x";
  MakeDrive(2, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(RecoveredNames(), ElementsAre("______escaped1.zip_______x"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "escaped1.zip"));
}

TEST_F(RecoveryScanTest, NameTakenBySymbolicLinkIsSkippedAndTheLinkTargetUntouched) {
  std::filesystem::create_directories(OutFolder());
  WriteText(root_ / "victim", "keep me");
  std::filesystem::create_symlink(root_ / "victim", OutFolder() + "/file1.zip");
  std::filesystem::create_symlink(root_ / "nowhere", OutFolder() + "/file2.zip");
  MakeDrive(2, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(files_.created, ElementsAre("file3.zip"));
  EXPECT_EQ(ReadText(root_ / "victim"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(root_ / "nowhere"));
}

TEST(NativeOutputFiles, CreateNeverFollowsASymbolicLink) {
  const auto folder = std::filesystem::temp_directory_path() / ("salvix-nofollow-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  WriteText(folder / "target", "keep me");
  std::filesystem::create_symlink(folder / "target", folder / "link");
  const auto files = recovery::CreateNativeOutputFiles();

  EXPECT_EQ(files->Create((folder / "link").string()), recovery::OutputFiles::NoFile);
  EXPECT_EQ(ReadText(folder / "target"), "keep me");
  EXPECT_TRUE(files->Exists((folder / "link").string()));
  std::filesystem::remove_all(folder);
}

TEST(NativeOutputFiles, CreatedFilesAreNotInheritedByChildProcesses) {
  const auto folder = std::filesystem::temp_directory_path() / ("salvix-cloexec-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto files = recovery::CreateNativeOutputFiles();
  const auto file = files->Create((folder / "f").string());
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  EXPECT_TRUE(::fcntl(file, F_GETFD) & FD_CLOEXEC);
  files->Close(file);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace scantest
