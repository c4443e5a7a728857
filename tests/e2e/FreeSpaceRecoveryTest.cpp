// salvix-recover --free-space on real images: FAT32 cards whose deleted files
// lie split around live files, a reformatted card, an image with no file
// system, a card whose boot sectors are damaged, and an ext4 image.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "CardImage.h"
#include "ProgramRun.h"
#include "recovery/ReportReading.h"
#include "support/FileSystemImages.h"
#include "support/ScratchFolder.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test prepares card.img in its own folder, runs salvix-recover on it through Recover, and
// judges the output folder and the printed lines. Many run it twice, with --free-space and with
// --whole-drive, and compare the two results. MakeInterleavedCard also leaves the original files
// beside the card, and RecoveredCopyOf looks for these in the output. The first printed line,
// taken by NoteBeforeStart, tells whether a map of free sectors was used or the program fell back
// to the whole drive. Damage is written straight into the image, so it has to come after the card
// is made and before Recover.
const std::regex kFreeSpaceLine(R"(Free space only: (\d+) of (\d+) sectors are free; file systems read: (.+)\.)");
const char* const kNoFileSystemLine = "Free space only: no file system could be read; the whole drive is scanned.";
const char* const kWholeDriveHint = "If files are missing, scan the whole drive: run again with --whole-drive.";
// Group 1 is the file system's name and group 2 the reason. The reason may hold parentheses of its
// own, since the greedy group runs to the last one that still lets the line match.
const std::regex kDamagedLine(R"(Free space only: the (\S+) file system looks damaged \((.+)\); the whole drive is scanned\.)");

// directory_iterator gives no fixed order, so the paths are sorted: picking the first file, or
// pairing files by index, then gives the same choice on each run. A missing folder counts as
// empty.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Recovered files by name, with their bytes.
std::map<std::string, std::string> Recovered(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::path& file : FilesIn(folder)) files[file.filename().string()] = ReadWholeFile(file);
  return files;
}

