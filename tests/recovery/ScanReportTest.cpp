// The report a scan writes when asked: every recovered file once, with the
// size and SHA-256 of the file on disk, where it lay and how it ended; the
// CSV agreeing with the XML; the end of a stopped scan said; nothing without
// the option; never over an existing entry.

#include <random>

#include "FileEndSamples.h"
#include "RecoveryScanTestSupport.h"
#include "ReportReading.h"
#include "formats/CatalogueFixtures.h"
#include "support/ScratchFolder.h"

namespace scantest {
namespace {

using recovery::ScanOutcome;
using RunOnDrive = reporttest::Run;
using Bytes = std::vector<std::uint8_t>;

// Runs scans over a simulated drive and checks the reports they leave against three other sources:
// the recovered files on disk, the bytes laid on the drive, and the CSV beside the XML. A test
// lays out its drive, calls Scan, which keeps the outcome in result_, and then CheckedReport,
// which reads back what that scan wrote. The fixtures derived from this one vary how sectors are
// written or cut recovered files at their format's end. The later tests drive the hashing layer
// and the recorder directly, without a scan, and finally damage a report to show that the reader
// used by all the others rejects it.
class ScanReportTest : public RecoveryScanTest {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    RecoveryWriteReport = true;
  }
  // The options are globals, so they are put back for whatever test runs next in the process.
  // RecoveryTrimFiles is reset here too, which is why TrimmedReportTest can set it without a
  // TearDown of its own.
  void TearDown() override {
    RecoveryWriteReport = false;
    RecoveryTrimFiles = false;
    RecoveryScanTest::TearDown();
  }

  // A scan as a front end runs it, with what it knows for the report.
  ScanOutcome Scan(bool readAhead = false, bool wholeSurveys = false, const std::vector<platform::ByteRun>& freeRuns = {}) {
    recovery::ScanRequest request = ProgramRequest(state_, readAhead);
    // CheckedReport expects these same strings, so a change here needs one there. The ampersand
    // and angle brackets in Source make the report escape its text: they must come back unchanged
    // from the XML reader.
    request.Report.Program = "test";
    request.Report.Version = "1.2.3";
    request.Report.CommandLine = "test --report";
    request.Report.Source = "Disk image /tmp/card & <test>.img";
    request.Report.FreeSpaceRuns = freeRuns;
    recovery::RecoveryScan scan(std::move(request), state_, observer_, files_);
    scan.LetSurveysFinishForTesting(wholeSurveys);
    result_ = scan.Run();
    return result_.Outcome;
  }

  // Drops every name that begins with "report", so a format whose file prefix began that way would
  // vanish from the comparison in CheckedReport. The order of RecoveredNames is kept, and
  // CheckedReport relies on it being sorted.
  std::vector<std::string> RecoveredOnly() const {
    std::vector<std::string> names;
    for (const std::string& name : RecoveredNames()) {
      if (name.rfind("report", 0) != 0) names.push_back(name);
    }
    return names;
  }

  // The XML report, with every file in it checked against the disk and the
  // CSV row of the same file.
  reporttest::XmlReport CheckedReport(const std::string& xmlName = "report.xml",
                                      const std::string& csvName = "report.csv") {
    // The checks here are EXPECT and not ASSERT because a function that returns a value cannot use
    // the ASSERT macros. A report that fails to parse is therefore still returned, and callers
    // assert the number of files before they index them.
    const reporttest::XmlReport xml = reporttest::ReadXmlReport((root_ / "out" / xmlName).string());
    EXPECT_EQ(xml.error, "");
    // This is not the program's version, which Scan passes as 1.2.3.
    EXPECT_EQ(xml.version, "1.2.0");
    EXPECT_EQ(xml.program, "test");
    EXPECT_EQ(xml.commandLine, "test --report");
    EXPECT_EQ(xml.imageFilename, "Disk image /tmp/card & <test>.img");
    EXPECT_EQ(xml.sectorSize, kSector);
    EXPECT_EQ(xml.driveLetter, "E:");
    EXPECT_FALSE(xml.startTime.empty());
    EXPECT_FALSE(xml.endTime.empty());
    EXPECT_THAT(xml.libraries, ::testing::Contains(::testing::StartsWith("OpenSSL libcrypto 3")));
    EXPECT_THAT(xml.libraries, ::testing::Contains(::testing::StartsWith("The Sleuth Kit 4.")));
    EXPECT_THAT(xml.libraries, ::testing::Contains(::testing::StartsWith("ISA-L 2.")));

    std::vector<std::string> listed;
    for (const reporttest::XmlFile& file : xml.files) {
      listed.push_back(file.name);
      const Bytes bytes = ReadFile(file.name);
      EXPECT_EQ(file.size, bytes.size()) << file.name;
      EXPECT_EQ(file.sha256, reporttest::Sha256Hex(bytes)) << file.name;
      // The runs must tile the file: the first begins at file offset 0, each later one where the
      // last ended, and together they reach the file's size. Runs of 8 and 20 sectors, for
      // example, need offsets 0 and 8 sectors and a file of 28 sectors. An empty file passes with
      // no runs.
      std::uint64_t covered = 0;
      for (const RunOnDrive& run : file.runs) {
        EXPECT_EQ(run.fileOffset, covered) << file.name;
        covered += run.length;
      }
      EXPECT_EQ(covered, file.size) << file.name;
      // Without a run there is no place on the drive to compare the first sector with.
      if (!file.runs.empty()) {
        EXPECT_EQ(file.firstSector, file.runs.front().imgOffset / kSector) << file.name;
      }
    }
    // Comparing sorted lists, not sets, also catches a file listed twice, since the repeated name
    // makes the list longer.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, RecoveredOnly()) << "every recovered file listed once";

    EXPECT_THAT(reporttest::CsvDisagreements(xml, reporttest::ParseCsv(ReadText(csvName))), ::testing::IsEmpty());
    return xml;
  }

