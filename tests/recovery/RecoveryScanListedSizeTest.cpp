// Files named after deleted entries with ends followed (RecoveryTrimFiles):
// the size the file system lists weighs against the format's end. Where they
// agree the file is exact; where they disagree the longer is kept, and the
// log and both reports say so; a format without an end is cut to the
// listed size; a start before the listed size still ends the file.

#include <cstdint>
#include <fstream>
#include <map>

#include "FileEndSamples.h"
#include "RecoveryScanTestSupport.h"
#include "ReportReading.h"
#include "formats/CatalogueFixtures.h"

namespace scantest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using recovery::ScanOutcome;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::uint8_t kFill = 0x55;  // between files: no format starts with it
const Bytes kPlainSignature = {'S', 'A', 'L', 'V'};  // a format without an end rule

struct ListedCase {
  const char* title;
  const char* sample;     // a sample with an end rule, or "" for the plain format
  std::int64_t listedBy;  // the listed size minus the format's end (the plain format: its size)
  std::int64_t keptBy;    // the kept length minus the format's end
  const char* ending;
  bool disagreement;  // the log and the reports name the format's end
};

void PrintTo(const ListedCase& c, std::ostream* os) { *os << c.title; }

class RecoveryScanListedSizeTest : public RecoveryScanTest, public ::testing::WithParamInterface<ListedCase> {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    InitFileTypes(catalogue_fixtures::ShippedCatalogue().string());
    for (int i = 0; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = true;
    AddFormat({"Plain", "plain", "bin", "0=#$53,1=#$41,2=#$4C,3=#$56"});
    RecoverySectorsToRead = 5000;
    RecoveryTrimFiles = true;
    RecoveryOriginalNames = true;
    RecoveryWriteReport = true;
  }
  void TearDown() override {
    RecoveryTrimFiles = false;
    RecoveryOriginalNames = false;
    RecoveryWriteReport = false;
    RecoveryScanTest::TearDown();
  }

  // Lays `file` at the next sector and pads its last sector; answers its sector.
  std::uint32_t Lay(const Bytes& file) {
    const auto sector = static_cast<std::uint32_t>(card_.size() / kSector);
    card_.insert(card_.end(), file.begin(), file.end());
    card_.resize((card_.size() + kSector - 1) / kSector * kSector, kFill);
    return sector;
  }
  void LayFill(std::uint32_t sectors) { card_.resize(card_.size() + std::size_t{sectors} * kSector, kFill); }

  ScanOutcome Scan() {
    drive_ = card_;
    kernel_.AddDrive('E', drive_, kSector);
    recovery::RecoveryScan scan(ProgramRequest(state_), state_, observer_, files_);
    scan.SetDeletedEntriesForTesting(listing_);
    result_ = scan.Run();
    return result_.Outcome;
  }

  void List(const std::string& name, std::uint32_t sector, std::uint64_t size) {
    platform::DeletedEntry entry;
    entry.name = name;
    entry.size = size;
    entry.firstByte = std::uint64_t{sector} * kSector;
    listing_.entries.push_back(entry);
  }