// A line of the process's /proc status ("SigCgt:\t...", "State:\tZ ...").
std::string StatusLine(pid_t pid, const std::string& name) {
  // If the process is gone the file does not open, the loop reads nothing and the answer is empty.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon is part of the match, so a longer field name with the same beginning does not
    // count. The value keeps its leading tab, which stoull and find both tolerate.
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

// Whether the process has a handler of its own for `signal`.
bool Catches(pid_t pid, int signal) {
  // The mask is hexadecimal with signal n at bit n - 1. For SIGINT, which is 2, a mask of 4002
  // shifted right by 1 gives 2001, whose lowest bit is set. An empty mask means the process could
  // not be read and counts as not catching.
  const std::string mask = StatusLine(pid, "SigCgt");
  return !mask.empty() && ((std::stoull(mask, nullptr, 16) >> (signal - 1)) & 1) != 0;
}

// Whether the process has ended (and waits for its parent to collect it).
bool Ended(pid_t pid) { return StatusLine(pid, "State").find('Z') != std::string::npos; }

// Checks the condition before the clock, so `done` is called at least once and a result that is
// already there is not missed. The steady clock keeps the limit right when the system time is
// changed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class FreeSpaceRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("salvix-e2e-free-" + std::to_string(::getpid()) + "-" + TestFolderName());
    // A folder left by an earlier process with the same id would mix old results into this run.
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    catalogue_ = root_ / "formats.ini";
    WriteTestCatalogue(catalogue_);
    card_ = root_ / "card.img";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A run that has not ended in 120 s is killed (exit status 124): a hang
  // fails the test. A hook `whileRunning` gets salvix-recover's own id and
  // keeps watch itself.
  ProgramResult Recover(const std::string& out, std::vector<std::string> options = {},
                        std::function<void(pid_t, const std::string&)> whileRunning = {}) {
    std::vector<std::string> arguments;
    // With timeout in front, the process started would be timeout itself, and a hook would inspect
    // and signal the wrong one.
    if (!whileRunning) arguments = {"/usr/bin/timeout", "120"};
    arguments.insert(arguments.end(), {std::string(SALVIX_BIN_DIR) + "/salvix-recover", "--formats",
                                       catalogue_.string(), "--all-types", "--out", (root_ / out).string()});
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(card_.string());
    ProgramOptions run;
    // Both folders start empty, so a saved setting takes effect only if the test wrote it.
    run.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    run.environment["HOME"] = (root_ / "home").string();
    // Moved only now, since the choice of the timeout wrapper above still had to test it.
    run.whileRunning = std::move(whileRunning);
    // The run's own files go to "run-" plus the name, apart from the recovered files, so they are
    // not counted among those.
    return RunProgram(arguments, root_ / ("run-" + out), run);
  }

  // Answers the script's "deleted=N split=S live=L" counts.
  std::map<std::string, int> MakeInterleavedCard(int sizeMiB = 40) {
    const std::string script = std::string(SALVIX_SOURCE_DIR) + "/scripts/make-interleaved-card.py";
    const fs::path report = root_ / "card.txt";
    // The script puts the originals under files/ and prints its counts, which go to card.txt.
    // EXPECT is used because ASSERT cannot return from a function with a result; if the script
    // fails, counts may be missing and a later at() throws.
    EXPECT_EQ(Shell(Python() + " " + Quoted(script) + " " + Quoted(card_.string()) + " " + std::to_string(sizeMiB) +
                    " " + Quoted((root_ / "files").string()) + " > " + Quoted(report.string())),
              0);
    std::map<std::string, int> counts;
    const std::string text = ReadWholeFile(report);
    const std::regex count(R"((\w+)=(\d+))");
    // Picks out each name=number pair: "deleted=12 split=7 live=9" gives three entries, with
    // counts["split"] equal to 7.
    for (std::sregex_iterator it(text.begin(), text.end(), count), end; it != end; ++it) {
      counts[(*it)[1]] = std::stoi((*it)[2]);
    }
    return counts;
  }

  std::vector<fs::path> Deleted() const { return FilesIn(root_ / "files" / "deleted"); }
  std::vector<fs::path> Live() const { return FilesIn(root_ / "files" / "live"); }
  fs::path Out(const std::string& name) const { return root_ / name; }

  // The log line before "Recovery started. ...", which must come second.
  static std::string NoteBeforeStart(const ProgramResult& result) {
    const auto lines = result.OutLines();
    EXPECT_GE(lines.size(), 2u);
    // The EXPECT above does not stop the function, so this keeps lines[1] from reading past the
    // end.
    if (lines.size() < 2) return {};
    EXPECT_THAT(lines[1], HasSubstr("Recovery started. Current disk ")) << "the note must come first";
    return lines[0];
  }

  void DamageSectors(std::initializer_list<int> sectors) {
    // Opening for both reading and writing keeps the rest of the image; writing alone would cut
    // the file to nothing.
    std::fstream image(card_, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(512, '\0');
    for (int sector : sectors) {
      // Widened before multiplying, so the offset is not limited to the range of int. Sector 6
      // starts at byte 3072.
      image.seekp(std::streamoff{sector} * 512);
      image.write(zeros.data(), 512);
    }
  }

  fs::path root_;
  fs::path catalogue_;
  fs::path card_;
};

TEST_F(FreeSpaceRecoveryTest, SplitDeletedFilesComeBackWholeOnlyFromTheFreeSpace) {
  const auto counts = MakeInterleavedCard();
  // Without split files both runs would give the same result and the comparison would prove
  // nothing.
  ASSERT_GE(counts.at("split"), 6) << "the card should hold deleted files split around live ones";
  const auto view = Recover("free", {"--free-space"});
  const auto whole = Recover("whole", {"--whole-drive"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;

  // If 12 files were deleted and 7 of them lie in pieces, the free space must give back 12 and the
  // whole drive 5.
  int wholeFromView = 0, wholeFromDrive = 0;
  for (const fs::path& original : Deleted()) {
    EXPECT_TRUE(RecoveredCopyOf(original, Out("free"))) << original.filename() << " not whole from the free space";
    wholeFromView += RecoveredCopyOf(original, Out("free")).has_value();
    wholeFromDrive += RecoveredCopyOf(original, Out("whole")).has_value();
  }
  EXPECT_EQ(wholeFromView, counts.at("deleted"));
  // A split file is cut at the live file that follows its first piece.
  EXPECT_EQ(wholeFromDrive, counts.at("deleted") - counts.at("split"));

  std::smatch match;
  const std::string note = NoteBeforeStart(view);
  ASSERT_TRUE(std::regex_match(note, match, kFreeSpaceLine)) << note;
  EXPECT_EQ(match[3].str(), "FAT32");
  // The live files hold sectors, so fewer are free than the card has.
  EXPECT_LT(std::stoull(match[1].str()), std::stoull(match[2].str()));
  // 40 MiB is 40 * 1024 KiB with two 512-byte sectors each, 81920 in all.
  EXPECT_EQ(std::stoull(match[2].str()), 40ull * 1024 * 2);
  EXPECT_THAT(whole.out, Not(HasSubstr("Free space only")));
  const auto lines = view.OutLines();
  // Stops the test here when the output is too short, as size() - 2 would wrap round.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Recovery finished.");
  EXPECT_EQ(lines.back(), kWholeDriveHint) << "a free-space run ends saying how to scan the whole drive";
  EXPECT_THAT(whole.out, Not(HasSubstr(kWholeDriveHint)));
}

TEST_F(FreeSpaceRecoveryTest, TheReportGivesASplitFileARunForEachOfItsPieces) {
  const auto counts = MakeInterleavedCard();
  const auto view = Recover("free", {"--free-space", "--report"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  const reporttest::XmlReport report = reporttest::ReadXmlReport(Out("free") / "report.xml");
  EXPECT_THAT(reporttest::ReportProblems(report, Out("free"), card_), ::testing::IsEmpty());
  EXPECT_THAT(reporttest::CsvDisagreements(report, reporttest::ParseCsv(ReadWholeFile(Out("free") / "report.csv"))),
              ::testing::IsEmpty());
  EXPECT_FALSE(report.freeSpaceRuns.empty());
  int split = 0;
  // A file with more than one run was put together from separate places on the card; the
  // comparison adds 1 for each such file.
  for (const reporttest::XmlFile& file : report.files) split += file.runs.size() > 1;
  // A lower bound, because the loop looks at every reported file and not just at those the script
  // split.
  EXPECT_GE(split, counts.at("split"));
}

TEST_F(FreeSpaceRecoveryTest, LiveFilesAreNotRecoveredFromTheFreeSpace) {
  MakeInterleavedCard();
  const auto view = Recover("free", {"--free-space"});
  const auto whole = Recover("whole", {"--whole-drive"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  int liveFromDrive = 0;
  for (const fs::path& live : Live()) {
    EXPECT_FALSE(RecoveredCopyOf(live, Out("free"))) << live.filename() << " is live and came back";
    liveFromDrive += RecoveredCopyOf(live, Out("whole")).has_value();
  }
  // Shows that the live files can be found on this card, so their absence from the free-space run
  // is due to the map.
  EXPECT_EQ(liveFromDrive, static_cast<int>(Live().size())) << "the whole drive gives the live files back too";
  EXPECT_LT(Recovered(Out("free")).size(), Recovered(Out("whole")).size());
}

TEST_F(FreeSpaceRecoveryTest, AReformattedCardGivesTheSameFilesEitherWay) {
  MakeInterleavedCard();
  // The new file system has none of the old files, so the sectors of the once live ones are free
  // as well. The map no longer hides them, and both runs meet the same data.
  FormatAgain(card_);
  const auto view = Recover("free", {"--free-space"});
  const auto whole = Recover("whole", {"--whole-drive"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_THAT(NoteBeforeStart(view), HasSubstr("file systems read: FAT32."));
  const auto fromView = Recovered(Out("free"));
  // Guards the comparison below, which two empty results would pass.
  EXPECT_FALSE(fromView.empty());
  EXPECT_TRUE(fromView == Recovered(Out("whole"))) << "the same names with the same bytes";
}

TEST_F(FreeSpaceRecoveryTest, WithoutAReadableFileSystemTheWholeDriveIsScannedAndSaysSo) {
  struct Row {
    const char* name;
    // A function, not a finished image, because the loop makes a new card for each row before it
    // damages it.
    std::function<void()> damage;
  };
  const std::vector<Row> rows = {
      {"no file system at all",
       [this] {
         // The files laid end to end on a blank image.
         std::ofstream image(card_, std::ios::binary);
         for (const fs::path& file : Deleted()) {
           std::string bytes = ReadWholeFile(file);
           // Rounds up to whole sectors, so the next file starts on a sector boundary: 1300 bytes
           // become 1536, while exactly 512 stay 512.
           bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
           image << bytes;
         }
       }},
      // FAT32 keeps a copy of its boot sector in sector 6: both are gone.
      {"damaged boot sectors", [this] { DamageSectors({0, 6}); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row before has ruined the card, so it is made again. The output folders are removed as
    // well, or files from that row could pass for results of this one.
    MakeInterleavedCard();
    row.damage();
    fs::remove_all(Out("free"));
    fs::remove_all(Out("whole"));
    const auto view = Recover("free", {"--free-space"});
    const auto whole = Recover("whole", {"--whole-drive"});
    ASSERT_EQ(view.exitStatus, 0) << view.err;
    EXPECT_EQ(NoteBeforeStart(view), kNoFileSystemLine);
    const auto fromView = Recovered(Out("free"));
    EXPECT_FALSE(fromView.empty());
    EXPECT_TRUE(fromView == Recovered(Out("whole")));
  }
}

TEST_F(FreeSpaceRecoveryTest, TheSavedSettingIsTheDefaultAndAnOptionOverridesIt) {
  MakeInterleavedCard();
  // Stands for a choice saved by the user: the first run below names neither mode and has to
  // follow it.
  testing_support::WriteTextFile(root_ / "config" / "Vandorel" / "File Salvix Pro" / "user.reg",
                                 "[Software\\Vandorel\\File Salvix Pro\\Recovery]\n\"RecoveryFreeSpaceOnly\"=dword:00000001\n");
  const auto byDefault = Recover("default");
  ASSERT_EQ(byDefault.exitStatus, 0) << byDefault.err;
  EXPECT_THAT(NoteBeforeStart(byDefault), HasSubstr("Free space only: "));
  const auto overridden = Recover("overridden", {"--whole-drive"});
  ASSERT_EQ(overridden.exitStatus, 0) << overridden.err;
  // The start line comes first, with no free-space note before it, so the option won over the
  // saved setting.
  EXPECT_THAT(overridden.OutLines().front(), HasSubstr("Recovery started. "));
}

TEST_F(FreeSpaceRecoveryTest, AnExt4ImageGivesItsDeletedFilesAndNotItsLiveOnes) {
  const std::string mkfs = testing_support::FindTool("mkfs.ext4");
  const std::string debugfs = testing_support::FindTool("debugfs");
  if (mkfs.empty() || debugfs.empty()) GTEST_SKIP() << "mkfs.ext4 or debugfs is missing (e2fsprogs)";
  MakeInterleavedCard();  // only for its files
  const fs::path content = root_ / "content";
  fs::create_directories(content);
  std::vector<fs::path> deleted, live;
  const auto deletedFiles = Deleted();
  const auto liveFiles = Live();
  // Takes up to four pairs of a deleted and a live file, fewer if either list is shorter. Both
  // lists grow together, so the image holds as many files to lose as to keep.
  for (std::size_t i = 0; i < 4 && i < deletedFiles.size() && i < liveFiles.size(); ++i) {
    fs::copy_file(deletedFiles[i], content / deletedFiles[i].filename());
    fs::copy_file(liveFiles[i], content / liveFiles[i].filename());
    deleted.push_back(deletedFiles[i]);
    live.push_back(liveFiles[i]);
  }
  // The old card is a 40 MiB FAT32 image; with it gone, mkfs.ext4 makes a new file of the 16 MiB
  // asked for.
  fs::remove(card_);
  // -d fills the file system from a folder while making it, so nothing has to be mounted and no
  // root rights are needed. -F keeps mkfs from stopping to ask because the target is a plain file.
  ASSERT_EQ(Shell(Quoted(mkfs) + " -q -F -b 1024 -d " + Quoted(content.string()) + " " + Quoted(card_.string()) +
                  " 16M >/dev/null 2>&1"),
            0);
  for (const fs::path& file : deleted) {
    // debugfs works on the image directly: -w allows changes and -R runs one command. Its rm frees
    // the file's blocks in the bitmaps but leaves their content in place, which is what the
    // recovery needs.
    ASSERT_EQ(Shell(Quoted(debugfs) + " -w -R " + Quoted("rm /" + file.filename().string()) + " " +
                    Quoted(card_.string()) + " >/dev/null 2>&1"),
              0);
  }
  const auto view = Recover("free", {"--free-space"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  EXPECT_THAT(NoteBeforeStart(view), HasSubstr("file systems read: ext4."));
  for (const fs::path& file : deleted) EXPECT_TRUE(RecoveredCopyOf(file, Out("free"))) << file.filename();
  // The live files sit on the same image with their blocks still in use, so one that came back
  // would mean the map was ignored.
  for (const fs::path& file : live) EXPECT_FALSE(RecoveredCopyOf(file, Out("free"))) << file.filename();
}

// Damaged file systems whose maps would hide the deleted files: each is set
// aside with a line saying why, and the whole drive gives the files back.
TEST_F(FreeSpaceRecoveryTest, AFat32WithAGrownReservedAreaIsSetAsideAndItsFilesComeBack) {
  MakeInterleavedCard();
  // 2080 reserved sectors in place of 32: the FATs would be read from file data.
  testing_support::Overwrite(card_.string(), 14, {0x20, 0x08});
  const auto view = Recover("free", {"--free-space"});
  const auto whole = Recover("whole", {"--whole-drive"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  std::smatch match;
  const std::string note = NoteBeforeStart(view);
  ASSERT_TRUE(std::regex_match(note, match, kDamagedLine)) << note;
  EXPECT_EQ(match[1].str(), "FAT32");
  // The field is stored low byte first, so 0x20, 0x08 reads as 0x0820, which is 2080. The reason
  // has to name the value found on the card.
  EXPECT_THAT(match[2].str(), HasSubstr("after 2080 reserved sectors"));
  EXPECT_FALSE(Recovered(Out("free")).empty());
  // A file system that was set aside must have no influence left, so the result has to equal that
  // of a run that was told to scan everything.
  EXPECT_TRUE(Recovered(Out("free")) == Recovered(Out("whole"))) << "the same names with the same bytes";
}

TEST_F(FreeSpaceRecoveryTest, AnExt4WhoseBlockBitmapsClaimEverythingIsSetAsideAndItsFilesComeBack) {
  if (testing_support::FindTool("debugfs").empty()) GTEST_SKIP() << "debugfs is missing (e2fsprogs)";
  MakeInterleavedCard();  // only for its files
  const fs::path content = root_ / "content";
  fs::create_directories(content);
  const auto deleted = Deleted();
  // The loops below use deleted[0] to deleted[2] without checking, so the test has to stop here if
  // there are fewer.
  ASSERT_GE(deleted.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) fs::copy_file(deleted[i], content / deleted[i].filename());
  fs::remove(card_);
  ASSERT_EQ(Shell(Quoted(testing_support::FindTool("mkfs.ext4")) + " -q -F -b 1024 -d " + Quoted(content.string()) +
                  " " + Quoted(card_.string()) + " 16M >/dev/null 2>&1"),
            0);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(Shell(Quoted(testing_support::FindTool("debugfs")) + " -w -R " +
                    Quoted("rm /" + deleted[i].filename().string()) + " " + Quoted(card_.string()) + " >/dev/null 2>&1"),
              0);
  }
  // The list of bitmaps is worked out once, from the image as it was before the first overwrite.
  for (const std::uint64_t block : testing_support::ExtBlockBitmaps(testing_support::ReadImageBytes(card_.string()))) {
    // Block numbers are turned into bytes with 1024, the size given to mkfs by -b, and a bitmap
    // fills one block. 0xFF sets every bit, so the map calls even the blocks of the removed files
    // used.
    testing_support::Overwrite(card_.string(), block * 1024, std::vector<std::uint8_t>(1024, 0xFF));
  }
  const auto view = Recover("free", {"--free-space"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  std::smatch match;
  const std::string note = NoteBeforeStart(view);
  ASSERT_TRUE(std::regex_match(note, match, kDamagedLine)) << note;
  EXPECT_EQ(match[1].str(), "ext4");
  EXPECT_THAT(match[2].str(), HasSubstr("its allocation map leaves 0 sectors free where it counts"));
  // By the map these files lie in used space, so they can come back only because it was not
  // followed.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(RecoveredCopyOf(deleted[i], Out("free"))) << deleted[i].filename();
}

TEST_F(FreeSpaceRecoveryTest, AnExfatClaimingMoreThanTheDriveEndsAndScansTheWholeDrive) {
  if (testing_support::FindTool("mkfs.exfat").empty()) GTEST_SKIP() << "mkfs.exfat is missing (exfatprogs)";
  MakeInterleavedCard(40);  // only for its files; the card image is made again below
  // Replaces the card with a 64 MiB exFAT image. The originals are still under files/, where
  // Deleted() finds them.
  ASSERT_TRUE(testing_support::MakeFileSystemImage(testing_support::FileSystemKind::Exfat, card_.string(), 64));
  const fs::path original = Deleted().front();
  const std::string bytes = ReadWholeFile(original);
  // The file's bytes are put at 32 MiB with no directory entry, so they can be found by content
  // alone.
  testing_support::Overwrite(card_.string(), 32u << 20, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // The length is a 64-bit number at byte 72 of the boot sector. Eight bytes of 0xFF make it 2^64
  // - 1, the largest possible, so careless arithmetic on it would wrap round.
  testing_support::Overwrite(card_.string(), 72, std::vector<std::uint8_t>(8, 0xFF));  // the volume's length
  const auto view = Recover("free", {"--free-space"});
  ASSERT_EQ(view.exitStatus, 0) << view.err;
  // The drive's 131072 blocks are the 64 MiB of the image divided by 512.
  EXPECT_EQ(NoteBeforeStart(view),
            "Free space only: the exFAT file system looks damaged (it claims 18446744073709551615 blocks of 512 "
            "bytes, more than the 131072 the drive holds); the whole drive is scanned.");
  // The hint would tell the user to do what this run has already done.
  EXPECT_EQ(view.OutLines().back(), "Recovery finished.") << "the whole drive read: no free-space hint";
  EXPECT_TRUE(RecoveredCopyOf(original, Out("free")));
}

TEST_F(FreeSpaceRecoveryTest, AFileSystemThatClaimsEverySectorEndsFinishedWithNoFiles) {
  const fs::path filler = root_ / "filler.bin";
  // 1457664 bytes are 2847 sectors, which is all a 1440 KiB FAT12 floppy has for files: 2880
  // sectors less 33 for the boot sector, the two FATs and the root directory. The single file
  // therefore leaves no cluster free.
  testing_support::WriteTextFile(filler, std::string(1457664, 'F'));
  // -C makes the image file as well, with its size given in KiB: 1440 KiB are the 2880 sectors
  // expected below.
  ASSERT_EQ(Shell(testing_support::FindTool("mkfs.vfat") + " -C " + Quoted(card_.string()) + " 1440 >/dev/null"), 0);
  ASSERT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quoted(card_.string()) + " " + Quoted(filler.string()) + " ::/"), 0);
  const auto view = Recover("free", {"--free-space"});
  EXPECT_EQ(view.exitStatus, 0) << view.err;
  // The complete output is compared, which also shows that no "Recovery started." line appears
  // when there is nothing to scan. Having no free sector is a normal result here, with exit status
  // 0 and the hint at the end.
  EXPECT_THAT(view.OutLines(),
              ::testing::ElementsAre("Free space only: 0 of 2880 sectors are free; file systems read: FAT12.",
                                     "Free space only: the file system claims every sector, so there is nothing to scan.",
                                     "Recovery finished.", kWholeDriveHint));
  EXPECT_TRUE(FilesIn(Out("free")).empty());
}

TEST_F(FreeSpaceRecoveryTest, CtrlCStopsTheBuildOfTheMap) {
  if (testing_support::FindTool("mkfs.exfat").empty()) GTEST_SKIP() << "mkfs.exfat is missing (exfatprogs)";
  // 1 TiB, sparse: walking its 2^31 sectors takes far longer than this test waits.
  { std::ofstream create(card_, std::ios::binary); }
  std::error_code error;
  // Extending a file this way writes no data, so it takes almost no space. Some file systems
  // cannot hold a file of this size; the error code turns that into a skip.
  fs::resize_file(card_, 1ull << 40, error);
  if (error) GTEST_SKIP() << "the temporary folder cannot hold a sparse 1 TiB file: " << error.message();
  ASSERT_EQ(Shell(Quoted(testing_support::FindTool("mkfs.exfat")) + " " + Quoted(card_.string()) + " >/dev/null 2>&1"),
            0);
  bool caught = false, ended = false;
  // The hook waits for the program's own handler before it sends SIGINT. Sent earlier, the signal
  // would end the process by default action, and neither the exit status nor the message below
  // could be seen.
  const auto view = Recover("free", {"--free-space"}, [&](pid_t child, const std::string&) {
    // salvix-recover takes Ctrl+C over just before it builds the map.
    caught = WaitUntil([&] { return Catches(child, SIGINT); }, std::chrono::seconds(60));
    ::kill(child, SIGINT);
    // Ended looks for a zombie, a process that has finished but is not yet collected by its
    // parent.
    ended = WaitUntil([&] { return Ended(child); }, std::chrono::seconds(60));
    // Ends a program that ignored Ctrl+C, so that a failing test does not hang; no timeout wrapper
    // is in front of this run.
    if (!ended) ::kill(child, SIGKILL);
  });
  EXPECT_TRUE(caught);
  EXPECT_TRUE(ended) << "Ctrl+C did not stop the build of the map";
  EXPECT_EQ(view.exitStatus, 3) << view.err;
  // Neither a free-space note nor a start line was printed, so the run stopped while the map was
  // still being built.
  EXPECT_EQ(view.OutLines(), std::vector<std::string>{"Recovery cancelled."});
}

}  // namespace
}  // namespace e2e
