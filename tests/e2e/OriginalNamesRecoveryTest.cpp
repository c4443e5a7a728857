// salvix-recover --original-names on a FAT32 card (mkfs.vfat + mtools) whose
// files in folders were deleted: they come back under their names, in their
// folders, with their modification times; a name already taken gets a
// number; without the option every file is numbered as before.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CardImage.h"
#include "NamedRecovery.h"
#include "ProgramRun.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Even seconds: FAT keeps modification times to two seconds.
const std::vector<CardFile> kDeleted = {
    {"beach.png", "DCIM/TRIP/Beach Day.png", 1622903420},
    {"garden.png", "DCIM/TRIP/Garden Party.png", 1625581822},
    {"minutes.pdf", "Docs/Meeting Minutes.pdf", 1630000000},
    {"holiday.zip", "Holiday Pack.zip", 1640995200},
};
const CardFile kLive = {"report.pdf", "Docs/Live Report.pdf", 1650000000};

class OriginalNamesRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("salvix-e2e-names-" + std::to_string(::getpid()) + "-" + TestFolderName());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    catalogue_ = root_ / "formats.ini";
    WriteTestCatalogue(catalogue_);
    card_ = root_ / "card.img";
    MakeSampleFiles(root_ / "samples");
    std::vector<CardFile> all = kDeleted;
    all.push_back(kLive);
    WriteFatCard(card_, root_ / "samples", all, kDeleted);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Mtools(const std::string& command, const std::string& arguments) { e2e::Mtools(card_, command, arguments); }

  // With the test catalogue, or the shipped one (its formats' end rules) when
  // `shipped`.
  ProgramResult Recover(const std::string& out, const std::vector<std::string>& options, bool shipped = false) {
    return RecoverCard(root_, card_, shipped ? fs::path() : catalogue_, out, options);
  }

  // Every deleted file under its name and folder, with its bytes and time.
  void ExpectNamed(const ProgramResult& result, const fs::path& out) const {
    for (const CardFile& file : kDeleted) e2e::ExpectNamed(result.out, out, file, Sample(file), false);
  }

  std::string Sample(const CardFile& file) const { return ReadWholeFile(root_ / "samples" / file.sample); }

  fs::path root_;
  fs::path catalogue_;
  fs::path card_;
};

TEST_F(OriginalNamesRecoveryTest, DeletedFilesComeBackUnderTheirNamesInTheirFoldersWithTheirTimes) {
  // Reading the whole card or only its free space (sectors counted either
  // way), and with a report, whose file set stands between.
  for (const std::string mode : {"--whole-drive", "--free-space", "--report"}) {
    SCOPED_TRACE(mode);
    const std::string out = "named" + mode;
    const ProgramResult result = Recover(out, {"--original-names", mode});
    ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
    EXPECT_THAT(result.out, HasSubstr("Original names: 4 deleted files listed; file systems read: FAT32."));
    ExpectNamed(result, root_ / out);
  }
}

TEST_F(OriginalNamesRecoveryTest, WithEndsFollowedEveryDeletedFileIsExactAndTheReportGivesItsListedSize) {
  const ProgramResult result = Recover("exact", {"--original-names", "--trim", "--report"}, true);
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  for (const CardFile& file : kDeleted) {
    EXPECT_EQ(ReadWholeFile(root_ / "exact" / file.path), Sample(file)) << file.path;
  }
  EXPECT_THAT(result.out, Not(HasSubstr("The file system lists")));
  const std::string csv = ReadWholeFile(root_ / "exact" / "report.csv");
  for (const CardFile& file : kDeleted) {
    EXPECT_THAT(csv, HasSubstr("format-end; listed size " + std::to_string(Sample(file).size()))) << file.path;
  }
}