  std::string ReadText(const std::string& name) const {
    const Bytes bytes = ReadFile(name);
    return {bytes.begin(), bytes.end()};
  }

  const reporttest::XmlFile* Find(const reporttest::XmlReport& xml, const std::string& name) {
    for (const reporttest::XmlFile& file : xml.files) {
      if (file.name == name) return &file;
    }
    ADD_FAILURE() << name << " is not in the report";
    return nullptr;
  }

  recovery::ScanResult result_;
};

// One way of running the same scan, passed on to Scan. The name becomes the suffix of the test's
// name, so it must be unique and hold only letters and digits.
struct WriteMode {
  const char* name;
  bool readAhead;
  bool wholeSurveys;  // with a descriptor: the system copies the sectors
};

class ReportWhileWriting : public ScanReportTest, public ::testing::WithParamInterface<WriteMode> {};

TEST_P(ReportWhileWriting, ListsEveryFileWithTheHashOfItsBytesOnDisk) {
  // Three files; the last holds a long run of zeros the scan leaves as a hole.
  MakeDrive(800, {2, 9, 150});
  // Sectors 400 to 559, well inside the third file, which runs from 150 to the end. MakeDrive has
  // already run, so the changed bytes are handed to the simulated drive again, and the image file
  // is written from the same bytes so that both sources agree.
  std::fill_n(drive_.begin() + 400 * kSector, 160 * kSector, 0);
  kernel_.Drive('E').bytes = drive_;
  const std::string image = (root_ / "drive.img").string();
  testing_support::WriteTextFile(image, std::string(drive_.begin(), drive_.end()));
  kernel_.Drive('E').descriptorFile = image;
  RecoverySectorsToRead = 300;
  EXPECT_EQ(Scan(GetParam().readAhead, GetParam().wholeSurveys), ScanOutcome::Finished);
  // Copies and holes are required only in this mode. The other two must still give the same files
  // and hashes, however the bytes reached the disk.
  if (GetParam().wholeSurveys) {
    EXPECT_FALSE(files_.copySizes.empty()) << "the system copied sectors";
    EXPECT_FALSE(files_.zeroSizes.empty()) << "zeros were left as a hole";
  }

  const reporttest::XmlReport xml = CheckedReport();
  EXPECT_EQ(xml.outcome, "finished");
  EXPECT_EQ(xml.sectorCount, 800u);
  ASSERT_EQ(xml.files.size(), 3u);
  // First sector and count: each file runs to the next start, so 9 - 2 = 7 and 150 - 9 = 141, and
  // the last runs to the end of the drive, 800 - 150 = 650.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> laid = {{2, 7}, {9, 141}, {150, 650}};
  for (std::size_t i = 0; i < laid.size(); ++i) {
    const auto [first, count] = laid[i];
    EXPECT_EQ(xml.files[i].runs, (std::vector<RunOnDrive>{{0, first * std::uint64_t{kSector}, count * std::uint64_t{kSector}}}));
    // CheckedReport has compared the hash with the file on disk; this compares it with the drive,
    // so a file written wrongly and then hashed just as wrongly still fails.
    EXPECT_EQ(xml.files[i].sha256, reporttest::Sha256Hex(DriveSectors(first, count)));
    EXPECT_EQ(xml.files[i].format, "Zip");
  }
  EXPECT_EQ(xml.files[0].ending, "next-start");
  EXPECT_EQ(xml.files[2].ending, "drive-end");
  EXPECT_EQ(result_.ReportXml, OutFolder() + "/report.xml");
  EXPECT_EQ(result_.ReportCsv, OutFolder() + "/report.csv");
}

// Files across many more chunks than the scan keeps aside for their hashes
// (its oldest kept chunk is taken back, and read into, again and again):
// every hash still that of the file on disk.
TEST_P(ReportWhileWriting, FilesAcrossMoreChunksThanAreKeptHashAsOnDisk) {
  constexpr std::uint32_t kChunk = 2000;  // sectors
  // Three times as many bytes as the scan keeps aside, so kept chunks have to be reused. The start
  // at sector 5000 is not a multiple of the 2000-sector chunk, so one file ends and the next
  // begins within a chunk.
  const std::uint32_t sectors = static_cast<std::uint32_t>(3 * recovery::kKeptChunkBytes / kSector);
  MakeDrive(sectors, {2, 5000, sectors / 2});
  kernel_.Drive('E').bytes = drive_;
  const std::string image = (root_ / "drive.img").string();
  testing_support::WriteTextFile(image, std::string(drive_.begin(), drive_.end()));
  kernel_.Drive('E').descriptorFile = image;
  RecoverySectorsToRead = kChunk;
  EXPECT_EQ(Scan(GetParam().readAhead, GetParam().wholeSurveys), ScanOutcome::Finished);
  const reporttest::XmlReport xml = CheckedReport();
  ASSERT_EQ(xml.files.size(), 3u);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> laid = {{2, 4998}, {5000, sectors / 2 - 5000},
                                                                      {sectors / 2, sectors - sectors / 2}};
  for (std::size_t i = 0; i < laid.size(); ++i) {
    EXPECT_EQ(xml.files[i].sha256, reporttest::Sha256Hex(DriveSectors(laid[i].first, laid[i].second))) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReportWhileWriting,
                         ::testing::Values(WriteMode{"Plain", false, false}, WriteMode{"ReadAhead", true, false},
                                           WriteMode{"SystemCopies", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanReportTest, WithTheOptionOffNoReportIsWritten) {
  RecoveryWriteReport = false;
  MakeDrive(20, {2, 9});
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  // RecoveredNames and not RecoveredOnly, which would hide a report written by mistake.
  EXPECT_EQ(RecoveredNames(), (std::vector<std::string>{"file1.zip", "file2.zip"}));
  EXPECT_EQ(result_.ReportXml, "");
}

TEST_F(ScanReportTest, AScanThatWroteNothingWritesNoReport) {
  MakeDrive(20, {});
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_TRUE(RecoveredNames().empty());
}

TEST_F(ScanReportTest, AStoppedScanSaysSoAndItsOpenFileEndsWhereItStopped) {
  MakeDrive(40, {2, 9});
  // The file begun at sector 9 is still open at sector 20, while the first was already closed by
  // that start.
  observer_.stopAtSector = 20;
  EXPECT_EQ(Scan(), ScanOutcome::Cancelled);
  const reporttest::XmlReport xml = CheckedReport();
  EXPECT_EQ(xml.outcome, "cancelled");
  ASSERT_EQ(xml.files.size(), 2u);
  EXPECT_EQ(xml.files[1].ending, "scan-stopped");
}

TEST_F(ScanReportTest, AFailedWriteEndsTheScanAsAFatalErrorAndTheReportSaysSo) {
  MakeDrive(40, {2, 9, 20});
  files_.failingWrites = {2};
  EXPECT_EQ(Scan(), ScanOutcome::FatalError);
  // Read directly because CheckedReport wants every file's hash to match the disk, which an entry
  // without a hash cannot do.
  const reporttest::XmlReport xml = reporttest::ReadXmlReport((root_ / "out" / "report.xml").string());
  EXPECT_EQ(xml.error, "");
  EXPECT_EQ(xml.outcome, "fatal error");
  ASSERT_FALSE(xml.files.empty());
  // What a failed write left in the file is not known: no hash is claimed.
  EXPECT_TRUE(std::any_of(xml.files.begin(), xml.files.end(), [](const auto& f) { return f.sha256.empty(); }));
}

TEST_F(ScanReportTest, AnExistingReportIsKeptAndTheNewOneTakesTheNextNumber) {
  MakeDrive(20, {2, 9});
  std::filesystem::create_directories(OutFolder());
  // Each name of the pair blocks a number for both: report.xml rules out the plain names and
  // report1.csv rules out 1, though report.csv and report1.xml are free. The first number free for
  // both is 2, so the two reports keep matching names.
  testing_support::WriteTextFile(OutFolder() + "/report.xml", "earlier");
  testing_support::WriteTextFile(OutFolder() + "/report1.csv", "earlier");
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadText("report.xml"), "earlier");
  EXPECT_EQ(ReadText("report1.csv"), "earlier");
  EXPECT_EQ(result_.ReportXml, OutFolder() + "/report2.xml");
  EXPECT_EQ(result_.ReportCsv, OutFolder() + "/report2.csv");
  EXPECT_EQ(reporttest::ReadXmlReport(result_.ReportXml).files.size(), 2u);
  // No temporary file is left behind.
  for (const std::string& name : RecoveredNames()) EXPECT_NE(name.front(), '.') << name;
}

TEST_F(ScanReportTest, TitlesWithCommasQuotesAndMarkupComeBackFromBothReports) {
  // A control character that XML 1.0 forbids, a valid two-byte UTF-8 letter, and a byte that never
  // occurs in UTF-8. The space after \x01 is needed: without it the c of the next word would be
  // read as part of the hex escape.
  DataStorage->Formats[0]->Title = "Zip, \"stored\" <&> \x01 caf\xC3\xA9 \xFF";
  MakeDrive(20, {2});
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  const reporttest::XmlReport xml = reporttest::ReadXmlReport((root_ / "out" / "report.xml").string());
  EXPECT_EQ(xml.error, "");
  ASSERT_EQ(xml.files.size(), 1u);
  // Bytes XML cannot hold are shown as \xNN; everything else as it is.
  EXPECT_EQ(xml.files[0].format, "Zip, \"stored\" <&> \\x01 caf\xC3\xA9 \\xFF");
  const auto rows = reporttest::ParseCsv(ReadText("report.csv"));
  ASSERT_EQ(rows.size(), 2u);
  // Row 0 is the header. Unlike the XML, the CSV gives the title back byte for byte, including the
  // two bytes that XML shows as escapes.
  EXPECT_EQ(rows[1][1], DataStorage->Formats[0]->Title);
}

TEST_F(ScanReportTest, AFileAcrossFreeSpaceRunsHasARunOnTheDriveForEach) {
  // The scanned drive is the view: sectors 0-9 are drive sectors 100-109,
  // 10-39 are drive sectors 300-329.
  MakeDrive(40, {2, 30});
  // Offset and length in bytes, in the order in which the view joins them.
  const std::vector<platform::ByteRun> free = {{100 * kSector, 10 * kSector}, {300 * kSector, 30 * kSector}};
  EXPECT_EQ(Scan(false, false, free), ScanOutcome::Finished);
  const reporttest::XmlReport xml = CheckedReport();
  EXPECT_EQ(xml.freeSpaceRuns, (std::vector<RunOnDrive>{{0, 100 * kSector, 10 * kSector}, {0, 300 * kSector, 30 * kSector}}));
  ASSERT_EQ(xml.files.size(), 2u);
  // The first file covers view sectors 2 to 29. Sectors 2 to 9 are the 8 drive sectors from 102,
  // and sectors 10 to 29 are the 20 from 300, so the run is split where the view jumps. The second
  // file starts at view sector 30, which is 300 + (30 - 10) = 320.
  EXPECT_EQ(xml.files[0].runs, (std::vector<RunOnDrive>{{0, 102 * kSector, 8 * kSector}, {8 * kSector, 300 * kSector, 20 * kSector}}));
  EXPECT_EQ(xml.files[0].firstSector, 102u);
  EXPECT_EQ(xml.files[1].runs, (std::vector<RunOnDrive>{{0, 320 * kSector, 10 * kSector}}));
}

// Builds a drive piece by piece in card_ with Lay and LayText, for scans that use the shipped
// catalogue with every format searched. Insert copies card_ to the drive, so it must come after
// the last piece and before Scan.
class TrimmedReportTest : public ScanReportTest {
 protected:
  void SetUp() override {
    ScanReportTest::SetUp();
    InitFileTypes(catalogue_fixtures::ShippedCatalogue().string());
    for (int i = 0; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = true;
    RecoverySectorsToRead = 5000;
    RecoveryTrimFiles = true;
  }
  // Returns the sector at which the file begins. That holds only while card_ is a whole number of
  // sectors, which the padding here and the whole sectors of LayText ensure. With 512-byte sectors
  // a file of 1300 bytes is padded to 1536. The fill follows the file's last byte directly, so a
  // cut that is one byte too long changes the hash.
  std::uint32_t Lay(const Bytes& file, std::uint8_t fill = 0x55) {
    const auto sector = static_cast<std::uint32_t>(card_.size() / kSector);
    card_.insert(card_.end(), file.begin(), file.end());
    card_.resize((card_.size() + kSector - 1) / kSector * kSector, fill);
    return sector;
  }
  void LayText(std::uint32_t sectors) {
    const std::string text = "Plain words between files, none of them a signature. ";
    for (std::size_t i = 0; i < sectors * std::size_t{kSector}; ++i) card_.push_back(text[i % text.size()]);
  }
  void Insert() {
    drive_ = card_;
    kernel_.AddDrive('E', drive_, kSector);
  }
  Bytes card_;
};

TEST_F(TrimmedReportTest, FilesCutAtTheirFormatsEndHashAsTheOriginals) {
  // Keyed by starting sector, so that a report entry finds its original through firstSector,
  // whatever name the scan gave it.
  std::map<std::uint32_t, Bytes> laid;
  LayText(2);
  for (const auto& sample : fileends::SamplesWithRules()) {
    const Bytes bytes = fileends::ReadSample(sample.file);
    laid[Lay(bytes)] = bytes;
    LayText(1);
  }
  Insert();
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  const reporttest::XmlReport xml = CheckedReport();
  std::size_t atFormatEnd = 0;
  for (const reporttest::XmlFile& file : xml.files) {
    const auto original = laid.find(static_cast<std::uint32_t>(file.firstSector));
    // Also fails when the scan took a start where nothing was laid, such as in the text or inside
    // a sample.
    ASSERT_NE(original, laid.end()) << file.name;
    if (file.ending != "format-end") continue;
    ++atFormatEnd;
    EXPECT_EQ(file.sha256, reporttest::Sha256Hex(original->second)) << file.name;
  }
  // Files that ended in another way are skipped above, so this keeps the test from passing with
  // hardly any hash compared.
  EXPECT_GT(atFormatEnd, laid.size() / 2);
}

TEST_F(TrimmedReportTest, GzipFilesClosedWhileStillDecodedAreCutAtTheirEndsAndReportedSo) {
  // Many compressed files one after another, small and large: the scan
  // closes each at the next start while its decoder is still at work, and
  // each must still end exactly where its last member does.
  std::mt19937 random(26);
  std::map<std::uint32_t, Bytes> laid;
  LayText(1);
  for (int i = 0; i < 150; ++i) {
    // The size argument is 60,000 for every tenth file and 20 to 3,019 for the rest. The seed is
    // fixed, so each run lays the same drive.
    const Bytes gzip = fileends::GzipOfWords(random, i % 10 == 0 ? 60'000 : 20 + random() % 3'000, i % 7 == 3 ? 2 : 1);
    // The padding byte is random, so the end cannot be found by looking for zeros or any other
    // constant filler.
    laid[Lay(gzip, static_cast<std::uint8_t>(random()))] = gzip;
    // Text follows only every fourth file. After the others the next file starts in the very next
    // sector, which closes the one before it at once.
    if (i % 4 == 0) LayText(1 + i % 3);
  }
  Insert();
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  const reporttest::XmlReport xml = CheckedReport();
  ASSERT_EQ(xml.files.size(), laid.size());
  for (const reporttest::XmlFile& file : xml.files) {
    const auto original = laid.find(static_cast<std::uint32_t>(file.firstSector));
    ASSERT_NE(original, laid.end()) << file.name;
    EXPECT_EQ(file.ending, "format-end") << file.name;
    EXPECT_EQ(file.size, original->second.size()) << file.name;
    EXPECT_EQ(file.sha256, reporttest::Sha256Hex(original->second)) << file.name;
  }
}

TEST_F(TrimmedReportTest, AFileCutBackToAStartFoundInsideItHashesWhatRemains) {
  // An MP4 whose media box says 60 sectors; an AVI lies within, then text:
  // the MP4 is written on past the AVI's start until its structure fails,
  // then cut back to the start.
  Bytes mp4 = fileends::ReadSample("video.mp4");
  // Keeps 44 bytes, so the box header at 0x24 comes last and everything after it is what the test
  // lays next. The size is stored with its high byte first: 60 sectors of 512 bytes are 30720, or
  // 0x7800, giving the bytes 00 00 78 00.
  mp4.resize(0x2C);
  const std::uint32_t size = 60 * kSector;
  mp4[0x24] = static_cast<std::uint8_t>(size >> 24);
  mp4[0x25] = static_cast<std::uint8_t>(size >> 16);
  mp4[0x26] = static_cast<std::uint8_t>(size >> 8);
  mp4[0x27] = static_cast<std::uint8_t>(size);
  LayText(1);
  const std::uint32_t mp4At = Lay(mp4);
  LayText(1);
  const Bytes avi = fileends::ReadSample("video.avi");
  const std::uint32_t aviAt = Lay(avi);
  // Longer than the 60 sectors the box claims, so where the next box should begin there are only
  // words.
  LayText(70);
  Insert();
  EXPECT_EQ(Scan(), ScanOutcome::Finished);
  const reporttest::XmlReport xml = CheckedReport();
  ASSERT_EQ(xml.files.size(), 2u);
  EXPECT_EQ(xml.files[0].firstSector, mp4At);
  // The shortened MP4 takes one sector and the text another, so the AVI starts two sectors after
  // it and 1024 bytes remain. The original length is reported because more than that had been
  // written before the cut.
  EXPECT_EQ(xml.files[0].size, (aviAt - mp4At) * std::uint64_t{kSector});
  ASSERT_TRUE(xml.files[0].originalLength.has_value());
  EXPECT_GT(*xml.files[0].originalLength, xml.files[0].size);
  EXPECT_EQ(xml.files[0].ending, "next-start");
  EXPECT_EQ(xml.files[1].firstSector, aviAt);
  EXPECT_EQ(xml.files[1].sha256, reporttest::Sha256Hex(avi));
  EXPECT_EQ(xml.files[1].ending, "format-end");
}

}  // namespace
}  // namespace scantest

namespace scantest {
namespace {

// Cut sizes around the steps at which the hash state is kept.
class HashingCut : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(HashingCut, AFileCutBackHashesWhatRemainsOnDisk) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  std::vector<recovery::FileDigest> digests;
  recovery::HashingOutputFiles files(
      *native, [&](recovery::OutputFiles::Handle, const recovery::FileDigest& digest) { digests.push_back(digest); },
      {});
  ASSERT_FALSE(files.OpenFolder(scratch.path().string() + "/"));
  std::error_code error;
  const recovery::OutputFiles::Handle file = files.Create("cut.bin", recovery::OutputFiles::Creation::New, error);
  ASSERT_NE(file, recovery::OutputFiles::NoFile);
  // Written in pieces that straddle the steps, with a hole in the middle.
  Bytes written;
  // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same bytes on every run. The
  // upper bits are used because the low bits of such a generator repeat after a short cycle.
  std::uint32_t seed = 7;
  for (int piece = 0; piece < 30; ++piece) {
    Bytes bytes(100003);
    for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    ASSERT_TRUE(files.Write(file, bytes.data(), bytes.size(), error));
    written.insert(written.end(), bytes.begin(), bytes.end());
    // The hole begins after 13 pieces, at byte 1,300,039, and ends at 1,600,039. The whole file
    // comes to 3,300,090 bytes.
    if (piece == 12) {
      ASSERT_TRUE(files.AppendZeros(file, 300000));
      written.resize(written.size() + 300000, 0);
    }
  }
  // UINT64_MAX becomes the full length here, so that case truncates nothing and must report no
  // original length.
  const std::uint64_t cut = std::min<std::uint64_t>(GetParam(), written.size());
  ASSERT_TRUE(files.Truncate(file, cut));
  files.Close(file);
  ASSERT_EQ(digests.size(), 1u);
  const Bytes remaining(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(cut));
  EXPECT_EQ(digests[0].Size, cut);
  EXPECT_EQ(files.Sha256(digests[0]), reporttest::Sha256Hex(remaining));
  EXPECT_EQ(digests[0].OriginalLength, cut < written.size() ? std::optional<std::uint64_t>(written.size()) : std::nullopt);
  EXPECT_EQ(testing_support::ReadTextFile(scratch.path() / "cut.bin").size(), cut);
}

// Files written in turns, in pieces larger and smaller than the hashing
// thread's buffers, more of them than it has buffers: each gets the hash of
// its own bytes, whatever the order the thread takes them in.
TEST(HashingOutputFiles, FilesWrittenInTurnsEachHashTheirOwnBytes) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  // Declared before files, which is destroyed first, because the callback writes here through a
  // reference. The handles can serve as keys since all three files stay open until the closing
  // loop.
  std::map<recovery::OutputFiles::Handle, recovery::FileDigest> digests;
  recovery::HashingOutputFiles files(
      *native, [&](recovery::OutputFiles::Handle file, const recovery::FileDigest& digest) { digests[file] = digest; },
      {});
  ASSERT_FALSE(files.OpenFolder(scratch.path().string() + "/"));
  std::error_code error;
  constexpr int kFiles = 3;
  std::vector<recovery::OutputFiles::Handle> handles;
  std::vector<Bytes> written(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    handles.push_back(files.Create("turn" + std::to_string(i), recovery::OutputFiles::Creation::New, error));
    ASSERT_NE(handles.back(), recovery::OutputFiles::NoFile);
  }
  constexpr std::size_t kBuffer = recovery::BackgroundHasher::kBufferSize;
  const std::vector<std::size_t> pieces = {1, kBuffer - 1, 3 * kBuffer + 5, 4096, kBuffer, 2 * kBuffer};
  std::uint32_t seed = 11;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      // The index gives each file two sizes in turn: file 0 gets 1 and 4096 bytes, file 1 gets
      // kBuffer - 1 and kBuffer, and file 2 gets 3 * kBuffer + 5 and 2 * kBuffer.
      Bytes bytes(pieces[(round * kFiles + i) % pieces.size()]);
      for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
      ASSERT_TRUE(files.Write(handles[i], bytes.data(), bytes.size(), error));
      written[i].insert(written[i].end(), bytes.begin(), bytes.end());
    }
  }
  for (int i = 0; i < kFiles; ++i) files.Close(handles[i]);
  ASSERT_EQ(digests.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(digests[handles[i]].Size, written[i].size()) << i;
    EXPECT_EQ(files.Sha256(digests[handles[i]]), reporttest::Sha256Hex(written[i])) << i;
  }
}

