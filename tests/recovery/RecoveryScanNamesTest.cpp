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

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// step looks at it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the bytes unchanged, whitespace included. A file that cannot be opened gives an empty
// string.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A file's number is its count plus an offset that grows with each taken name. The first file
// tries 1 and 2 and lands on 3, offset 2; the second is 2 + 2 = 4. FilesFound still counts files,
// not numbers.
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

// With every name reported as taken, the search for a free number gives up in the end and asks
// instead: count 1 plus an offset of 100000 gives file100001.zip.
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

// Sectors 0 to 2 belong to the declined file and are dropped; the second start opens a new file
// that gets sectors 3 and 4 only.
TEST_F(RecoveryScanTest, AfterADeclinedFileNothingIsWrittenUntilTheNextStart) {
  files_.everythingExists = true;
  MakeDrive(5, {0, 3});
  observer_.overwriteAnswers = {false, true};

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // The offset grew past the limit at the first file and carries over.
  ASSERT_EQ(observer_.questions.size(), 2u);
  // The count adds one and the offset another one, hence 100003 after 100001. The slash and the
  // trailing space make the search match the whole file name.
  EXPECT_NE(observer_.questions[1].find("/file100003.zip "), std::string::npos);
  EXPECT_THAT(files_.created, ElementsAre("file100003.zip"));
  EXPECT_EQ(ReadFile("file100003.zip"), DriveSectors(3, 2));
}

// The old file is 10 sectors long and the new content 2. Without truncation 8 sectors of 'x' would
// remain behind the recovered data.
TEST_F(RecoveryScanTest, AcceptedOverwriteTruncatesTheFileThatIsThere) {
  std::filesystem::create_directories(OutFolder());
  WriteText(OutFolder() + "/file100001.zip", std::string(10 * kSector, 'x'));
  files_.everythingExists = true;
  MakeDrive(2, {0});
  observer_.overwriteAnswers = {true};

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("file100001.zip"), drive_);
}

// Both starts lie in the first chunk of 2 sectors. The second creation succeeds, and that success
// must not clear the error of the first: file2.zip is created, but the scan still ends as fatal.
TEST_F(RecoveryScanTest, FailedCreationIsNotForgottenWhenTheNextFileOfTheChunkOpens) {
  RecoverySectorsToRead = 2;
  files_.failingCreations = {{"file1.zip", std::errc::permission_denied}};
  MakeDrive(4, {0, 1});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  const std::string path = OutFolder() + "/file1.zip";
  EXPECT_THAT(observer_.log,
              ElementsAre("Recovery started. Current disk E:\\",
                          "Error: Cannot create destination file: " + path + ". Reason: Permission denied.",
                          "Recovering file: file1.zip...", "Recovering file: file2.zip...",
                          "Recovery encountered an fatal error."));
  EXPECT_THAT(RecoveredNames(), ElementsAre("file2.zip"));
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u));  // nothing read after the chunk
}

// Here the failure comes with the last start of the chunk, so no later file operation follows that
// could bring it up. The scan has to notice it before reading sector 2.
TEST_F(RecoveryScanTest, FailedCreationAsTheLastOperationOfAChunkEndsTheScan) {
  RecoverySectorsToRead = 2;
  files_.failingCreations = {{"file2.zip", std::errc::no_space_on_device}};
  MakeDrive(6, {0, 1});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_EQ(observer_.log.back(), "Recovery encountered an fatal error.");
  EXPECT_THAT(ReadOffsets(), ElementsAre(0u));  // nothing read after the chunk
}