TEST_F(OriginalNamesRecoveryTest, ADeletedFileOfNoSearchedFormatComesBackWholeFromItsClusters) {
  std::string text;
  for (int line = 0; text.size() < 3000; ++line) text += "Line " + std::to_string(line) + " of the notes.\n";
  std::ofstream(root_ / "notes.txt", std::ios::binary) << text;
  Mtools("mcopy", Quoted((root_ / "notes.txt").string()) + " " + Quoted("::/Docs/Trip Notes.txt"));
  Mtools("mdel", Quoted("::/Docs/Trip Notes.txt"));
  // mtools puts it in clusters a deleted file had: that file's entry is not named.
  const ProgramResult result = Recover("notes", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_EQ(ReadWholeFile(root_ / "notes" / "Docs/Trip Notes.txt"), text);
  EXPECT_THAT(result.out, HasSubstr("Recovering file: Docs/Trip Notes.txt...\n"));
  const ProgramResult without = Recover("numbered", {"--no-original-names"});
  ASSERT_EQ(without.exitStatus, 0) << without.err;
  EXPECT_FALSE(RecoveredCopyOf(root_ / "notes.txt", root_ / "numbered")) << "no format of the catalogue finds it";
}

TEST_F(OriginalNamesRecoveryTest, TheLiveFileIsCarvedAndNumberedAsEver) {
  const ProgramResult result = Recover("named", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_FALSE(fs::exists(root_ / "named" / kLive.path));
  EXPECT_TRUE(RecoveredCopyOf(root_ / "samples" / kLive.sample, root_ / "named"));
}

TEST_F(OriginalNamesRecoveryTest, ANameAlreadyTakenGetsANumberAndTheFileThereIsKept) {
  const fs::path taken = root_ / "clash" / kDeleted[0].path;
  fs::create_directories(taken.parent_path());
  std::ofstream(taken) << "kept";
  const ProgramResult result = Recover("clash", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_EQ(ReadWholeFile(taken), "kept");
  const fs::path numbered = root_ / "clash" / "DCIM/TRIP/Beach Day (1).png";
  const std::string bytes = Sample(kDeleted[0]);
  EXPECT_EQ(ReadFileStart(numbered, bytes.size()), bytes);
  EXPECT_THAT(result.out, HasSubstr("Recovering file: DCIM/TRIP/Beach Day (1).png...\n"));
}

TEST_F(OriginalNamesRecoveryTest, AnEntryWhoseDataALiveFileNowHoldsIsNotNamed) {
  // Without its hint of where free space begins (FSInfo's next free cluster),
  // mtools fills the lowest free cluster first: the first deleted file's.
  {
    std::fstream card(card_, std::ios::in | std::ios::out | std::ios::binary);
    card.seekp(512 + 492);
    card.write("\xFF\xFF\xFF\xFF", 4);
  }
  // In a folder of its own, so no deleted entry's directory slot is taken.
  Mtools("mmd", "::/DCIM/FRESH");
  Mtools("mcopy", Quoted((root_ / "samples" / kLive.sample).string()) + " " + Quoted("::/DCIM/FRESH/Fresh.pdf"));
  const ProgramResult result = Recover("reused", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_THAT(result.out, HasSubstr("Original names: 3 deleted files listed; file systems read: FAT32."));
  EXPECT_FALSE(fs::exists(root_ / "reused" / kDeleted[0].path)) << "its first cluster is the fresh file's";
  for (std::size_t i = 1; i < kDeleted.size(); ++i) EXPECT_TRUE(fs::exists(root_ / "reused" / kDeleted[i].path));
  EXPECT_FALSE(fs::exists(root_ / "reused" / "DCIM/FRESH"));
}

// A photo deleted, a new one written over its clusters and deleted too: both
// entries begin at that cluster, and the data there is the new one's.
TEST_F(OriginalNamesRecoveryTest, OfTwoDeletedFilesBeginningAtOneClusterTheOneWrittenLastNamesIt) {
  {
    std::fstream card(card_, std::ios::in | std::ios::out | std::ios::binary);
    card.seekp(512 + 492);  // no hint of where free space begins: the lowest free cluster first
    card.write("\xFF\xFF\xFF\xFF", 4);
  }
  const CardFile fresh = {"report.pdf", "New Photo.pdf", 1660000000};
  const fs::path sample = root_ / "samples" / fresh.sample;
  const timespec times[2] = {{fresh.modified, 0}, {fresh.modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, sample.c_str(), times, 0), 0);
  Mtools("mcopy -m", Quoted(sample.string()) + " " + Quoted("::/" + std::string(fresh.path)));
  Mtools("mdel", Quoted("::/" + std::string(fresh.path)));
  const ProgramResult result = Recover("reused", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_THAT(result.out, HasSubstr("Original names: 4 deleted files listed; file systems read: FAT32."));
  EXPECT_THAT(result.out, HasSubstr("(1 begin where another one begins, 0 lie outside what is scanned)"));
  e2e::ExpectNamed(result.out, root_ / "reused", fresh, Sample(fresh), false);
  EXPECT_FALSE(fs::exists(root_ / "reused" / kDeleted[0].path)) << "its first cluster is the new file's";
}

TEST_F(OriginalNamesRecoveryTest, WithoutTheOptionEveryFileIsNumberedInTheTargetFolder) {
  const ProgramResult off = Recover("off", {"--no-original-names"});
  ASSERT_NO_FATAL_FAILURE(ExpectEveryFileNumbered(off, root_ / "off"));
  for (const CardFile& file : kDeleted) EXPECT_TRUE(RecoveredCopyOf(root_ / "samples" / file.sample, root_ / "off"));
}

}  // namespace
}  // namespace e2e
