/*
 * Checks how a multi-line signature script is stored on one line and how it is cut into lines and
 * items. Encoding writes each line break as the pair %$, and decoding turns each pair into CR LF,
 * so a lone CR or LF comes back as CR LF. The other tests show that this change leaves the
 * signature lines alike, and fix the rules for blank lines, commas, bad indexes and the count that
 * Prepare stores.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "formats/ScriptText.h"

namespace {

struct CodingCase {
  const char* name;
  std::string script;
  std::string stored;
  std::string loaded;  // the script after a save and a load
};

// Keeps test listings readable.
void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class ScanBytesCoding : public testing::TestWithParam<CodingCase> {};

TEST_P(ScanBytesCoding, EncodesLineBreaksAsPercentDollar) {
  EXPECT_EQ(EncodeScanBytes(GetParam().script), GetParam().stored);
}

TEST_P(ScanBytesCoding, DecodesBackToCrLf) { EXPECT_EQ(DecodeScanBytes(GetParam().stored), GetParam().loaded); }

// Compares the script with its reloaded form, taken from the table rather than from the coder. The
// counts must match before the loop, because asking for a line past the end throws.
TEST_P(ScanBytesCoding, KeepsTheSameSignatureLines) {
  TFormat before;
  before.ScanBytes = GetParam().script;
  TFormat after;
  after.ScanBytes = GetParam().loaded;
  ASSERT_EQ(before.CountSignatureLines(), after.CountSignatureLines());
  for (int n = 0; n < before.CountSignatureLines(); ++n) {
    EXPECT_EQ(before.GetSignatureItems(n), after.GetSignatureItems(n));
  }
}

// CR LF counts as one break, but LF CR as two, since LF ends a line by itself and the CR after it
// ends another.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanBytesCoding,
    testing::Values(CodingCase{"OneLine", "0=#80,1=#75", "0=#80,1=#75", "0=#80,1=#75"},
                    CodingCase{"TwoLines", "0=#1\r\n0=#2", "0=#1%$0=#2", "0=#1\r\n0=#2"},
                    CodingCase{"EmptyLineBetween", "0=#1\r\n\r\n0=#2", "0=#1%$%$0=#2",
                               "0=#1\r\n\r\n0=#2"},
                    CodingCase{"LoneLf", "0=#1\n0=#2", "0=#1%$0=#2", "0=#1\r\n0=#2"},
                    CodingCase{"LoneCr", "0=#1\r0=#2", "0=#1%$0=#2", "0=#1\r\n0=#2"},
                    CodingCase{"LfCrIsTwoBreaks", "0=#1\n\r0=#2", "0=#1%$%$0=#2",
                               "0=#1\r\n\r\n0=#2"},
                    CodingCase{"PercentAlone", "0=#%1", "0=#%1", "0=#%1"},
                    CodingCase{"Empty", "", "", ""}),
    [](const testing::TestParamInfo<CodingCase>& info) { return std::string(info.param.name); });

TEST(ScanBytesCoding, DecodesPairsLeftToRight) {
  // The first % is followed by another %, so it is copied; the second pairs with $ and becomes a
  // break; the last $ has no % left and is copied.
  EXPECT_EQ(DecodeScanBytes("%%$$"), "%\r\n$");
  EXPECT_EQ(DecodeScanBytes("%$%$"), "\r\n\r\n");
  EXPECT_EQ(DecodeScanBytes("$%"), "$%");
  EXPECT_EQ(DecodeScanBytes("a%"), "a%");
}

using Items = std::vector<std::string>;

struct LinesCase {
  const char* name;
  std::string script;
  std::vector<Items> lines;
};

// Keeps test listings readable.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class SignatureLines : public testing::TestWithParam<LinesCase> {};

TEST_P(SignatureLines, CountsLinesAndCutsItems) {
  TFormat format;
  format.ScanBytes = GetParam().script;
  ASSERT_EQ(format.CountSignatureLines(), static_cast<int>(GetParam().lines.size()));
  for (std::size_t n = 0; n < GetParam().lines.size(); ++n) {
    EXPECT_EQ(format.GetSignatureItems(static_cast<int>(n)), GetParam().lines[n]) << "line " << n;
  }
}

// Trimming works on the whole script, not on its lines or items: spaces and control characters go
// from both ends, while " 1=#2 " keeps its spaces and 0x7F stops the trimming. An empty line
// inside the script still counts but has no items. One comma at the end adds no item, so "0=#80,"
// gives one item and "0=#80,," gives two, the second empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureLines,
    testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"Blank", " \t\r\n\x01 ", {}},
        LinesCase{"TwoLinesThreeItems", "0=#1, 1=#2 ,2=#3\r\n0=#9", {{"0=#1", " 1=#2 ", "2=#3"}, {"0=#9"}}},
        LinesCase{"BlankLinesAroundTrimmed", "\r\n\r\n0=#1\r\n\r\n0=#2\r\n\r\n",
                  {{"0=#1"}, {}, {"0=#2"}}},
        LinesCase{"LoneCrAndLf", "a\rb\nc", {{"a"}, {"b"}, {"c"}}},
        LinesCase{"TrailingCommaGivesNoItem", "0=#80,", {{"0=#80"}}},
        LinesCase{"TwoTrailingCommas", "0=#80,,", {{"0=#80", ""}}},
        LinesCase{"LeadingComma", ",0=#80", {{"", "0=#80"}}},
        LinesCase{"OnlyComma", "0=#1\r\n,\r\n0=#2", {{"0=#1"}, {""}, {"0=#2"}}},
        LinesCase{"BlankLineInside", "0=#1\r\n  \r\n0=#2", {{"0=#1"}, {"  "}, {"0=#2"}}},
        LinesCase{"TrimsControlCharacters", "\x01\x1f 0=#1 \x7f\x02", {{"0=#1 \x7f"}}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(SignatureLines, IndexOutsideTheLinesThrowsTheListError) {
  TFormat format;
  format.ScanBytes = "0=#1\r\n0=#2";
  // With two lines the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (const int index : {-1, 2, 100}) {
    try {
      (void)format.GetSignatureItems(index);
      FAIL() << "no error for index " << index;
    } catch (const std::out_of_range& error) {
      EXPECT_EQ(std::string(error.what()), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

// SignatureCount changes only when Prepare runs, whereas CountSignatureLines in the tests above
// needs no preparation.
TEST(SignatureLines, PrepareCountsTheCurrentScript) {
  TFormat format;
  EXPECT_FALSE(format.Prepared);
  format.ScanBytes = "0=#1\r\n0=#2";
  format.Prepare();
  EXPECT_TRUE(format.Prepared);
  EXPECT_EQ(format.SignatureCount, 2);
  format.ScanBytes = "0=#1";
  EXPECT_EQ(format.SignatureCount, 2);  // stale until the next preparation
  format.Prepare();
  EXPECT_EQ(format.SignatureCount, 1);
}

}  // namespace