struct ReasonRow {
  std::errc error;
  std::string reason;  // as the line says it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReasonRow. The same holds for the other PrintTo functions here.
void PrintTo(const ReasonRow& row, std::ostream* os) { *os << row.reason; }

class CreationReasonTest : public RecoveryScanTest, public ::testing::WithParamInterface<ReasonRow> {};

// The creation fails with the row's error code, and the log line must carry the matching text
// followed by a full stop.
TEST_P(CreationReasonTest, TheLineEndsWithTheSystemsReason) {
  files_.failingCreations = {{"file1.zip", GetParam().error}};
  MakeDrive(2, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_THAT(observer_.log, ::testing::Contains("Error: Cannot create destination file: " + OutFolder() +
                                                 "/file1.zip. Reason: " + GetParam().reason + "."));
}

// The texts are those Linux gives for these error codes; a system with other wording would need
// other rows.
INSTANTIATE_TEST_SUITE_P(Reasons, CreationReasonTest,
                         ::testing::Values(ReasonRow{std::errc::no_such_file_or_directory, "No such file or directory"},
                                           ReasonRow{std::errc::read_only_file_system, "Read-only file system"},
                                           ReasonRow{std::errc::filename_too_long, "File name too long"},
                                           ReasonRow{std::errc::permission_denied, "Permission denied"},
                                           ReasonRow{std::errc::no_space_on_device, "No space left on device"}));

// Nothing is injected here: 300 characters exceed the 255 bytes that common file systems allow for
// a name, so the real creation call fails.
TEST_F(RecoveryScanTest, TooLongANameIsRefusedByTheSystemWithItsReason) {
  DataStorage->Formats[0]->FilePrefix = std::string(300, 'n');
  MakeDrive(2, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_THAT(observer_.log, ::testing::Contains(::testing::EndsWith("1.zip. Reason: File name too long.")));
  EXPECT_TRUE(RecoveredNames().empty());
}

// The names look free when tested and are taken by the time of creation, so creation itself must
// refuse an existing file. Losing file1 raises the offset to 1; the second file then tries 2 + 1 =
// 3, loses that too and becomes file4. No error is logged for either.
TEST_F(RecoveryScanTest, NameTakenByAnotherScanAfterTheTestGoesToTheNextNumber) {
  files_.takenByAnotherScan = {"file1.zip", "file3.zip"};
  MakeDrive(4, {0, 2});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\", "Recovering file: file2.zip...",
                                         "Recovering file: file4.zip...", "Recovery finished."));
  // The other scan's files are theirs alone; ours hold our sectors only.
  EXPECT_EQ(ReadText(OutFolder() + "/file1.zip"), "theirs");
  EXPECT_EQ(ReadText(OutFolder() + "/file3.zip"), "theirs");
  EXPECT_EQ(ReadFile("file2.zip"), DriveSectors(0, 2));
  EXPECT_EQ(ReadFile("file4.zip"), DriveSectors(2, 2));
}

// The scan must keep to the folder it opened at the start and not look its path up again for each
// file. The swap happens during the first chunk, so the files from sectors 2 and 4 are created
// after it.
TEST_F(RecoveryScanTest, FolderSwappedForALinkDuringTheScanStillGetsEveryFile) {
  RecoverySectorsToRead = 2;
  MakeDrive(6, {0, 2, 4});
  const std::filesystem::path elsewhere = root_ / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  observer_.whilePumping = [&](std::uint64_t sector) {
    // The link test makes the swap happen once. If sector 1 were pumped again, renaming the link
    // onto the existing "moved" folder would throw.
    if (sector != 1 || std::filesystem::is_symlink(OutFolder())) return;
    std::filesystem::rename(OutFolder(), root_ / "moved");
    std::filesystem::create_directory_symlink(elsewhere, OutFolder());
  };

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "file" + std::to_string(n) + ".zip";
    const auto sectors = DriveSectors(static_cast<std::uint32_t>(2 * (n - 1)), 2);
    // Read through the moved folder, since OutFolder() now leads to the link's target. File n
    // starts at sector 2 * (n - 1), so file3.zip holds sectors 4 and 5.
    EXPECT_EQ(ReadText(root_ / "moved" / name), std::string(sectors.begin(), sectors.end())) << name;
  }
}

// `name` becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct FolderRow {
  const char* name;
  std::optional<std::errc> injected;  // what the output set answers; unset: a real folder under a file
  std::string reason;
};

void PrintTo(const FolderRow& row, std::ostream* os) { *os << row.name; }

class FolderCheckTest : public RecoveryScanTest, public ::testing::WithParamInterface<FolderRow> {};

