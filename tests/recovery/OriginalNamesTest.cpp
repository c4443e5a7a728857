// Names from a file system's deleted entries made safe for the target
// folder: hostile parts, long paths, entries that share a first sector or do
// not begin on one, and the folders created for them.

#include "recovery/OriginalNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "recovery/OutputFiles.h"
#include "support/ScratchFolder.h"

namespace recovery {
namespace {

// Follows a deleted entry's name from the listing to a file on disk. SafeListedName cleans single
// parts; Entry and NamesOf build listings that FromListing turns into names looked up by the
// sector where the data began. ViewPositions maps a drive byte to its place in a view made of
// runs, or to none, as the function given to FromListing does. The last tests write through
// OutputFiles, where OpenFolder comes first and folders are made before the files in them.
struct NameCase {
  const char* title;
  std::string listed;
  std::string safe;
  bool changed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in NameCase's namespace.
// Failures then show the title instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.title; }

class SafeListedNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(SafeListedNameTable, GivesOneSafeNameAndSaysWhetherItChanged) {
  bool changed = false;
  EXPECT_EQ(SafeListedName(GetParam().listed, changed), GetParam().safe);
  EXPECT_EQ(changed, GetParam().changed);
}

// Each refused byte becomes its own '_', so the three bytes of the surrogate give "___" and the
// two of the overlong form "__". Dots are replaced only when they make up the whole name: in
// "../../etc/passwd" only the slashes change, because without them ".." is no longer a part by
// itself. An empty name still has to become something, hence "_".
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeListedNameTable,
    testing::Values(NameCase{"Plain", "Beach Day.png", "Beach Day.png", false},
                    NameCase{"Utf8", "\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg", false},
                    NameCase{"DotDot", "..", "__", true}, NameCase{"Dot", ".", "_", true},
                    NameCase{"Empty", "", "_", true},
                    NameCase{"Separators", "../../etc/passwd", ".._.._etc_passwd", true},
                    NameCase{"Backslash", "a\\b.txt", "a_b.txt", true},
                    NameCase{"Newline", "line\nbreak.txt", "line_break.txt", true},
                    NameCase{"Delete", "a\x7F.txt", "a_.txt", true},
                    NameCase{"InvalidByte", "a\xFF\xC3.txt", "a__.txt", true},
                    NameCase{"Overlong", "a\xC0\xAF.txt", "a__.txt", true},
                    NameCase{"Surrogate", "a\xED\xA0\x80.txt", "a___.txt", true}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(SafeListedName, ALongNameIsCutToWhatANameHoldsKeepingItsExtension) {
  bool changed = false;
  // The listed name is 5004 bytes long; the cut has to come out of the x's, not off the end.
  const std::string safe = SafeListedName(std::string(5000, 'x') + ".jpg", changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(safe.size(), kLongestNamePart);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".jpg");
}

TEST(SafeListedName, ALongNameIsNeverCutInsideACharacter) {
  bool changed = false;
  std::string name;
  for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // 400 bytes of two-byte characters
  const std::string safe = SafeListedName(name, changed);
  EXPECT_LE(safe.size(), kLongestNamePart);
  // Every character takes two bytes, so an odd size would mean that half of one was left.
  EXPECT_EQ(safe.size() % 2, 0u);
  bool again = false;
  // A second pass works as a UTF-8 check: half a character would be replaced by '_' and reported
  // as a change.
  EXPECT_EQ(SafeListedName(safe, again), safe);
  EXPECT_FALSE(again) << "the cut left valid UTF-8";
}

// Size and both times are the same for every entry, and `written` keeps its default. Tests that
// depend on the order of writing set it themselves.
platform::DeletedEntry Entry(std::vector<std::string> folders, std::string name, std::uint64_t firstByte) {
  platform::DeletedEntry entry;
  entry.folders = std::move(folders);
  entry.name = std::move(name);
  entry.firstByte = firstByte;
  entry.size = 1234;
  entry.modified = 1622903420;
  entry.accessed = 1622851200;
  return entry;
}

OriginalNames NamesOf(std::vector<platform::DeletedEntry> entries) {
  platform::DeletedEntryListing listing;
  listing.fileSystems = {"FAT32"};
  listing.entries = std::move(entries);
  // Drive bytes map to themselves, so an entry's sector is simply firstByte / 512.
  return OriginalNames::FromListing(listing, 512, [](std::uint64_t byte) { return std::optional(byte); });
}

// Every part of a path stays inside the target folder.
void ExpectInside(const OriginalName& name) {
  EXPECT_FALSE(name.path.empty());
  EXPECT_NE(name.path.front(), '/');
  EXPECT_LE(name.path.size(), kLongestOriginalPath);
  // Joining the parts again and comparing with `path` makes the checks on single parts hold for
  // the whole path too.
  std::vector<std::string> parts = name.folders;
  parts.push_back(name.name);
  std::string joined;
  for (const std::string& part : parts) {
    EXPECT_NE(part, "..");
    EXPECT_NE(part, ".");
    EXPECT_FALSE(part.empty());
    EXPECT_EQ(part.find('/'), std::string::npos);
    joined += (joined.empty() ? "" : "/") + part;
  }
  EXPECT_EQ(joined, name.path);
}

TEST(OriginalNames, AnEntryIsFoundByTheSectorWhereItsDataBeganWithItsFoldersAndTimes) {
  const OriginalNames names = NamesOf({Entry({"DCIM", "TRIP"}, "Beach Day.png", 512 * 300)});
  EXPECT_EQ(names.Count(), 1u);
  // Only the sector where the data began finds the name; the one before it gives null.
  EXPECT_EQ(names.At(299), nullptr);
  const OriginalName* name = names.At(300);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->path, "DCIM/TRIP/Beach Day.png");
  EXPECT_EQ(name->folders, (std::vector<std::string>{"DCIM", "TRIP"}));
  EXPECT_EQ(name->name, "Beach Day.png");
  // Empty because nothing had to be changed; it holds the listed path only for a name that was
  // altered.
  EXPECT_FALSE(name->listedAs);
  EXPECT_EQ(name->size, 1234u);
  EXPECT_EQ(name->modified, 1622903420);
  EXPECT_EQ(name->accessed, 1622851200);
}

TEST(OriginalNames, HostileEntriesGiveNamesInsideTheTargetAndSayWhatTheyWere) {
  const std::vector<platform::DeletedEntry> hostile = {
      Entry({"..", ".."}, "passwd", 512 * 10),
      Entry({"", "etc"}, "/etc/shadow", 512 * 11),
      Entry({"a\nb"}, "new\nline.txt", 512 * 12),
      Entry({"bad\xFF"}, "x\xFE.jpg", 512 * 13),
      Entry(std::vector<std::string>(40, std::string(200, 'd')), "deep.jpg", 512 * 14),
      Entry({std::string(5000, 'p')}, std::string(5000, 'n'), 512 * 15),
  };
  const OriginalNames names = NamesOf(hostile);
  ASSERT_EQ(names.Count(), hostile.size());
  // The entries above begin at sectors 10 to 15, one each, so a failure's sector number tells
  // which entry it was.
  for (std::uint64_t sector = 10; sector < 16; ++sector) {
    const OriginalName* name = names.At(sector);
    ASSERT_NE(name, nullptr) << sector;
    ExpectInside(*name);
    EXPECT_TRUE(name->listedAs) << sector << ": the log says it was changed";
  }
  EXPECT_EQ(names.At(10)->path, "__/__/passwd");
  EXPECT_EQ(names.At(12)->path, "a_b/new_line.txt");
  // Forty folders of 200 bytes, each with its slash, come to 8040 bytes before the name. No single
  // part is bad, yet leaving folders out counts as a change, so listedAs is set for this entry as
  // well.
  EXPECT_EQ(names.At(14)->name, "deep.jpg") << "deep folders are left out, the name kept";
}

TEST(OriginalNames, OfTwoEntriesClaimingOneSectorTheFirstListedKeepsIt) {
  // Neither entry has a `written` time of its own, so they tie and the order of listing decides.
  const OriginalNames names = NamesOf({Entry({}, "first.jpg", 512 * 7), Entry({}, "second.jpg", 512 * 7)});
  EXPECT_EQ(names.Count(), 1u);
  ASSERT_NE(names.At(7), nullptr);
  EXPECT_EQ(names.At(7)->name, "first.jpg");
}

// A file written over a deleted one's clusters and deleted in turn: its
// entry was written later, and the data there is its own.
TEST(OriginalNames, OfTwoEntriesClaimingOneSectorTheOneWrittenLastKeepsItInEitherOrder) {
  platform::DeletedEntry older = Entry({"DCIM"}, "old.jpg", 512 * 7);
  older.written = 1600000000;
  platform::DeletedEntry newer = Entry({}, "new.jpg", 512 * 7);
  newer.written = 1650000000;
  // Differs from the time Entry gives, so the check below shows that the times come from the same
  // entry as the name.
  newer.modified = 1649999998;
  // Both orders are tried, since a rule that kept the first or the last listed would pass one of
  // them.
  for (const auto& entries : {std::vector{older, newer}, std::vector{newer, older}}) {
    const OriginalNames names = NamesOf(entries);
    EXPECT_EQ(names.Count(), 1u);
    // Two entries on one start count as 1 here: the one kept is not counted.
    EXPECT_EQ(names.SharingAStart(), 1u);
    ASSERT_NE(names.At(7), nullptr);
    EXPECT_EQ(names.At(7)->path, "new.jpg");
    EXPECT_EQ(names.At(7)->modified, 1649999998);
  }
}

TEST(OriginalNames, AnEntryOffASectorOrOutsideTheSourceIsLeftOut) {
  platform::DeletedEntryListing listing;
  listing.entries = {Entry({}, "odd.jpg", 512 * 3 + 100), Entry({}, "gone.jpg", 512 * 9),
                     Entry({}, "moved.jpg", 512 * 20)};
  // A source that reads drive bytes from sector 10 on, as sector 0 on.
  const OriginalNames names = OriginalNames::FromListing(listing, 512, [](std::uint64_t byte) {
    // "gone.jpg" at byte 4608 lies before 5120 and has no place in the source. "moved.jpg" at
    // 10240 becomes 10240 - 5120 = 5120, which is sector 10, although it is sector 20 on the
    // drive.
    return byte >= 512 * 10 ? std::optional(byte - 512 * 10) : std::nullopt;
  });
  EXPECT_EQ(names.Count(), 1u);
  ASSERT_NE(names.At(10), nullptr);
  EXPECT_EQ(names.At(10)->name, "moved.jpg");
}

TEST(OriginalNames, APortableNameKeepsToAsciiAndTheCharactersEveryFileSystemHolds) {
  const OriginalNames names = NamesOf({Entry({"Fotos: \xC3\xA9t\xC3\xA9"}, "a?b<c>.jpg.", 512)});
  const OriginalName portable = PortableName(*names.At(1));
  // Replacement goes by byte: each accented letter takes two and gives "__", so the word becomes
  // "__t__". The dot before "jpg" stays, while the one ending the name becomes '_'.
  EXPECT_EQ(portable.path, "Fotos_ __t__/a_b_c_.jpg_");
  ASSERT_TRUE(portable.listedAs);
  // listedAs keeps the path as the file system gave it, accents and all, so the log can still show
  // it.
  EXPECT_EQ(*portable.listedAs, "Fotos: \xC3\xA9t\xC3\xA9/a?b<c>.jpg.");
}

TEST(OriginalNames, TheLogLinesSayWhatWasListedAndWhatWasChanged) {
  // No listing at all is a different case from a listing without entries, and has its own
  // sentence.
  EXPECT_EQ(OriginalNamesLogLine(std::nullopt),
            "Original names: no file system could be read; recovered files are numbered.");
  // Bytes 512 and 1024 are sectors 1 and 2, so neither entry displaces the other and the count is
  // 2.
  EXPECT_EQ(OriginalNamesLogLine(NamesOf({Entry({}, "a.jpg", 512), Entry({}, "b.jpg", 1024)})),
            "Original names: 2 deleted files listed; file systems read: FAT32.");
  const OriginalNames names = NamesOf({Entry({"x"}, "new\nline.txt", 512)});
  // The line break is written as a backslash and an n, so a listed name cannot split the log line
  // in two.
  EXPECT_EQ(RenamedLogLine(*names.At(1)), "Listed as \"x/new\\nline.txt\", written as \"x/new_line.txt\".");
}

// `viewByte` is none when no run holds the drive byte.
struct ViewCase {
  std::uint64_t driveByte;
  std::optional<std::uint64_t> viewByte;
};

class ViewPositionsTable : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewPositionsTable, ADriveByteLiesAfterEveryRunBeforeItsOwnInTheView) {
  // The view's runs in its order, not the drive's, with an empty one.
  const ViewPositions positions({{1000, 100}, {5000, 50}, {3000, 0}, {200, 10}});
  // A byte's place is the length of all runs listed before its own plus its offset in it. Drive
  // byte 5049 gives 100 + 49 = 149, and 209 gives 100 + 50 + 0 + 9 = 159, although 200 comes first
  // on the drive.
  EXPECT_EQ(positions(GetParam().driveByte), GetParam().viewByte) << GetParam().driveByte;
}

// Takes the first and last byte of each filled run and the one just past it, which must give none
// because a run's end is exclusive. Byte 3000 starts the empty run and so belongs to nothing.
INSTANTIATE_TEST_SUITE_P(Bytes, ViewPositionsTable,
                         ::testing::Values(ViewCase{1000, 0}, ViewCase{1099, 99}, ViewCase{1100, std::nullopt},
                                           ViewCase{999, std::nullopt}, ViewCase{5000, 100}, ViewCase{5049, 149},
                                           ViewCase{5050, std::nullopt}, ViewCase{200, 150}, ViewCase{209, 159},
                                           ViewCase{210, std::nullopt}, ViewCase{0, std::nullopt},
                                           ViewCase{3000, std::nullopt}, ViewCase{1ull << 50, std::nullopt}));

// Byte 0 is asked for because a lookup that started from a default position of 0 would wrongly
// find it.
TEST(ViewPositions, NoRunsHoldNoByte) { EXPECT_EQ(ViewPositions({})(0), std::nullopt); }

TEST(NativeOutputFolders, FoldersAreMadeOneInsideTheOtherAndNeverThroughALinkOrUpwards) {
  testing_support::ScratchFolder scratch;
  const auto files = CreateNativeOutputFiles();
  // Nothing has made out/ yet, so OpenFolder creates it. The paths given to the later calls are
  // relative to it.
  ASSERT_FALSE(files->OpenFolder(scratch / "out"));
  EXPECT_FALSE(files->CreateFolders("DCIM/TRIP/"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "out/DCIM/TRIP"));
  EXPECT_FALSE(files->CreateFolders("DCIM/TRIP/")) << "folders already there are used";

  std::filesystem::create_directory(scratch.path() / "elsewhere");
  std::filesystem::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "out/link");
  // A link met on the way and a ".." in the path give different errors, and in both cases nothing
  // may appear outside out/.
  EXPECT_EQ(files->CreateFolders("link/inside/"), std::errc::not_a_directory);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "elsewhere/inside"));
  EXPECT_EQ(files->CreateFolders("../up/"), std::errc::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "up"));
}

