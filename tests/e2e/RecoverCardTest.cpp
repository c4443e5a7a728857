// salvix-recover on real FAT32 card images: deleted and reformatted cards,
// an untouched source, a full output file system and Ctrl+C.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <regex>
#include <set>

#include "CardImage.h"
#include "ProgramRun.h"
#include "recovery/ReportReading.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Builds FAT32 card images, deletes the files or formats the card again, runs salvix-recover on
// the image and compares what comes back with the originals. The originals are made once for the
// suite and shared through samples_, while each test has its own root_ for catalogue, card and
// output. The card has to be prepared before Recover(), because SetUp only chooses its path.
// Recover() blocks until the child has ended, so files and captured output can be read right after
// it. The signal tests act during the run through ProgramOptions::whileRunning.
class RecoverCardTest : public ::testing::Test {
 protected:
  // The sample files are the same for every test: made once.
  static void SetUpTestSuite() {
    samplesRoot_ = fs::temp_directory_path() / ("salvix-e2e-samples-" + std::to_string(::getpid()));
    fs::remove_all(samplesRoot_);
    samples_ = MakeSampleFiles(samplesRoot_);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(samplesRoot_, ignored);
  }

  void SetUp() override {
    // TestFolderName() turns the slash of a parameterized name into an underscore, so the SIGINT
    // case gets one folder ending in StatusThree_INT, not a nested one.
    root_ = fs::temp_directory_path() /
            ("salvix-e2e-" + std::to_string(::getpid()) + "-" +
             TestFolderName());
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

  // Options are taken by value, so the two variables go into a copy and a caller's limits or hook
  // stay in force. Calls in one test reuse the scratch folder run; each result is read back before
  // the next call truncates the output files.
  ProgramResult Recover(std::vector<std::string> arguments, ProgramOptions options = {}) {
    arguments.insert(arguments.begin(), std::string(SALVIX_BIN_DIR) + "/salvix-recover");
    options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    options.environment["HOME"] = (root_ / "home").string();
    return RunProgram(arguments, root_ / "run", options);
  }

  // Deleting comes last and leaves the contents in their clusters: FAT marks the directory entry
  // and frees the cluster chain but does not clear the data. Returns the originals to compare
  // with.
  std::vector<fs::path> CardWithDeletedFiles() {
    const auto& files = samples_;
    FormatCard(card_);
    CopyOntoCard(card_, files);
    DeleteFromCard(card_, files);
    return files;
  }

  fs::path Out() const { return root_ / "out"; }
  static fs::path Original(const std::string& name) { return samplesRoot_ / name; }

  static inline fs::path samplesRoot_;
  static inline std::vector<fs::path> samples_;

  fs::path root_;
  fs::path catalogue_;
  fs::path card_;
};

TEST_F(RecoverCardTest, DeletedFilesComeBackAsPrefixesOfRecoveredFiles) {
  const auto files = CardWithDeletedFiles();
  const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", Out(), card_});

  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const fs::path& original : files) {
    EXPECT_TRUE(RecoveredCopyOf(original, Out())) << original.filename() << " did not come back";
  }
  const auto lines = result.OutLines();
  ASSERT_GE(lines.size(), 2u);
  // In the raw string the double backslash matches a single one, as in a line ending in D:\. The
  // letter is left open because an image named by its path takes whichever is free.
  EXPECT_TRUE(std::regex_match(lines.front(), std::regex(R"(Recovery started\. Current disk [A-Z]:\\)")))
      << lines.front();
  EXPECT_EQ(lines.back(), "Recovery finished.");
  std::size_t recovering = 0;
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, std::regex(R"(Recovering file: (.+)\.\.\.)"))) continue;
    ++recovering;
    EXPECT_TRUE(fs::exists(Out() / match[1].str())) << line;
  }
  // Equality also fails on a false hit: the number of announced files must be that of the samples,
  // not just reach it.
  EXPECT_EQ(recovering, files.size());
}

TEST_F(RecoverCardTest, ReformattedCardGivesBackEveryOriginal) {
  const auto& files = samples_;
  FormatCard(card_);
  CopyOntoCard(card_, files);
  FormatAgain(card_);
  // grep -c . exits with 1 when it counted no non-empty line and with 0 otherwise, and a
  // pipeline's status is that of its last command, so 1 is the status for an empty listing.
  ASSERT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mdir -b -i " + Quoted(card_.string()) + " ::/ 2>/dev/null | grep -c ."), 1)
      << "the reformatted card should list no files";

  const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", Out(), card_});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const fs::path& original : files) {
    EXPECT_TRUE(RecoveredCopyOf(original, Out())) << original.filename() << " did not come back";
  }
}