// The folder is checked before the first read, so a bad target costs no scanning time: no read
// offset and no created file may show up.
TEST_P(FolderCheckTest, FolderThatCannotTakeFilesEndsTheScanBeforeAnythingIsRead) {
  if (GetParam().injected) {
    files_.folderProblem = GetParam().injected;
  } else {
    WriteText(root_ / "plain-file", "not a folder");
    // A folder cannot be created below a plain file, so the system itself answers "Not a
    // directory".
    RecoveryTargetFolder = (root_ / "plain-file" / "out").string();
  }
  MakeDrive(4, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_THAT(observer_.log, ElementsAre("Recovery started. Current disk E:\\",
                                         "Error: Cannot write to destination folder: " + result_.TargetFolder +
                                             ". Reason: " + GetParam().reason + ".",
                                         "Recovery encountered an fatal error."));
  EXPECT_TRUE(ReadOffsets().empty());
  EXPECT_TRUE(files_.created.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Problems, FolderCheckTest,
    ::testing::Values(FolderRow{"UnderAFile", std::nullopt, "Not a directory"},
                      FolderRow{"ReadOnly", std::errc::read_only_file_system, "Read-only file system"},
                      FolderRow{"NoPermission", std::errc::permission_denied, "Permission denied"},
                      FolderRow{"Full", std::errc::no_space_on_device, "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NamePartRow {
  std::string part;
  std::string safe;
};

// The quotes keep the empty row visible in the test output.
void PrintTo(const NamePartRow& row, std::ostream* os) { *os << "\"" << row.part << "\""; }

class SafeNamePartTest : public ::testing::TestWithParam<NamePartRow> {};

// Slashes, backslashes, NUL and each pair of dots become underscores, one for each character, so
// the length stays the same. Pairs are taken from the left: "..." becomes "__." and a single dot,
// as in ".hidden", stays.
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
  // The prefix turns into 2 + 1 + 2 + 1 = 6 underscores before "escaped", and the extension into 1
  // + 2 + 1 + 2 + 1 = 7 between "zip" and "x". The number and the dot are put between the two
  // cleaned parts.
  EXPECT_THAT(RecoveredNames(), ElementsAre("______escaped1.zip_______x"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "escaped1.zip"));
}

TEST_F(RecoveryScanTest, NameTakenBySymbolicLinkIsSkippedAndTheLinkTargetUntouched) {
  std::filesystem::create_directories(OutFolder());
  WriteText(root_ / "victim", "keep me");
  std::filesystem::create_symlink(root_ / "victim", OutFolder() + "/file1.zip");
  // This link points to nothing. A test that follows links would call the name free, and writing
  // through it would create "nowhere", so the link itself must count as taken.
  std::filesystem::create_symlink(root_ / "nowhere", OutFolder() + "/file2.zip");
  MakeDrive(2, {0});

  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(files_.created, ElementsAre("file3.zip"));
  EXPECT_EQ(ReadText(root_ / "victim"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(root_ / "nowhere"));
}

// Runs the native output files against a real temporary folder, named after the process and the
// test so that parallel runs do not meet. SetUp() only clears leftovers; the folder itself appears
// when a test opens or creates something in it.
class NativeOutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("salvix-native-" + std::to_string(::getpid()) + "-" + TestFolderName());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A folder left without write permission would keep its entries from being deleted. The error
    // is ignored because some tests never create "out".
    std::filesystem::permissions(folder_ / "out", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Out() const { return (folder_ / "out").string() + "/"; }

  std::filesystem::path folder_;
  std::unique_ptr<recovery::OutputFiles> files_ = recovery::CreateNativeOutputFiles();
  std::error_code error_;
};

TEST_F(NativeOutputFilesTest, CreateNeverFollowsASymbolicLink) {
  // OpenFolder() returns an error code, so false means success. It must come first: it creates the
  // parent folder that the next line writes into.
  ASSERT_FALSE(files_->OpenFolder(Out()));
  WriteText(folder_ / "target", "keep me");
  std::filesystem::create_symlink(folder_ / "target", folder_ / "out" / "link");

  // Both ways have to refuse: New because the name exists, Overwrite because truncating through
  // the link would empty the target.
  for (const auto how : {recovery::OutputFiles::Creation::New, recovery::OutputFiles::Creation::Overwrite}) {
    EXPECT_EQ(files_->Create("link", how, error_), recovery::OutputFiles::NoFile);
  }
  EXPECT_EQ(ReadText(folder_ / "target"), "keep me");
  // The link itself counts as an existing name, whatever it points to.
  EXPECT_TRUE(files_->Exists("link"));
}

// New must fail with file_exists and leave the content alone, which lets a caller tell a lost name
// from a real error. Overwrite empties the file on opening, before anything is written.
TEST_F(NativeOutputFilesTest, ANewFileNeverTakesANameThatExistsAndOverwritingTruncatesIt) {
  ASSERT_FALSE(files_->OpenFolder(Out()));
  WriteText(folder_ / "out" / "taken", "theirs");

  EXPECT_EQ(files_->Create("taken", recovery::OutputFiles::Creation::New, error_), recovery::OutputFiles::NoFile);
  EXPECT_EQ(error_, std::errc::file_exists);
  EXPECT_EQ(ReadText(folder_ / "out" / "taken"), "theirs");

  const auto file = files_->Create("taken", recovery::OutputFiles::Creation::Overwrite, error_);
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  files_->Close(file);
  EXPECT_EQ(ReadText(folder_ / "out" / "taken"), "");
}

TEST_F(NativeOutputFilesTest, CreatedFilesAreNotInheritedByChildProcesses) {
  ASSERT_FALSE(files_->OpenFolder(Out()));
  const auto file = files_->Create("f", recovery::OutputFiles::Creation::New, error_);
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  // The file handle is a plain descriptor here, so its close-on-exec flag can be read directly
  // without starting a child process.
  EXPECT_TRUE(::fcntl(file, F_GETFD) & FD_CLOEXEC);
  files_->Close(file);
}

// Names are resolved against the opened folder, not its path: after the rename both Create() and
// Exists() still reach it, though the old path is gone.
TEST_F(NativeOutputFilesTest, FolderIsCreatedWithItsParentsAndNamesStayInIt) {
  const std::string deep = (folder_ / "a" / "b").string();
  ASSERT_FALSE(files_->OpenFolder(deep));
  // Renamed after opening: the files still go where the folder went.
  std::filesystem::rename(folder_ / "a" / "b", folder_ / "b-moved");
  const auto file = files_->Create("f", recovery::OutputFiles::Creation::New, error_);
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  files_->Close(file);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "b-moved" / "f"));
  EXPECT_TRUE(files_->Exists("f"));
}

// Out() ends in a slash, and ordinary path lookup follows a link that has a slash after it. The
// link must be refused even when the path is written that way.
TEST_F(NativeOutputFilesTest, AFolderThatIsASymbolicLinkIsNotOpened) {
  std::filesystem::create_directories(folder_ / "real");
  std::filesystem::create_directory_symlink(folder_ / "real", folder_ / "out");

  EXPECT_EQ(files_->OpenFolder(Out()), std::errc::too_many_symbolic_link_levels);
}

TEST_F(NativeOutputFilesTest, AFolderWithoutWritePermissionIsRefused) {
  // Permission bits do not hold root back, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write to any folder";
  std::filesystem::create_directories(folder_ / "out");
  // Read and search rights stay, so the missing write right is the only reason to refuse. The
  // refusal must come from OpenFolder() itself, before any file is created.
  std::filesystem::permissions(folder_ / "out", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  EXPECT_EQ(files_->OpenFolder(Out()), std::errc::permission_denied);
}

// The system's own truncate call would extend a file with zeros. Asking for 100 bytes of a 4-byte
// file must report success and leave 4; asking for 2 cuts it to 2.
TEST_F(NativeOutputFilesTest, TruncateCutsButNeverGrows) {
  ASSERT_FALSE(files_->OpenFolder(Out()));
  const auto file = files_->Create("f", recovery::OutputFiles::Creation::New, error_);
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_TRUE(files_->Write(file, bytes, sizeof bytes, error_));

  EXPECT_TRUE(files_->Truncate(file, 100));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "f"), 4u);
  EXPECT_TRUE(files_->Truncate(file, 2));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "f"), 2u);
  files_->Close(file);
}

}  // namespace
}  // namespace scantest
