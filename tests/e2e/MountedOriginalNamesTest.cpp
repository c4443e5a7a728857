// salvix-recover --original-names on exFAT and NTFS cards written through
// their FUSE drivers (see MountedCard.h): files in folders (names beyond
// ASCII), one of them split around a live file, some deleted, one with its
// folders. Every deleted file comes back under its
// name, in its folder, with its time, whatever zone the card was written in;
// the split one joined from the clusters the file system still maps for it,
// a text file (no format of the catalogue) whole from its clusters; nothing
// twice; live files only when the whole drive is read, numbered as ever.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "CardImage.h"
#include "MountedCard.h"
#include "NamedRecovery.h"
#include "ProgramRun.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Written in two pieces with kFiller between them.
const CardFile kSplit = {"beach.png", "DCIM/TRIP/Beach Day.png", 1622903421};
constexpr std::size_t kFirstPiece = 16384;  // four clusters of 4 KiB
const CardFile kNotes = {"notes.txt", "Docs/Trip Notes.txt", 1641081601};
// Odd seconds and a summer's day: exFAT keeps the odd second in its
// hundredths, and its entry says how far from UTC the writer was.
const std::vector<CardFile> kDeleted = {
    kSplit,
    {"minutes.pdf", "Docs/Meeting Minutes.pdf", 1630000001},
    {"holiday.zip", "Old Trips/Été – 日本/Holiday Pack.zip", 1640995200},  // its folders deleted too
    kNotes,
};
const CardFile kFiller = {"report.pdf", "Docs/Live Report.pdf", 1650000000};
const std::vector<CardFile> kLive = {kFiller, {"garden.png", "DCIM/TRIP/Garden.png", 1650000002}};

// A zone east of UTC by a fraction of an hour, as a POSIX TZ value.
constexpr const char* kWritersZone = "IST-5:30";

class MountedOriginalNamesTest : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNoMountedCard(GetParam()); !why.empty()) GTEST_SKIP() << why;
    root_ = fs::temp_directory_path() / ("salvix-e2e-mounted-" + std::to_string(::getpid()) + "-" + TestFolderName());
    fs::remove_all(root_);
    catalogue_ = root_ / "formats.ini";
    card_ = root_ / "card.img";
    fs::create_directories(root_);
    WriteTestCatalogue(catalogue_);
    MakeSampleFiles(root_ / "samples");
    std::string text;
    for (int line = 0; text.size() < 9000; ++line) text += "Day " + std::to_string(line) + " of the trip.\n";
    std::ofstream(root_ / "samples" / kNotes.sample, std::ios::binary) << text;
    WriteCard();
  }
  void TearDown() override {
    mounted_.reset();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  void WriteCard() {
    mounted_ = std::make_unique<MountedCard>(GetParam(), card_, root_ / "mnt", kWritersZone);
    ASSERT_NO_FATAL_FAILURE(mounted_->Mount(16));
    const fs::path& card = mounted_->Root();
    for (const std::vector<CardFile>* files : {&kDeleted, &kLive}) {
      for (const CardFile& file : *files) fs::create_directories((card / file.path).parent_path());
    }
    // The split file's first piece, the live file after it, then the rest.
    const std::string split = Sample(kSplit);
    std::ofstream(card / kSplit.path, std::ios::binary) << split.substr(0, kFirstPiece);
    fs::copy_file(root_ / "samples" / kFiller.sample, card / kFiller.path);
    std::ofstream(card / kSplit.path, std::ios::binary | std::ios::app) << split.substr(kFirstPiece);
    std::vector<CardFile> all(kDeleted.begin() + 1, kDeleted.end());
    all.push_back(kLive[1]);
    for (const CardFile& file : all) fs::copy_file(root_ / "samples" / file.sample, card / file.path);
    all = kDeleted;
    all.insert(all.end(), kLive.begin(), kLive.end());
    for (const CardFile& file : all) {
      const timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (card / file.path).c_str(), times, 0), 0) << file.path;
    }
    for (const CardFile& file : kDeleted) ASSERT_TRUE(fs::remove(card / file.path)) << file.path;
    fs::remove_all(card / "Old Trips");
    mounted_->Unmount();
  }

  std::string Sample(const CardFile& file) const { return ReadWholeFile(root_ / "samples" / file.sample); }

  ProgramResult Recover(const std::string& out, const std::vector<std::string>& options, bool shipped = false) {
    return RecoverCard(root_, card_, shipped ? fs::path() : catalogue_, out, options);
  }

  // How many recovered files under `out` begin as the sample does.
  int CopiesOf(const CardFile& file, const fs::path& out) const {
    const std::string start = Sample(file).substr(0, 4096);
    int copies = 0;
    for (const std::string& found : FilesUnder(out)) copies += ReadFileStart(out / found, start.size()) == start;
    return copies;
  }

  std::string SystemName() const { return testing_support::KindName(GetParam()); }

  fs::path root_;
  fs::path catalogue_;
  fs::path card_;
  std::unique_ptr<MountedCard> mounted_;
};

