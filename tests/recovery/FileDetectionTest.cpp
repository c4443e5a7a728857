/*
 * Checks how signature scripts are matched against the start of a sector. A script such as "0=#80,
 * 1=#75" pairs offsets with byte values; the items of a line must hold together, while separate
 * lines are alternatives. Catalogue installs formats in the global DataStorage, PrepareFormats
 * must then run, and only after that is DetectFileStart asked, often through Detect. Prefix and
 * extension are built from each format's title, so the outputs reveal which format won. The tables
 * cover script syntax and precedence; the later tests cover sorting, chunk bounds and a missing
 * catalogue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/FileDetection.h"

namespace {

struct FormatRow {
  std::string title;
  std::string script;
  int order = 0;
  bool search = true;
};

using Rows = std::vector<FormatRow>;

// Owns a catalogue in DataStorage for one test.
class Catalogue {
 public:
  // Only installs the formats. Each test calls PrepareFormats itself, because the number of
  // preparations can change which format wins.
  explicit Catalogue(const std::vector<FormatRow>& formats) {
    storage_ = std::make_unique<TDataStorage>("unused.ini");
    for (const FormatRow& row : formats) {
      auto format = std::make_unique<TFormat>();
      format->Title = row.title;
      format->ScanBytes = row.script;
      format->Order = row.order;
      format->Search = row.search;
      format->FilePrefix = row.title + "-";
      format->FileExtension = row.title;
      storage_->Formats.Add(std::move(format));
    }
    previous_ = DataStorage;
    DataStorage = storage_.get();
  }
  // The pointer goes back first, so that preparation works on the earlier catalogue. storage_ is
  // still alive during that call, since members are destroyed after the destructor's body.
  ~Catalogue() {
    DataStorage = previous_;
    PrepareFormats();
  }
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

 private:
  std::unique_ptr<TDataStorage> storage_;
  TDataStorage* previous_ = nullptr;
};

// The title of the detected format, or "" when DetectFileStart answers false.
// The sector is the start of a 1024-byte buffer unless `at` says otherwise.
std::string Detect(const std::vector<std::uint8_t>& leading, std::size_t at = 0) {
  // Bytes the caller does not give are 0xEE, not zero. That is why the script 512=#7 finds no
  // match in the table: index 512 exists in this buffer but holds 0xEE.
  std::vector<std::uint8_t> buffer(1024, 0xEE);
  std::copy(leading.begin(), leading.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
  // These markers prove that a negative answer leaves both outputs untouched.
  std::string prefix = "unchanged";
  std::string extension = "unchanged";
  const bool found = DetectFileStart(buffer.data() + at, 512, prefix, extension, buffer);
  if (!found) {
    EXPECT_EQ(prefix, "unchanged");
    EXPECT_EQ(extension, "unchanged");
    return "";
  }
  // Catalogue sets the prefix to the title plus a dash, so this fails if the two outputs come from
  // different formats.
  EXPECT_EQ(prefix, extension + "-");
  return extension;
}

struct DetectCase {
  const char* name;
  std::vector<FormatRow> formats;
  std::vector<std::uint8_t> sector;
  std::string expected;  // title of the winning format, "" for no start
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in place of
// its raw contents.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class FileDetection : public testing::TestWithParam<DetectCase> {};

// An item without "=" or "#" is skipped in the middle of a line but makes the line fail when it is
// last; one trailing comma adds no item. A number that cannot be read gives up the whole format
// once the walk reaches it, including its later lines, yet later formats are still tried. With the
// byte 81, "0=#80, 1=#zz" fails on its first item and never reaches zz. The offset of an item
// without "#" is read all the same, so "zz=1" ends its format.
TEST_P(FileDetection, AnswersLikeTheScriptWalk) {
  Catalogue catalogue(GetParam().formats);
  PrepareFormats();
  EXPECT_EQ(Detect(GetParam().sector), GetParam().expected);
}

// The values are decimal: 80 and 75 are hex 50 and 4B, the same bytes the HexSameTest case writes
// with a dollar sign.
const FormatRow kPk{"pk", "0=#80, 1=#75"};

// Values are signed 32-bit numbers of which the low byte counts: 336 is 256 + 80 and matches 80,
// -1 matches 255, and -2147483648 matches 0. 2147483648 is one too large and unreadable. Hex
// allows eight significant digits, so 000000001 is still 1 while 123456789 is refused; cut to its
// low byte it would be 0x89 and the broken format would win. Lower Order goes first, and in the
// three-way tie the equal B and C come out as C, B.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDetection,
    testing::Values(
        DetectCase{"TwoBytesMatch", {kPk}, {80, 75}, "pk"},
        DetectCase{"SecondByteDiffers", {kPk}, {80, 76}, ""},
        DetectCase{"FirstByteDiffers", {kPk}, {81, 75}, ""},
        DetectCase{"HexSameTest", {{"pk", "0 = #$50,1 = #$4B"}}, {80, 75}, "pk"},
        DetectCase{"HexPrefixes", {{"h", "0=#x50,1=#X4b,2=#0x4B,3=#0X4b,$4=#$4B"}}, {80, 75, 75, 75, 75}, "h"},
        DetectCase{"ValueModulo256", {{"m", "0 = #336"}}, {80}, "m"},
        DetectCase{"MinusOneIs255", {{"m", "0 = #-1"}}, {255}, "m"},
        DetectCase{"DollarFFFFFFFFIs255", {{"m", "0=#$FFFFFFFF"}}, {255}, "m"},
        DetectCase{"TextBetweenEqualsAndHashIgnored", {{"m", "0 = byte #80"}}, {80}, "m"},
        DetectCase{"LastItemWithoutEqualsNeverMatches", {{"m", "0=#80, note"}}, {80}, ""},
        DetectCase{"LeadingItemWithoutEqualsSkipped", {{"m", "note, 0=#80"}}, {80}, "m"},
        DetectCase{"EmptyLastItemNeverMatches", {{"m", "0=#80,,"}}, {80}, ""},
        DetectCase{"OneTrailingCommaIgnored", {{"m", "0=#80,"}}, {80}, "m"},
        DetectCase{"LastItemWithoutHashNeverMatches", {{"m", "0=#80,1=75"}}, {80, 75}, ""},
        DetectCase{"MiddleItemWithoutHashSkipped", {{"m", "0=#80,1=75,2=#1"}}, {80, 0, 1}, "m"},
        DetectCase{"FirstLineOfTwo", {{"m", "0=#1\r\n0=#2"}}, {1}, "m"},
        DetectCase{"SecondLineOfTwo", {{"m", "0=#1\r\n0=#2"}}, {2}, "m"},
        DetectCase{"NeitherLine", {{"m", "0=#1\r\n0=#2"}}, {3}, ""},
        DetectCase{"EmptyScriptNeverMatches", {{"m", ""}}, {0}, ""},
        DetectCase{"EmptyLineNeverMatches", {{"m", "0=#9\r\n\r\n0=#2"}}, {2}, "m"},
        DetectCase{"UnsearchedFormatIgnored", {{"a", "0=#1", 0, false}, {"b", "0=#1"}}, {1}, "b"},
        DetectCase{"FirstMatchWinsInOrder", {{"late", "0=#1", 9}, {"early", "0=#1", 2}}, {1}, "early"},
        DetectCase{"ThreeWithTieSortedCBA", {{"A", "0=#1", 10}, {"B", "0=#1", 5}, {"C", "0=#1", 5}}, {1}, "C"},
        // An unreadable number that the walk reaches ends its own format only.
        DetectCase{"UnreadableValueEndsItsFormatWhenReached", {{"bad", "0=#80, 1=#zz"}}, {80}, ""},
        DetectCase{"UnreadableValueLeavesLaterFormats", {{"bad", "0=#80, 1=#zz"}, {"good", "0=#80", 1}}, {80}, "good"},
        DetectCase{"UnreadableValueNotReached", {{"bad", "0=#80, 1=#zz"}, {"good", "0=#81", 1}}, {81}, "good"},
        DetectCase{"UnreadableOffsetLeavesLaterFormats", {{"bad", "0=#80, zz=#1"}, {"good", "0=#80", 1}}, {80},
                   "good"},
        DetectCase{"OffsetOfItemWithoutHashStillRead", {{"bad", "0=#80, zz=1, 1=#1"}, {"good", "0=#80", 1}},
                   {80, 1}, "good"},
        DetectCase{"UnreadableNumberInLaterLineLeavesLaterFormats", {{"bad", "0=#7\r\n0=#$"}, {"good", "0=#80", 1}},
                   {80}, "good"},
        DetectCase{"EarlierLineMatchesBeforeUnreadable", {{"bad", "0=#80\r\n0=#$"}}, {80}, "bad"},
        DetectCase{"LaterLineOfTheSameFormatNotTriedAfterUnreadable", {{"bad", "0=#80, 1=#zz\r\n0=#80"}}, {80}, ""},
        DetectCase{"LaterLineOfTheSameFormatNotTriedAfterAlwaysUnreadable",
                   {{"bad", "q=#80\r\n0=#80"}, {"good", "0=#80", 1}}, {80}, "good"},
        DetectCase{"EarlierFormatWinsOverALaterBrokenOne", {{"good", "0=#80"}, {"bad", "0=#80, 1=#zz", 1}}, {80},
                   "good"},
        DetectCase{"UnsearchedBrokenScriptNeverStops", {{"bad", "0=#q", 0, false}, {"good", "0=#80", 1}},
                   {80}, "good"},
        // Misread, the broken format would win over the later one.
        DetectCase{"NinthHexDigitUnreadable", {{"bad", "0=#$123456789"}, {"good", "0=#$89", 1}}, {0x89}, "good"},
        DetectCase{"LeadingZerosNotSignificant", {{"z", "0=#$000000001"}}, {1}, "z"},
        DetectCase{"SignBeforeHexUnreadable", {{"bad", "0=#-$1"}, {"good", "0=#1", 1}}, {1}, "good"},
        DetectCase{"DecimalOverflowUnreadable", {{"bad", "0=#2147483648"}, {"good", "0=#0", 1}}, {0}, "good"},
        DetectCase{"LargestNegative", {{"n", "0=#-2147483648"}}, {0}, "n"},
        DetectCase{"OffsetIntoNextSector", {{"n", "512=#7"}}, {}, ""},
        DetectCase{"NoFormats", {}, {0}, ""}),
    [](const testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// Preparation sorts the catalogue in place and exchanges two formats of equal order, so each
// result depends on the one before: A, B becomes B, A, then A, B, then B, A. A stable sort would
// change which format wins.
TEST(FileDetectionOrder, EqualOrdersSwapWinnerFromOneScanToTheNext) {
  Catalogue catalogue(Rows{{"A", "0=#1", 5}, {"B", "0=#1", 5}});
  PrepareFormats();
  EXPECT_EQ(Detect({1}), "B");
  PrepareFormats();
  EXPECT_EQ(Detect({1}), "A");
  PrepareFormats();
  EXPECT_EQ(Detect({1}), "B");
}

TEST(FileDetectionOrder, PreparationSortsAndCountsEveryFormat) {
  // SignatureCount counts lines, whether or not they can match: the three lines of C have no "="
  // and still give 3. B has an empty script and is marked prepared all the same.
  Catalogue catalogue(Rows{{"A", "0=#1\r\n0=#2", 3, false}, {"B", "", 1}, {"C", "x\r\ny\r\nz", 2}});
  PrepareFormats();
  ASSERT_EQ(DataStorage->Formats.Count(), 3);
  EXPECT_EQ(DataStorage->Formats[0]->Title, "B");
  EXPECT_EQ(DataStorage->Formats[1]->Title, "C");
  EXPECT_EQ(DataStorage->Formats[2]->Title, "A");
  EXPECT_EQ(DataStorage->Formats[2]->SignatureCount, 2);  // unsearched too
  EXPECT_EQ(DataStorage->Formats[1]->SignatureCount, 3);
  EXPECT_TRUE(DataStorage->Formats[0]->Prepared);
}

TEST(FileDetectionBounds, OffsetReachesIntoTheNextSectorOfTheChunk) {
  // Offsets count from the sector's start, but the chunk sets the limit, not the 512-byte sector:
  // from the first sector, 0 + 512 is a valid index in 1024 bytes.
  Catalogue catalogue(Rows{{"n", "512=#7"}});
  PrepareFormats();
  std::vector<std::uint8_t> chunk(1024, 0);
  chunk[512] = 7;
  std::string prefix, extension;
  EXPECT_TRUE(DetectFileStart(chunk.data(), 512, prefix, extension, chunk));
  EXPECT_EQ(extension, "n");
  // The second sector's own offset 512 lies past the chunk: a mismatch, not a read.
  EXPECT_FALSE(DetectFileStart(chunk.data() + 512, 512, prefix, extension, chunk));
}

TEST(FileDetectionBounds, NegativeOffsetReadsThePrecedingSector) {
  Catalogue catalogue(Rows{{"n", "-1=#9, 0=#1"}});
  PrepareFormats();
  std::vector<std::uint8_t> chunk(1024, 0);
  // Seen from the second sector, offset -1 is index 511 and offset 0 is index 512, so both items
  // hold there.
  chunk[511] = 9;
  chunk[512] = 1;
  // Makes "0=#1" hold for the first sector too, which leaves offset -1 as the only reason for the
  // refusal below.
  chunk[0] = 1;
  std::string prefix, extension;
  EXPECT_TRUE(DetectFileStart(chunk.data() + 512, 512, prefix, extension, chunk));
  EXPECT_FALSE(DetectFileStart(chunk.data(), 512, prefix, extension, chunk));  // before the buffer
}

TEST(FileDetectionBounds, OffsetsFarOutsideNeverRead) {
  // Every item asks for 0 and the chunk is all zeros, so a position that wrapped around into the
  // chunk would count as a match. The first two lines use the limits of a signed 32-bit offset;
  // the last two begin with an item that does match, so the walk goes on to the distant one.
  Catalogue catalogue(Rows{{"far", "2147483647=#0\r\n-2147483648=#0\r\n0=#0,100000=#0\r\n0=#0,-100000=#0"}});
  PrepareFormats();
  std::vector<std::uint8_t> chunk(512, 0);
  std::string prefix, extension;
  EXPECT_FALSE(DetectFileStart(chunk.data(), 512, prefix, extension, chunk));
  // Only the chunk's data counts, even if the buffer behind it is larger.
  EXPECT_FALSE(DetectFileStart(chunk.data(), 512, prefix, extension,
                               std::span<const std::uint8_t>(chunk.data(), 0)));
}

TEST(FileDetection, WithoutCatalogueNothingIsDetected) {
  // Swapped by hand because Catalogue would install a catalogue, even an empty one, and this test
  // needs a null pointer. PrepareFormats runs after the change so that it meets the null itself.
  TDataStorage* previous = DataStorage;
  DataStorage = nullptr;
  PrepareFormats();
  EXPECT_EQ(Detect({0}), "");
  DataStorage = previous;
}

TEST(FileDetection, DetectFileEndIsAlwaysFalseAndKeepsOutputs) {
  // This script matches the zero-filled sector as a start, so the false below cannot be put down
  // to a signature that fails.
  Catalogue catalogue(Rows{{"a", "0=#0"}});
  PrepareFormats();
  std::vector<std::uint8_t> chunk(512, 0);
  std::string prefix = "p", extension = "e";
  EXPECT_FALSE(DetectFileEnd(chunk.data(), 512, prefix, extension, chunk));
  EXPECT_EQ(prefix, "p");
  EXPECT_EQ(extension, "e");
}

}  // namespace
