// Files written under their listed names, through a whole scan: a folder is
// made once for all its files (and again if it went meanwhile), a name taken
// at the moment of creation gives the next number, the listed times are put
// on every file whether the output set sets them on the open file or by
// name, and a file the user chose to keep keeps its own times.

#include <sys/stat.h>

#include <filesystem>

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

namespace fs = std::filesystem;
using recovery::ScanOutcome;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Seconds since the Unix epoch, as ModifiedTime reads them back. It lies well in the past, so a
// file that merely kept its creation time can't match it.
constexpr std::int64_t kListedTime = 1622903420;

class RecoveryScanNamedFilesTest : public OriginalNamesScanTest {
 protected:
  // The accessed time is 60 seconds later than the modified one, so a scan that swapped the two
  // would fail the checks on ModifiedTime.
  void List(std::vector<std::string> folders, std::string name, std::uint64_t sector) {
    platform::DeletedEntry& entry = OriginalNamesScanTest::List(std::move(folders), std::move(name), sector);
    entry.modified = kListedTime;
    entry.accessed = kListedTime + 60;
  }

  // Gives -1 when the file can't be examined, so a missing file fails a comparison with
  // kListedTime.
  std::int64_t ModifiedTime(const std::string& name) const {
    struct stat info{};
    if (::stat((root_ / "out" / name).c_str(), &info) != 0) return -1;
    return info.st_mtim.tv_sec;
  }
};

// The parameter goes into timesByNameOnly: true makes SetOpenTimes refuse, which leaves SetTimes
// as the way to set them.
class NamedFilesTimes : public RecoveryScanNamedFilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NamedFilesTimes, EveryFileOfAFolderIsNamedInsideItMadeOnceWithItsListedTimes) {
  files_.timesByNameOnly = GetParam();
  // A start in every second sector ends the file before it, so each file is two sectors long:
  // b.zip holds sectors 2 and 3.
  MakeDrive(8, {0, 2, 4, 6});
  List({"DCIM", "100CANON"}, "a.zip", 0);
  List({"DCIM", "100CANON"}, "b.zip", 2);
  List({"DCIM", "100CANON"}, "c.zip", 4);
  List({"DCIM"}, "d.zip", 6);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  // One entry per CreateFolders call, so three files in the first folder must cost a single call.
  EXPECT_THAT(files_.foldersMade, ElementsAre("DCIM/100CANON/", "DCIM/"));
  for (const std::string name : {"DCIM/100CANON/a.zip", "DCIM/100CANON/b.zip", "DCIM/100CANON/c.zip", "DCIM/d.zip"}) {
    EXPECT_EQ(ModifiedTime(name), kListedTime) << name;
  }
  EXPECT_EQ(ReadFile("DCIM/100CANON/b.zip"), DriveSectors(2, 2));
  EXPECT_THAT(observer_.log, Not(Contains(HasSubstr("Cannot set the times"))));
}

INSTANTIATE_TEST_SUITE_P(OnTheOpenFileOrByName, NamedFilesTimes, ::testing::Bool());

TEST_F(RecoveryScanNamedFilesTest, AFolderThatWentAfterItsFirstFileIsMadeAgainForTheNext) {
  MakeDrive(4, {0, 2});
  List({"DCIM"}, "a.zip", 0);
  List({"DCIM"}, "b.zip", 2);
  bool removed = false;
  // The flag limits the removal to one: creating b.zip again after its folder is remade runs this
  // hook again, and a second removal would defeat that attempt too.
  files_.beforeCreation = [this, &removed](const std::string& name) {
    if (name == "DCIM/b.zip" && !removed) removed = fs::remove_all(root_ / "out" / "DCIM") > 0;
  };

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("DCIM/b.zip"), DriveSectors(2, 2));
  EXPECT_THAT(files_.foldersMade, ElementsAre("DCIM/", "DCIM/"));
  EXPECT_THAT(observer_.log, Not(Contains(HasSubstr("Cannot use the name"))));
}

TEST_F(RecoveryScanNamedFilesTest, ANameAnotherScanTakesAtTheMomentOfCreationGivesTheNextNumber) {
  MakeDrive(4, {0, 2});
  List({}, "photo.zip", 0);
  // Runs inside Create, after any test of the name with Exists. The "x" mode refuses an existing
  // file, so the rival's content is written once and never truncated.
  files_.beforeCreation = [this](const std::string& name) {
    if (name != "photo.zip") return;
    std::FILE* theirs = std::fopen((root_ / "out" / name).c_str(), "wbx");
    if (theirs == nullptr) return;
    std::fputs("theirs", theirs);
    std::fclose(theirs);
  };

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  const std::string theirs = "theirs";
  EXPECT_EQ(ReadFile("photo.zip"), std::vector<std::uint8_t>(theirs.begin(), theirs.end()));
  EXPECT_EQ(ReadFile("photo (1).zip"), DriveSectors(0, 2));
  EXPECT_THAT(observer_.log, Contains("Recovering file: photo (1).zip..."));
}

TEST_F(RecoveryScanNamedFilesTest, AFileTheUserKeptUnderEveryNumberedNameKeepsItsOwnTimes) {
  MakeDrive(2, {0});
  List({}, "photo.zip", 0);
  fs::create_directories(root_ / "out");
  // ASSERT_NE leaves only this lambda, not the test.
  const auto keep = [this](const std::string& name) {
    std::FILE* file = std::fopen((root_ / "out" / name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  };
  keep("photo.zip");
  // With the plain name and numbers 1 to 1000 all taken, the scan has to ask about overwriting,
  // and the single false below answers No.
  for (int number = 1; number <= 1000; ++number) keep("photo (" + std::to_string(number) + ").zip");
  const std::int64_t before = ModifiedTime("photo.zip");
  observer_.overwriteAnswers = {false};

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ModifiedTime("photo.zip"), before);
  // ReadFile also gives nothing for a missing file; the time check above is what shows the file is
  // still there.
  EXPECT_TRUE(ReadFile("photo.zip").empty()) << "not overwritten";
}

}  // namespace
}  // namespace scantest