constexpr std::uint64_t kStep = recovery::HashingOutputFiles::kSnapshotStep;
// Zero empties the file, kStep - 1 stops a byte short of the first step, kStep lands on it and
// kStep + 7 leaves seven bytes beyond it. The last value leaves the file whole.
INSTANTIATE_TEST_SUITE_P(Sizes, HashingCut,
                         ::testing::Values(0, 1000, kStep - 1, kStep, kStep + 7, 2 * kStep, 3 * kStep - 5,
                                           UINT64_MAX));

}  // namespace
}  // namespace scantest

namespace scantest {
namespace {

// A start proven inside an open file, told directly or by its provisional
// file's removal, is named in that file's entry; the removed file has none.
TEST(ScanRecorder, StartsKeptInsideAFileAreNamedInItsEntryAndARemovedFileIsGone) {
  testing_support::ScratchFolder scratch;
  const std::unique_ptr<recovery::OutputFiles> native = recovery::CreateNativeOutputFiles();
  recovery::ReportContext context;
  context.FreeSpaceRuns = {{1000 * kSector, 100 * kSector}};  // view sector 0 is drive sector 1000
  recovery::ScanRecorder recorder(*native, context);
  // Files are created, written and removed through the recorder's own OutputFiles, so that it sees
  // each operation. FileBegun then ties the handle to a name, a format and a sector of the view.
  recovery::OutputFiles& files = recorder.Files();
  const std::string folder = scratch.path().string() + "/";
  ASSERT_FALSE(files.OpenFolder(folder));
  recorder.Began('E', kSector, 100);
  std::error_code error;
  const Bytes sector(kSector, 0x41);
  const auto open = files.Create("office1.docx", recovery::OutputFiles::Creation::New, error);
  recorder.FileBegun(open, "office1.docx", "Word", 2);
  ASSERT_TRUE(files.Write(open, sector.data(), sector.size(), error));
  recorder.StartKeptInside(open, 3, "PNG");
  const auto provisional = files.Create("jpeg2.jpg", recovery::OutputFiles::Creation::New, error);
  recorder.FileBegun(provisional, "jpeg2.jpg", "JPEG", 5);
  ASSERT_TRUE(files.Write(provisional, sector.data(), sector.size(), error));
  files.Close(provisional);
  // The provisional file began at view sector 5 while the first file was open, so its removal
  // leaves a start inside that file, at drive sector 1000 + 5. Remove is given the full path,
  // while Create took only the name.
  ASSERT_TRUE(files.Remove(folder + "jpeg2.jpg"));
  recorder.FileEnds(open, recovery::FileEnding::FormatEnd);
  recorder.FileEnds(open, recovery::FileEnding::NextStart);  // the first word stands
  files.Close(open);

  const recovery::ScanReport report = recorder.Finish(ScanOutcome::Finished);
  ASSERT_EQ(report.Files.size(), 1u);
  const recovery::ReportedFile& file = report.Files[0];
  EXPECT_EQ(file.Name, "office1.docx");
  EXPECT_EQ(file.FirstSector, 1002u);
  EXPECT_EQ(file.Ending, recovery::FileEnding::FormatEnd);
  ASSERT_EQ(file.StartsInside.size(), 2u);
  EXPECT_EQ(file.StartsInside[0].Sector, 1003u);
  EXPECT_EQ(file.StartsInside[0].FormatTitle, "PNG");
  EXPECT_EQ(file.StartsInside[1].Sector, 1005u);
  EXPECT_EQ(file.StartsInside[1].FormatTitle, "JPEG");

  testing_support::WriteTextFile(scratch.path() / "r.xml", recovery::DfxmlReport(report));
  const reporttest::XmlReport xml = reporttest::ReadXmlReport((scratch.path() / "r.xml").string());
  EXPECT_EQ(xml.error, "");
  ASSERT_EQ(xml.files.size(), 1u);
  EXPECT_EQ(xml.files[0].startsInside,
            (std::vector<std::pair<std::uint64_t, std::string>>{{1003, "PNG"}, {1005, "JPEG"}}));
  const auto rows = reporttest::ParseCsv(recovery::CsvReport(report));
  ASSERT_EQ(rows.size(), 2u);
  // The seventh column joins the ending and the kept starts with semicolons, using drive sectors,
  // as the XML does.
  EXPECT_EQ(rows[1][6], "format-end; kept start of PNG at sector 1003; kept start of JPEG at sector 1005");
}

}  // namespace
}  // namespace scantest