// Small chunks, so files span many of them and most chunks come from the
// read-ahead: every file, name and log line is the same without it. The card
// has a letter of its own in the drive map: an image named by its path takes
// the first free letter, which moves when another program attaches a loop
// device between the two runs.
TEST_F(RecoverCardTest, ReadAheadRecoversByteIdenticalFilesAndTheSameLog) {
  CardWithDeletedFiles();
  // Recover() sets XDG_CONFIG_HOME to root_/config, so the drive map belongs below it. It must be
  // written before the first run, as both runs name the card only as K:.
  const fs::path drives = root_ / "config" / "Vandorel" / "File Salvix Pro" / "drives.conf";
  fs::create_directories(drives.parent_path());
  std::ofstream(drives) << "K: " << card_.string() << "\n";
  const fs::path with = root_ / "with";
  const fs::path without = root_ / "without";
  const auto ahead = Recover({"--formats", catalogue_, "--all-types", "--sectors-per-read", "37", "--out", with, "K:"});
  const auto plain = Recover(
      {"--formats", catalogue_, "--all-types", "--sectors-per-read", "37", "--no-read-ahead", "--out", without, "K:"});

  ASSERT_EQ(ahead.exitStatus, 0) << ahead.err;
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  // The logs can be equal although the target folders differ, because the lines for recovered
  // files give names without the folder.
  EXPECT_EQ(ahead.out, plain.out);
  std::map<std::string, std::string> withFiles;
  std::map<std::string, std::string> withoutFiles;
  for (const auto& entry : fs::directory_iterator(with)) {
    withFiles[entry.path().filename().string()] = ReadWholeFile(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(without)) {
    withoutFiles[entry.path().filename().string()] = ReadWholeFile(entry.path());
  }
  // Without this, two empty folders would compare as equal.
  EXPECT_GE(withoutFiles.size(), samples_.size());
  EXPECT_TRUE(withFiles == withoutFiles);
}

TEST_F(RecoverCardTest, ScannedImageIsByteIdenticalAfterTheScan) {
  CardWithDeletedFiles();
  const std::string before = ReadWholeFile(card_);
  // Taken once the card is complete. The time can reveal a write that put back the same bytes,
  // which comparing contents cannot.
  const auto modifiedBefore = fs::last_write_time(card_);

  const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", Out(), card_});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(ReadWholeFile(card_) == before);
  EXPECT_EQ(fs::last_write_time(card_), modifiedBefore);
}

TEST_F(RecoverCardTest, DefaultTypesAreTheSearchedOnesOfTheCatalogue) {
  const auto files = CardWithDeletedFiles();
  const auto result = Recover({"--formats", catalogue_, "--out", Out(), card_});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const auto& entry : fs::directory_iterator(Out())) {
    EXPECT_NE(entry.path().extension(), ".wav") << "WAV is not searched in the catalogue";
  }
  // The loop above would pass on an empty folder; this shows that a searched format did come back.
  EXPECT_TRUE(RecoveredCopyOf(Original("beach.png"), Out()));
}

TEST_F(RecoverCardTest, TypesChooseFormatsByTitleOrExtensionAndTheCatalogueStaysAsItWas) {
  CardWithDeletedFiles();
  const std::string catalogueBefore = ReadWholeFile(catalogue_);
  // The option overrides the catalogue's own choice: wav comes back although it is not searched by
  // default, and the exact set below excludes all other formats.
  const auto result = Recover({"--formats", catalogue_, "--types", "wav,PDF", "--out", Out(), card_});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::set<std::string> extensions;
  for (const auto& entry : fs::directory_iterator(Out())) extensions.insert(entry.path().extension().string());
  EXPECT_EQ(extensions, (std::set<std::string>{".pdf", ".wav"}));
  EXPECT_EQ(ReadWholeFile(catalogue_), catalogueBefore);
  EXPECT_TRUE(RecoveredCopyOf(Original("tone.wav"), Out()));
}

TEST_F(RecoverCardTest, FullOutputFileSystemEndsWithTheErrorLinesAndStatusOne) {
  CardWithDeletedFiles();
  ProgramOptions options;
  // RLIMIT_FSIZE caps each file, not the disk. A write past it raises SIGXFSZ, whose default
  // action ends the process and would give exit status -1, so the status 1 expected below also
  // shows that the program outlives the signal.
  options.fileSizeLimit = 8192;
  const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", Out(), card_}, options);

  EXPECT_EQ(result.exitStatus, 1) << result.err;
  const auto lines = result.OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Recovery encountered an fatal error.");
  EXPECT_THAT(result.out, HasSubstr("Error: Cannot write to destination file: " + (Out() / "picture1.png").string() + "!"));
  // What could be written is there: the first 8192 bytes of the original.
  const std::string original = ReadWholeFile(Original("beach.png"));
  EXPECT_EQ(ReadWholeFile(Out() / "picture1.png"), original.substr(0, 8192));
}

