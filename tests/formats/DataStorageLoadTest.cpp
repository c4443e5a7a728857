/*
 * Checks how TDataStorage turns an ini file into a list of formats. LoadFormats takes the titles
 * from formats_list in [options], skips the reserved entries, and fills one TFormat for each
 * remaining title from the section of that name. The fixture writes a text to a scratch file and
 * loads it, so its tests differ mainly in the text they pass. The later tests use storages of
 * their own for files that are absent, full of junk, overlong or refused, where the load must come
 * back without harm and, if no file was read, give a reason.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "support/HostileFiles.h"
#include "support/ScratchFolder.h"

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {
std::string FileIn(const ScratchFolder& folder, const std::string& name) { return folder / name; }
}  // namespace

namespace {

// The order of the members matters: folder_ must exist before path_ is made from it, and storage_
// goes first at destruction, while the folder is still there.
class DataStorageLoad : public testing::Test {
 protected:
  // Call this before Titles() or any use of storage_, which is null until then. The reference it
  // returns is good until the next Load, which replaces the storage.
  TDataStorage& Load(const std::string& text) {
    WriteTextFile(path_, text);
    storage_ = std::make_unique<TDataStorage>(path_);
    storage_->LoadFormats();
    return *storage_;
  }
  // The brackets make an empty title visible: A, an empty title and B give "[A][][B]".
  std::string Titles() const {
    std::string out;
    for (int i = 0; i < storage_->Formats.Count(); ++i) out += "[" + storage_->Formats[i]->Title + "]";
    return out;
  }

  ScratchFolder folder_;
  std::string path_ = FileIn(folder_, "SalvixPro.ini");
  std::unique_ptr<TDataStorage> storage_;
};

// Covers two sections: one with every key this test checks, and one with only Order and Search, to
// show which values a format keeps when its keys are absent.
TEST_F(DataStorageLoad, ReadsEveryField) {
  TDataStorage& storage = Load(
      "[options]\nformats_list=\"JPEG Image\",PNG\n\n"
      "[JPEG Image]\nCategory=Pictures\nOrder=10\nFileExtension=jpg\nTypeDescription=Joint "
      "Photographic\nFilePrefix=photo\nSearch=1\nScanBytes=0=#$FF,1=#$D8%$0=#1\n\n"
      "[PNG]\nOrder=$14\nSearch=0\n");
  ASSERT_EQ(storage.Formats.Count(), 2);
  const TFormat& jpeg = *storage.Formats[0];
  EXPECT_EQ(jpeg.Title, "JPEG Image");
  EXPECT_EQ(jpeg.Category, "Pictures");
  EXPECT_EQ(jpeg.Order, 10);
  EXPECT_EQ(jpeg.FileExtension, "jpg");
  EXPECT_EQ(jpeg.TypeDescription, "Joint Photographic");
  EXPECT_EQ(jpeg.FilePrefix, "photo");
  EXPECT_TRUE(jpeg.Search);
  // A script of several lines is stored on one ini line with %$ between them, and loading turns
  // each %$ back into CR LF. So 1=#$D8%$0=#1 becomes two script lines.
  EXPECT_EQ(jpeg.ScanBytes, "0=#$FF,1=#$D8\r\n0=#1");
  // Loading only stores the script's text; Prepare() is a separate step that the caller must take.
  EXPECT_FALSE(jpeg.Prepared);
  const TFormat& png = *storage.Formats[1];
  // The file says $14, and the dollar sign marks hexadecimal: 1 * 16 + 4 = 20.
  EXPECT_EQ(png.Order, 20);
  // [PNG] has no such key, so the value of a newly constructed TFormat stays. The text is compared
  // exactly as the program spells it.
  EXPECT_EQ(png.Category, "Miscelaneous");
  EXPECT_EQ(png.FileExtension, "UNKNOWN");
  EXPECT_EQ(png.FilePrefix, "file");
  EXPECT_FALSE(png.Search);
  EXPECT_FALSE(storage.Modified);
}

// A title in the list is enough to create a format. Its section may be absent, in which case
// nothing overwrites the constructed values.
TEST_F(DataStorageLoad, MissingSectionGivesConstructedValues) {
  Load("[options]\nformats_list=Ghost\n");
  ASSERT_EQ(storage_->Formats.Count(), 1);
  const TFormat& ghost = *storage_->Formats[0];
  EXPECT_EQ(ghost.Title, "Ghost");
  EXPECT_EQ(ghost.Category, "Miscelaneous");
  EXPECT_EQ(ghost.Order, 0);
  EXPECT_EQ(ghost.ScanBytes, "");
}

// Neither "ten" nor "yes" is an integer, so both keys count as unreadable and the load goes on
// with 0 and false.
TEST_F(DataStorageLoad, UnreadableOrderAndSearchGiveDefaults) {
  Load("[options]\nformats_list=A\n[A]\nOrder=ten\nSearch=yes\n");
  EXPECT_EQ(storage_->Formats[0]->Order, 0);
  EXPECT_FALSE(storage_->Formats[0]->Search);
}

// Search is read as a number, not as a word: -7 is not zero and so means true, while 0x0 gives
// false.
TEST_F(DataStorageLoad, SearchIsAnyNonZeroInteger) {
  Load("[options]\nformats_list=A,B\n[A]\nSearch=-7\n[B]\nSearch=0x0\n");
  EXPECT_TRUE(storage_->Formats[0]->Search);
  EXPECT_FALSE(storage_->Formats[1]->Search);
}

// formatsList goes into the file as it stands, so quotes in it are part of the comma text. The
// expected titles are in the bracketed form that Titles() builds.
struct EntryCase {
  const char* name;
  std::string formatsList;
  std::string titles;
};

// Keeps test listings readable.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from DataStorageLoad.
class DataStorageEntries : public DataStorageLoad, public testing::WithParamInterface<EntryCase> {};

TEST_P(DataStorageEntries, SkipsOnlyOptionsAndSemicolon) {
  Load("[options]\nformats_list=" + GetParam().formatsList + "\n");
  EXPECT_EQ(Titles(), GetParam().titles);
}

// The entry options is skipped only in lower case. A semicolon is skipped even with blanks around
// it, but not as part of a longer title such as a;b. Empty and repeated entries are loaded like
// others, so a title is no unique key.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataStorageEntries,
    testing::Values(EntryCase{"OptionsSkipped", "options,A", "[A]"},
                    EntryCase{"OtherCaseOfOptionsLoaded", "Options,A", "[Options][A]"},
                    EntryCase{"SemicolonSkipped", ";,A", "[A]"},
                    EntryCase{"QuotedSemicolonWithBlanksSkipped", "\" ; \",A", "[A]"},
                    EntryCase{"SemicolonInsideTitleKept", "a;b", "[a;b]"},
                    EntryCase{"EmptyEntryLoaded", "A,,B", "[A][][B]"},
                    EntryCase{"RepeatedEntryLoadedTwice", "A,A", "[A][A]"},
                    EntryCase{"Nothing", "", ""}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// Section names are matched without regard to case, but the skip test is not. The entry Options
// therefore gets through and takes its fields from [options] itself.
TEST_F(DataStorageLoad, OptionsInOtherCaseReadsTheOptionsSection) {
  Load("[options]\nformats_list=Options\nCategory=Shared\n");
  ASSERT_EQ(storage_->Formats.Count(), 1);
  EXPECT_EQ(storage_->Formats[0]->Category, "Shared");
}

// Load() has already called LoadFormats once, so this is the second pass over the same file.
// Nothing is cleared between them; a fresh catalogue needs a new TDataStorage.
TEST_F(DataStorageLoad, AppendsToWhatIsThere) {
  Load("[options]\nformats_list=A\n");
  storage_->LoadFormats();
  EXPECT_EQ(Titles(), "[A][A]");
}

TEST(DataStorageLoadFile, MissingFileGivesEmptyCatalogue) {
  ScratchFolder folder;
  TDataStorage storage(FileIn(folder, "none.ini"));
  storage.LoadFormats();
  EXPECT_EQ(storage.Formats.Count(), 0);
}

TEST(DataStorageLoadFile, BinaryJunkLoadsWithoutHarm) {
  ScratchFolder folder;
  std::string junk;
  // A fixed start value gives the same junk on each run, so a failure can be repeated. The
  // arithmetic is unsigned and wraps at 32 bits by definition.
  std::uint32_t x = 12345;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    junk += static_cast<char>(x >> 24);
  }
  // Junk that still names a list, to reach the per-format reads.
  junk += "\n[options]\nformats_list=" + junk.substr(0, 3000) + "\n";
  const std::string path = FileIn(folder, "junk.ini");
  WriteTextFile(path, junk);
  TDataStorage storage(path);
  storage.LoadFormats();
  // The scripts are parsed as well, since junk may reach ScanBytes. No result is checked: the test
  // is that no call crashes or throws.
  for (int i = 0; i < storage.Formats.Count(); ++i) storage.Formats[i]->Prepare();
  EXPECT_EQ(ReadTextFile(path), junk);  // reading never writes
}

TEST(DataStorageLoadFile, HundredThousandCharacterLinesAreCut) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "long.ini");
  const std::string script(100000, '7');
  WriteTextFile(path, "[options]\nformats_list=A," + std::string(100000, 'T') + "\n[A]\nScanBytes=" +
                                 script + "\n");
  TDataStorage storage(path);
  storage.LoadFormats();
  // The title list is overlong too, so only its first entry, A, is relied upon, and not the exact
  // count.
  ASSERT_GE(storage.Formats.Count(), 1);
  // The value is cut, not rejected: of 100000 characters the first 2047 remain.
  EXPECT_EQ(storage.Formats[0]->ScanBytes.size(), 2047u);
}

// A formats file that is no regular file or is too large is not read (nor
// waited on): the catalogue stays empty and says why.
class DataStorageLoadRefused : public testing::TestWithParam<testing_support::HostileKind> {};

TEST_P(DataStorageLoadRefused, LeavesTheCatalogueEmptyAndSaysWhy) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  // A kind of file that could not be made must end the test here, or the load would be checked
  // against the wrong thing.
  ASSERT_TRUE(testing_support::MakeHostileFile(path, GetParam()));
  TDataStorage storage(path);
  // A load that waits for data would hang the whole test program, so it gets five seconds and then
  // counts as failed.
  ASSERT_TRUE(testing_support::ReturnsWithin([&] { storage.LoadFormats(); }, std::chrono::seconds(5), path));
  EXPECT_EQ(storage.Formats.Count(), 0);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The words after the path differ with the kind of file and are left open.
  EXPECT_EQ(storage.LoadProblem().rfind(path + " ", 0), 0u) << storage.LoadProblem();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataStorageLoadRefused, testing::ValuesIn(testing_support::AllHostileKinds()),
                         testing_support::HostileTestName);

struct EmptyReason {
  const char* file;          // written with `text` unless "none.ini"
  std::string text;
  // Holds its own leading separator, since the test puts it directly after the path: ": No such
  // file" in one case, " holds no readable format" in the other.
  std::string loadProblem;   // after the file's path; empty: none
  std::string noFormatReason;
};

// LoadProblem says why no file was read; NoFormatReason why the catalogue is
// empty (that, or a file that holds no readable format).
TEST(DataStorageLoadFile, SaysWhyTheCatalogueIsEmpty) {
  // An empty file and a junk file were both read, so LoadProblem stays empty and only
  // NoFormatReason speaks. The junk has its length given, 11 bytes, because it contains a zero
  // byte, and its literal is split after \x7f because E would count as a hex digit.
  const std::vector<EmptyReason> rows = {
      {"none.ini", "", ": No such file or directory", ": No such file or directory"},
      {"empty.ini", "", "", " holds no readable format"},
      {"junk.ini", std::string("\x7f" "ELF\0\xff\xfe[\n=\n", 11), "", " holds no readable format"},
      {"one.ini", "[options]\nformats_list=A\n", "", ""}};
  ScratchFolder folder;
  for (const EmptyReason& row : rows) {
    const std::string path = FileIn(folder, row.file);
    // For this one name the file must stay absent, which is the case under test.
    if (std::string(row.file) != "none.ini") WriteTextFile(path, row.text);
    TDataStorage storage(path);
    storage.LoadFormats();
    EXPECT_EQ(storage.LoadProblem(), row.loadProblem.empty() ? "" : path + row.loadProblem) << row.file;
    EXPECT_EQ(storage.NoFormatReason(), row.noFormatReason.empty() ? "" : path + row.noFormatReason) << row.file;
  }
}

}  // namespace