TEST_P(MountedOriginalNamesTest, TheSplitFileLiesInTwoPiecesAroundTheLiveFile) {
  const std::string image = ReadWholeFile(card_);
  const std::string split = Sample(kSplit);
  const std::size_t first = image.find(split.substr(0, kFirstPiece));
  const std::size_t filler = image.find(Sample(kFiller));
  const std::size_t rest = image.find(split.substr(kFirstPiece));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(filler, std::string::npos);
  ASSERT_NE(rest, std::string::npos);
  EXPECT_GT(filler, first);
  EXPECT_GT(rest, filler) << "the rest follows the live file";
  EXPECT_EQ(image.find(split), std::string::npos) << "nowhere in one piece";
}

struct Mode {
  const char* option;
  bool shipped;  // the shipped catalogue, whose end rules --trim follows
  bool exact;    // every file cut where it ended
};

TEST_P(MountedOriginalNamesTest, DeletedFilesComeBackUnderTheirNamesInTheirFoldersWithTheirTimes) {
  for (const Mode mode : {Mode{"--whole-drive", false, false}, Mode{"--free-space", false, false},
                          Mode{"--trim", true, true}}) {
    SCOPED_TRACE(mode.option);
    const std::string out = std::string("named") + mode.option;
    const ProgramResult result = Recover(out, {"--original-names", mode.option}, mode.shipped);
    ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
    EXPECT_THAT(result.out, HasSubstr("Original names: " + std::to_string(kDeleted.size()) +
                                      " deleted files listed; file systems read: " + SystemName() + "."));
    for (const CardFile& file : kDeleted) {
      // The file system maps the split file and the text whole: they come back exact.
      const bool whole = mode.exact || &file == &kDeleted.front() || &file == &kDeleted.back();
      ExpectNamed(result.out, root_ / out, file, Sample(file), whole);
      EXPECT_EQ(CopiesOf(file, root_ / out), 1) << file.path << " once only";
    }
    const bool wholeDrive = std::string(mode.option) != "--free-space";
    for (const CardFile& file : kLive) {
      EXPECT_FALSE(fs::exists(root_ / out / file.path)) << file.path;
      EXPECT_EQ(CopiesOf(file, root_ / out), wholeDrive ? 1 : 0) << file.path;
    }
    if (wholeDrive) {
      EXPECT_TRUE(RecoveredCopyOf(root_ / "samples" / kLive[1].sample, root_ / out)) << "numbered";
    }
  }
}

TEST_P(MountedOriginalNamesTest, WithoutTheOptionEveryFileIsNumberedInTheTargetFolder) {
  const ProgramResult off = Recover("off", {"--no-original-names"});
  ASSERT_NO_FATAL_FAILURE(ExpectEveryFileNumbered(off, root_ / "off"));
  // The carve finds each start; what follows a split file's first piece is the live file.
  for (const CardFile& file : kDeleted) {
    if (&file != &kDeleted.back()) {
      EXPECT_EQ(CopiesOf(file, root_ / "off"), 1) << file.path;
    }
  }
}