TEST_F(RecoverCardTest, TheReportListsEveryFileWithItsHashAndWhereTheCardHoldsIt) {
  const auto files = CardWithDeletedFiles();
  const auto result = Recover({"--formats", catalogue_, "--all-types", "--report", "--out", Out(), card_});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto lines = result.OutLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Recovery finished.");
  EXPECT_EQ(lines.back(), "Report written: " + (Out() / "report.xml").string() + " and " +
                              (Out() / "report.csv").string() + ".");
  const reporttest::XmlReport report = reporttest::ReadXmlReport(Out() / "report.xml");
  EXPECT_THAT(reporttest::ReportProblems(report, Out(), card_), ::testing::IsEmpty());
  EXPECT_EQ(report.files.size(), files.size());
  EXPECT_EQ(report.program, "salvix-recover");
  EXPECT_THAT(report.commandLine, HasSubstr("--report"));
  EXPECT_EQ(report.imageFilename, card_.string());
  EXPECT_EQ(report.outcome, "finished");
  // Each original, found on the card by its bytes, begins where a listed file's first run does.
  std::set<std::uint64_t> starts;
  for (const reporttest::XmlFile& file : report.files) {
    // Calling front() on an empty list is undefined, so files without runs are passed over.
    if (!file.runs.empty()) starts.insert(file.runs.front().imgOffset);
  }
  const std::string card = ReadWholeFile(card_);
  for (const fs::path& original : files) {
    const std::string head = ReadWholeFile(original).substr(0, 4096);
    std::optional<std::uint64_t> at;
    // Clusters begin on sector boundaries, so steps of 512 bytes do not miss a file's start. The
    // size test keeps the compared head, at most 4096 bytes, inside the card, and the search ends
    // at the first match.
    for (std::size_t offset = 0; !at && offset + head.size() <= card.size(); offset += 512) {
      if (card.compare(offset, head.size(), head) == 0) at = offset;
    }
    // Has to end the test on failure, since reading *at from an empty optional is undefined.
    ASSERT_TRUE(at.has_value()) << original.filename() << " is not on the card";
    EXPECT_TRUE(starts.count(*at)) << original.filename() << " at byte " << *at << " is not where a file begins";
  }
  // The CSV says the same, file by file.
  EXPECT_THAT(reporttest::CsvDisagreements(report, reporttest::ParseCsv(ReadWholeFile(Out() / "report.csv"))),
              ::testing::IsEmpty());
}

TEST_F(RecoverCardTest, AFullOutputFileSystemGivesAReportThatSaysSo) {
  CardWithDeletedFiles();
  ProgramOptions options;
  options.fileSizeLimit = 8192;
  const auto result = Recover({"--formats", catalogue_, "--all-types", "--report", "--out", Out(), card_}, options);
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  const reporttest::XmlReport report = reporttest::ReadXmlReport(Out() / "report.xml");
  EXPECT_EQ(report.error, "");
  // A fatal error does not suppress the report; it is still written and carries the outcome.
  EXPECT_EQ(report.outcome, "fatal error");
  ASSERT_FALSE(report.files.empty());
  EXPECT_EQ(report.files.front().name, "picture1.png");
}

TEST_F(RecoverCardTest, WithoutTheOptionNoReportIsWritten) {
  CardWithDeletedFiles();
  const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", Out(), card_});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_FALSE(fs::exists(Out() / "report.xml"));
  EXPECT_FALSE(fs::exists(Out() / "report.csv"));
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Report written")));
}

// Ctrl+C, a service manager's stop and a closed terminal all stop the scan.
class RecoverSignalTest : public RecoverCardTest, public ::testing::WithParamInterface<int> {};

TEST_P(RecoverSignalTest, EndsWithRecoveryCancelledAndStatusThree) {
  // A large sparse image read one sector at a time takes seconds.
  {
    // Opening creates the empty file that resize_file needs, and the block closes it before the
    // size is changed.
    std::ofstream image(card_, std::ios::binary);
  }
  // These are 2,097,152 sectors of 512 bytes, each a read of its own with --sectors-per-read 1,
  // which leaves time for the signal to arrive before the end.
  fs::resize_file(card_, std::uintmax_t{1} << 30);
  ProgramOptions options;
  bool sawStart = false;
  options.whileRunning = [&](pid_t child, const std::string& out) {
    // Waiting for the start line makes the signal meet a scan that has begun. It is sent even if
    // the line never came, because no time limit is set here and FinishProgram would wait until
    // the child ended by itself.
    sawStart = WaitForText(out, "Recovery started.", std::chrono::seconds(20));
    ::kill(child, GetParam());
  };
  const auto result =
      Recover({"--formats", catalogue_, "--all-types", "--sectors-per-read", "1", "--out", Out(), card_}, options);

  ASSERT_TRUE(sawStart);
  // A child killed by the signal itself would give -1, so 3 means that the program caught it and
  // ended in its own way.
  EXPECT_EQ(result.exitStatus, 3) << result.err;
  ASSERT_FALSE(result.OutLines().empty());
  EXPECT_EQ(result.OutLines().back(), "Recovery cancelled.");
}

INSTANTIATE_TEST_SUITE_P(Signals, RecoverSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace e2e