namespace scantest {
namespace {

// The reader's structural check, which every report test relies on: a report
// lacking a part DFXML requires, or with a hash of another kind, is an error.
struct Mutilation {
  const char* name;
  const char* from;  // every occurrence replaced
  const char* to;
  const char* error;
};

class BrokenReport : public ::testing::TestWithParam<Mutilation> {
 protected:
  static reporttest::XmlReport Read(const std::string& text) {
    testing_support::ScratchFolder scratch;
    testing_support::WriteTextFile(scratch.path() / "report.xml", text);
    return reporttest::ReadXmlReport((scratch.path() / "report.xml").string());
  }
};

TEST_P(BrokenReport, FailsTheStructuralCheck) {
  recovery::ScanReport report;
  report.DriveLetter = 'E';
  report.BytesPerSector = kSector;
  recovery::ReportedFile file;
  file.Name = "jpeg1.jpg";
  file.Size = 1024;
  // The one run is as long as the file, and the hash below has the 64 lower-case hex digits of a
  // SHA-256, so the report is valid until the test damages it.
  file.Runs = {{4096, 1024}};
  file.Sha256 = std::string(64, 'c');
  report.Files = {file};
  std::string text = recovery::DfxmlReport(report);
  ASSERT_EQ(Read(text).error, "") << "the intact report passes";
  const std::string from = GetParam().from;
  // If the writer's wording changed, nothing would be replaced and the row would no longer test
  // its own damage.
  ASSERT_NE(text.find(from), std::string::npos);
  // The search resumes one character after the last replacement, so it moves on even when the new
  // text contains the old. The run of 64 c's is replaced four at a time until none is left.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    text.replace(at, from.size(), GetParam().to);
  }
  EXPECT_THAT(Read(text).error, ::testing::HasSubstr(GetParam().error));
}

// Most rows name a tag without its opening bracket, so the start and end tags change together and
// the XML stays well formed; what fails is then the missing part. The last row changes only the
// end tag, so parsing itself fails.
INSTANTIATE_TEST_SUITE_P(
    Parts, BrokenReport,
    ::testing::Values(Mutilation{"NoFilename", "filename>", "name>", "a fileobject without filename"},
                      Mutilation{"NoFilesize", "filesize>", "size>", "a fileobject without filesize"},
                      Mutilation{"NoByteRuns", "byte_runs>", "runs>", "a fileobject without byte_runs"},
                      Mutilation{"Md5", "type=\"sha256\"", "type=\"md5\"", "not a SHA-256"},
                      Mutilation{"UpperCaseHash", "cccc", "CCCC", "not a SHA-256"},
                      Mutilation{"NoMetadata", "metadata>", "notes>", "missing"},
                      Mutilation{"NoCreator", "creator", "maker", "missing"},
                      Mutilation{"NoSource", "source>", "origin>", "missing"},
                      Mutilation{"NotWellFormed", "</fileobject>", "</fileobjekt>", "tag mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scantest