TEST(NativeOutputFolders, TimesAreSetOnTheFileNamed) {
  testing_support::ScratchFolder scratch;
  const auto files = CreateNativeOutputFiles();
  ASSERT_FALSE(files->OpenFolder(scratch / "out"));
  ASSERT_FALSE(files->CreateFolders("a/"));
  std::error_code error;
  const OutputFiles::Handle file = files->Create("a/b.txt", OutputFiles::Creation::New, error);
  ASSERT_NE(file, OutputFiles::NoFile) << error.message();
  files->Close(file);
  // The modification time comes first, then the access time. The two values differ, so swapping
  // them would fail the checks below.
  ASSERT_TRUE(files->SetTimes("a/b.txt", 1622903420, 1622851200));
  struct stat info{};
  ASSERT_EQ(::stat((scratch.path() / "out/a/b.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1622903420);
  EXPECT_EQ(info.st_atim.tv_sec, 1622851200);
}

TEST(NativeOutputFolders, TimesAreSetOnTheOpenFileAndOutlastItsClosing) {
  testing_support::ScratchFolder scratch;
  const auto files = CreateNativeOutputFiles();
  ASSERT_FALSE(files->OpenFolder(scratch / "out"));
  std::error_code error;
  const OutputFiles::Handle file = files->Create("b.txt", OutputFiles::Creation::New, error);
  ASSERT_NE(file, OutputFiles::NoFile) << error.message();
  const std::uint8_t byte = 'b';
  ASSERT_TRUE(files->Write(file, &byte, 1, error));
  // Set after the write, because writing moves the modification time to the present; closing the
  // file must then leave it alone.
  ASSERT_TRUE(files->SetOpenTimes(file, 1622903420, 1622851200));
  files->Close(file);
  struct stat info{};
  ASSERT_EQ(::stat((scratch.path() / "out/b.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1622903420);
  EXPECT_EQ(info.st_atim.tv_sec, 1622851200);
  // Without an open file the call answers false.
  EXPECT_FALSE(files->SetOpenTimes(OutputFiles::NoFile, 1622903420, 1622851200));
}

}  // namespace
}  // namespace recovery
