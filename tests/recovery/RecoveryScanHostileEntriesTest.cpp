// Deleted entries a damaged or crafted file system may list, through a whole
// scan: each gives a safe name inside the target folder or is left out with a
// line in the log, and nothing is ever written outside the target folder.

#include <filesystem>

#include "RecoveryScanTestSupport.h"

namespace scantest {
namespace {

namespace fs = std::filesystem;
using recovery::ScanOutcome;
using ::testing::Contains;
using ::testing::HasSubstr;

class RecoveryScanHostileEntriesTest : public OriginalNamesScanTest {
 protected:
  // Every file the scan wrote, relative to the target folder; fails for any
  // file outside it.
  std::vector<std::string> WrittenFiles() const {
    std::vector<std::string> files;
    // The walk does not enter linked folders, so a file written through a link turns up under its
    // real place and fails the check below.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      const fs::path relative = fs::relative(entry.path(), root_);
      if (relative == "formats.ini") continue;
      EXPECT_EQ(*relative.begin(), "out") << relative << " lies outside the target folder";
      files.push_back(fs::relative(entry.path(), root_ / "out").string());
    }
    // Directory order is unspecified; sorting makes exact comparisons possible.
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(RecoveryScanHostileEntriesTest, EveryEntryGivesASafeNameInsideTheTargetOrIsLeftOutWithALine) {
  MakeDrive(12, Iota(10));
  List({"..", ".."}, "passwd", 0);
  List({}, "../../escape.zip", 1);
  List({"", "etc"}, "/etc/shadow", 2);
  List({std::string(5000, 'p')}, std::string(5000, 'n') + ".zip", 3);
  List({"a\nb"}, "new\nline.zip", 4);
  List({"bad\xFF"}, "x\xFE.zip", 5);
  List({}, "first.zip", 6);
  List({}, "second.zip", 6);  // claims the first one's cluster
  List({}, "beyond.zip", 50);  // past the drive's end
  listing_.pastTheDrive = 1;   // as the listing counted one more

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  const std::vector<std::string> files = WrittenFiles();
  const std::string longName = std::string(recovery::kLongestNamePart - 4, 'n') + ".zip";
  const std::string longFolder = std::string(recovery::kLongestNamePart, 'p');
  EXPECT_THAT(files, Contains("__/__/passwd"));
  EXPECT_THAT(files, Contains(".._.._escape.zip"));
  EXPECT_THAT(files, Contains("_/etc/_etc_shadow"));
  EXPECT_THAT(files, Contains(longFolder + "/" + longName));
  EXPECT_THAT(files, Contains("a_b/new_line.zip"));
  EXPECT_THAT(files, Contains("bad_/x_.zip"));
  EXPECT_THAT(files, Contains("first.zip"));
  EXPECT_EQ(files.size(), 10u) << "seven named, three numbered";
  EXPECT_THAT(observer_.log, Contains("Listed as \"../../passwd\", written as \"__/__/passwd\"."));
  EXPECT_THAT(observer_.log, Contains("Listed as \"a\\nb/new\\nline.zip\", written as \"a_b/new_line.zip\"."));
  EXPECT_THAT(observer_.log, Contains("Original names: 3 listed entries are left out (1 begin where another one "
                                      "begins, 2 lie outside what is scanned)."));
}

TEST_F(RecoveryScanHostileEntriesTest, AFolderPlantedAsALinkTakesNoFileAndTheFileIsNumbered) {
  MakeDrive(4, {0, 2});
  fs::create_directories(root_ / "outside");
  fs::create_directories(OutFolder());
  // The link stands before the scan begins, where the scan would otherwise create the folder
  // itself.
  fs::create_directory_symlink(root_ / "outside", fs::path(OutFolder()) / "DCIM");
  List({"DCIM"}, "photo.zip", 0);
  // Here the link is not the direct parent but one level further up, so every folder on the way
  // counts.
  List({"DCIM", "deeper"}, "other.zip", 2);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  // Both files are still recovered, under numbers, directly in the target folder.
  EXPECT_THAT(WrittenFiles(), ::testing::ElementsAre("file1.zip", "file2.zip"));
  EXPECT_THAT(observer_.log, Contains(HasSubstr("Cannot use the name " + OutFolder() + "/DCIM/photo.zip; the file is "
                                                "numbered.")));
}

}  // namespace
}  // namespace scantest