  Bytes CardBytes(std::uint32_t sector, std::uint64_t length) const {
    const auto begin = card_.begin() + std::size_t{sector} * kSector;
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(length));
  }

  std::string ReadText(const std::string& name) const {
    std::ifstream in(root_ / "out" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  Bytes card_;
  platform::DeletedEntryListing listing_{{"FAT32"}, {}, false};
};

// The file's own bytes: a sample, or the plain format's signature and text.
Bytes FileOf(const ListedCase& c) {
  if (*c.sample != '\0') return fileends::ReadSample(c.sample);
  Bytes plain = kPlainSignature;
  while (plain.size() < 3 * kSector + 100) plain.push_back(static_cast<std::uint8_t>('a' + plain.size() % 26));
  return plain;
}

TEST_P(RecoveryScanListedSizeTest, TheLongerOfTheFormatsEndAndTheListedSizeIsKept) {
  const ListedCase& c = GetParam();
  const Bytes file = FileOf(c);
  ASSERT_FALSE(file.empty()) << c.sample;
  LayFill(2);
  const std::uint32_t first = Lay(file);
  LayFill(12);  // room for a listing longer than the file
  // The plain format has no end of its own: `listedBy` is its listed size.
  const std::uint64_t formatEnd = *c.sample != '\0' ? file.size() : 0;
  const auto listed = static_cast<std::uint64_t>(static_cast<std::int64_t>(formatEnd) + c.listedBy);
  const auto kept = static_cast<std::uint64_t>(static_cast<std::int64_t>(formatEnd) + c.keptBy);
  List("named.bin", first, listed);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("named.bin"), CardBytes(first, kept));
  const std::string line = "The file system lists " + OutFolder() + "/named.bin as " + std::to_string(listed) +
                           " bytes; its format ends at " + std::to_string(formatEnd) + " bytes; kept " +
                           std::to_string(kept) + " bytes.";
  if (c.disagreement) {
    EXPECT_THAT(observer_.log, Contains(line));
  } else {
    EXPECT_THAT(observer_.log, Not(Contains(HasSubstr("The file system lists"))));
  }

  const reporttest::XmlReport xml = reporttest::ReadXmlReport(result_.ReportXml);
  ASSERT_EQ(xml.error, "");
  ASSERT_EQ(xml.files.size(), 1u);
  EXPECT_EQ(xml.files[0].ending, c.ending);
  EXPECT_EQ(xml.files[0].listedSize, listed);
  EXPECT_EQ(xml.files[0].formatEnd, c.disagreement ? std::optional(formatEnd) : std::nullopt);
  EXPECT_EQ(xml.files[0].size, kept);
  const auto rows = reporttest::ParseCsv(ReadText("report.csv"));
  ASSERT_EQ(rows.size(), 2u);
  const std::string csvEnding = std::string(c.ending) + "; listed size " + std::to_string(listed) +
                                (c.disagreement ? ", format end at " + std::to_string(formatEnd) : "");
  EXPECT_EQ(rows[1][6], csvEnding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryScanListedSizeTest,
    testing::Values(ListedCase{"AgreeingIsExact", "image.png", 0, 0, "format-end", false},
                    ListedCase{"ListedLongerIsKept", "image.png", 700, 700, "listed-size", true},
                    ListedCase{"ListedLongerBySectorsIsKept", "jfif.jpg", 5 * 512 + 3, 5 * 512 + 3, "listed-size",
                               true},
                    ListedCase{"FormatEndLongerIsKept", "image.png", -100, 0, "format-end", true},
                    ListedCase{"NoFormatEndTakesTheListedSize", "", 1000, 1000, "listed-size", false}),
    [](const auto& info) { return std::string(info.param.title); });

class RecoveryScanListedStartTest : public RecoveryScanListedSizeTest {};

TEST_F(RecoveryScanListedStartTest, AStartBeforeTheListedSizeStillEndsTheFile) {
  const Bytes png = fileends::ReadSample("image.png");
  LayFill(1);
  const std::uint32_t first = Lay(png);
  LayFill(1);
  const std::uint32_t second = Lay(png);
  LayFill(4);
  List("long.png", first, png.size() + 20 * kSector);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("long.png"), CardBytes(first, std::uint64_t{second - first} * kSector));
  const reporttest::XmlReport xml = reporttest::ReadXmlReport(result_.ReportXml);
  ASSERT_EQ(xml.files.size(), 2u);
  EXPECT_EQ(xml.files[0].ending, "next-start");
  EXPECT_EQ(xml.files[0].formatEnd, png.size());
  EXPECT_EQ(xml.files[1].firstSector, second);
  EXPECT_EQ(ReadFile(xml.files[1].name), png) << "the next file stands whole";
}

TEST_F(RecoveryScanListedStartTest, WithoutFollowingEndsTheListedSizeChangesNothing) {
  RecoveryTrimFiles = false;
  LayFill(1);
  const std::uint32_t first = Lay(fileends::ReadSample("image.png"));
  LayFill(3);
  List("plain.png", first, 10);

  ASSERT_EQ(Scan(), ScanOutcome::Finished);
  EXPECT_EQ(ReadFile("plain.png"), CardBytes(first, card_.size() - std::size_t{first} * kSector));
  EXPECT_THAT(observer_.log, Not(Contains(HasSubstr("The file system lists"))));
}

}  // namespace
}  // namespace scantest