// exFAT keeps no chain for a file in one piece; The Sleuth Kit lays a deleted
// one over the clusters from its first on that no live file holds. When a
// live file took its second cluster (and another file, deleted since, its
// first), those are not its pieces: nothing is put together from them.
TEST(MountedExfatCard, AFileInOnePieceWhoseClustersOthersTookIsNotPutTogetherFromTheRest) {
  if (const std::string why = WhyNoMountedCard(FileSystemKind::Exfat); !why.empty()) GTEST_SKIP() << why;
  const fs::path root = fs::temp_directory_path() / ("salvix-e2e-taken-" + std::to_string(::getpid()));
  fs::remove_all(root);
  MakeSampleFiles(root / "samples");
  WriteTestCatalogue(root / "formats.ini");
  const std::string beach = ReadWholeFile(root / "samples" / kSplit.sample);
  {
    MountedCard card(FileSystemKind::Exfat, root / "card.img", root / "mnt", "UTC0");
    ASSERT_NO_FATAL_FAILURE(card.Mount(16));
    // In a folder: files in the root do not take its entry's slots.
    fs::create_directories(card.Root() / "DCIM/TRIP");
    fs::copy_file(root / "samples" / kSplit.sample, card.Root() / kSplit.path);
    fs::remove(card.Root() / kSplit.path);
    std::ofstream(card.Root() / "First.bin", std::ios::binary) << std::string(4096, 'F');
    std::ofstream(card.Root() / "Second.bin", std::ios::binary) << std::string(4096, 'S');
    fs::remove(card.Root() / "First.bin");
    card.Unmount();
  }
  const std::string image = ReadWholeFile(root / "card.img");
  const std::size_t rest = image.find(beach.substr(8192, 4096));
  ASSERT_NE(rest, std::string::npos) << "its third cluster on are still there";
  ASSERT_EQ(image.substr(rest - 8192, 8192), std::string(4096, 'F') + std::string(4096, 'S'));

  const ProgramResult result = RecoverCard(root, root / "card.img", root / "formats.ini", "out", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_FALSE(fs::exists(root / "out" / kSplit.path)) << result.out;
  for (const std::string& file : FilesUnder(root / "out")) {
    EXPECT_EQ(ReadWholeFile(root / "out" / file).find(std::string(4096, 'F') + beach.substr(8192, 4096)),
              std::string::npos)
        << file;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// "I deleted all my photos": every file of a folder spanning several
// clusters deleted. exfat-fuse then shrinks the emptied folder to its first
// cluster and frees the rest, so only the entries in that cluster are still
// in a folder; the others are found by The Sleuth Kit's search of the free
// clusters, under "$OrphanFiles". A file whose entries cross from one of the
// folder's clusters into the next loses its name (one per boundary).
TEST(MountedExfatCard, TheFilesOfAFolderEmptiedByDeletingThemAllComeBackUnderTheirNames) {
  if (const std::string why = WhyNoMountedCard(FileSystemKind::Exfat); !why.empty()) GTEST_SKIP() << why;
  constexpr int kFiles = 200;
  const fs::path root = fs::temp_directory_path() / ("salvix-e2e-emptied-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  WriteTestCatalogue(root / "formats.ini");
  const auto text = [](int note) {  // of no catalogue format: it comes back only through its entry
    std::string text;
    while (text.size() < 600) text += "Note " + std::to_string(note) + " of the trip.\n";
    return text;
  };
  std::uintmax_t folderClusters = 0;
  {
    MountedCard card(FileSystemKind::Exfat, root / "card.img", root / "mnt", "UTC0");
    ASSERT_NO_FATAL_FAILURE(card.Mount(16));
    const fs::path folder = card.Root() / "Notes";
    fs::create_directories(folder);
    for (int note = 1; note <= kFiles; ++note) {
      std::ofstream(folder / ("Note " + std::to_string(note) + ".txt"), std::ios::binary) << text(note);
    }
    struct stat full{};
    ASSERT_EQ(::stat(folder.c_str(), &full), 0);
    for (int note = 1; note <= kFiles; ++note) fs::remove(folder / ("Note " + std::to_string(note) + ".txt"));
    struct stat emptied{};
    ASSERT_EQ(::stat(folder.c_str(), &emptied), 0);
    ASSERT_GT(emptied.st_size, 0);
    folderClusters = static_cast<std::uintmax_t>(full.st_size / emptied.st_size);
    ASSERT_GE(folderClusters, 4u) << "the folder shrinks to one cluster of its " << full.st_size << " bytes";
    card.Unmount();
  }
  const ProgramResult result = RecoverCard(root, root / "card.img", root / "formats.ini", "out", {"--original-names"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  const std::regex noteName(R"((Notes|\$OrphanFiles)/Note (\d+)\.txt)");
  std::set<int> named;
  for (const std::string& file : FilesUnder(root / "out")) {
    std::smatch match;
    if (!std::regex_match(file, match, noteName)) continue;
    const int note = std::stoi(match[2]);
    EXPECT_EQ(ReadWholeFile(root / "out" / file), text(note)) << file;
    EXPECT_TRUE(named.insert(note).second) << "note " << note << " twice";
  }
  EXPECT_GE(named.size(), kFiles - (folderClusters - 1)) << result.out;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// An SD card's file system lies in its one partition, 4 MiB in: the entries,
// their times and their data are found there.
class MountedPartitionedCard : public ::testing::TestWithParam<FileSystemKind> {};

TEST_P(MountedPartitionedCard, ADeletedFileInThePartitionComesBackUnderItsNameWithItsTime) {
  if (const std::string why = WhyNoMountedCard(GetParam()); !why.empty()) GTEST_SKIP() << why;
  const fs::path root =
      fs::temp_directory_path() / ("salvix-e2e-partition-" + std::to_string(::getpid()) + "-" + TestFolderName());
  fs::remove_all(root);
  MakeSampleFiles(root / "samples");
  WriteTestCatalogue(root / "formats.ini");
  {
    MountedCard card(GetParam(), root / "card.img", root / "mnt", kWritersZone);
    ASSERT_NO_FATAL_FAILURE(card.Mount(24, 8192));
    fs::create_directories((card.Root() / kSplit.path).parent_path());
    fs::copy_file(root / "samples" / kSplit.sample, card.Root() / kSplit.path);
    const timespec times[2] = {{kSplit.modified, 0}, {kSplit.modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (card.Root() / kSplit.path).c_str(), times, 0), 0);
    fs::remove(card.Root() / kSplit.path);
    card.Unmount();
  }
  const ProgramResult result =
      RecoverCard(root, root / "card.img", root / "formats.ini", "out", {"--original-names", "--free-space"});
  ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
  EXPECT_THAT(result.out, HasSubstr("Original names: 1 deleted files listed; file systems read: " +
                                    std::string(testing_support::KindName(GetParam())) + "."));
  ExpectNamed(result.out, root / "out", kSplit, ReadWholeFile(root / "samples" / kSplit.sample), false);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MountedPartitionedCard, ::testing::Values(FileSystemKind::Exfat, FileSystemKind::Ntfs),
                         [](const ::testing::TestParamInfo<FileSystemKind>& info) {
                           return std::string(testing_support::KindName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Kinds, MountedOriginalNamesTest,
                         ::testing::Values(FileSystemKind::Exfat, FileSystemKind::Ntfs),
                         [](const ::testing::TestParamInfo<FileSystemKind>& info) {
                           return std::string(testing_support::KindName(info.param));
                         });

}  // namespace
}  // namespace e2e
