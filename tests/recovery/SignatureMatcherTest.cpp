/*
 * Checks the signature matcher from the bottom up: reading one number, compiling one line of
 * items, then finding the format that a sector starts. A compiled line carries its byte tests and
 * how it ends, and the matcher takes such lines format by format. Each matcher here is used in the
 * same order: Clear, AddFormat with rising numbers, Finish, then Find. Find gets a pointer to the
 * sector and the whole buffer around it, so a test may look before the sector. The cases fix the
 * order of precedence: earlier formats win, and a stop closes one format without ending the
 * search.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "recovery/SignatureMatcher.h"

namespace {

struct NumberCase {
  std::string text;
  std::optional<std::int32_t> expected;
};

// GoogleTest finds this by its name and prints the quoted text when a case fails, which makes
// blanks visible.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class SignatureNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(SignatureNumber, ReadsTheIntegerSyntax) {
  EXPECT_EQ(ReadSignatureNumber(GetParam().text), GetParam().expected);
}

// Blanks and control characters around a number are dropped, and a sign is accepted before decimal
// digits but not before a hex prefix. Hex is read as a 32-bit pattern, so $FFFFFFFF is -1; leading
// zeros do not count, so $00000000FF is 255, while $100000000 needs a 33rd bit and gives nothing.
// The literal with \x01 is split in two because the escape would otherwise swallow the digits 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureNumber,
    testing::Values(
        NumberCase{"80", 80}, NumberCase{" 80 ", 80}, NumberCase{"\t\r\x01" "80\x1f", 80},
        NumberCase{"+80", 80}, NumberCase{"-1", -1}, NumberCase{"0", 0}, NumberCase{"-0", 0},
        NumberCase{"000080", 80}, NumberCase{"2147483647", 2147483647},
        NumberCase{"-2147483648", -2147483647 - 1}, NumberCase{"2147483648", std::nullopt},
        NumberCase{"-2147483649", std::nullopt}, NumberCase{"123456789012345678901234567890", std::nullopt},
        NumberCase{"$50", 0x50}, NumberCase{"x50", 0x50}, NumberCase{"X50", 0x50},
        NumberCase{"0x50", 0x50}, NumberCase{"0X50", 0x50}, NumberCase{"$4b", 0x4B},
        NumberCase{"$FFFFFFFF", -1}, NumberCase{"$80000000", -2147483647 - 1},
        NumberCase{"$00000000FF", 255}, NumberCase{"$100000000", std::nullopt},
        NumberCase{"0x0x1", std::nullopt}, NumberCase{"$", std::nullopt}, NumberCase{"x", std::nullopt},
        NumberCase{"0x", std::nullopt}, NumberCase{"-$1", std::nullopt}, NumberCase{"+0x1", std::nullopt},
        NumberCase{"+", std::nullopt}, NumberCase{"-", std::nullopt}, NumberCase{"", std::nullopt},
        NumberCase{"   ", std::nullopt}, NumberCase{"1 0", std::nullopt}, NumberCase{"$1 0", std::nullopt},
        NumberCase{"zz", std::nullopt}, NumberCase{"1e3", std::nullopt}, NumberCase{"$g", std::nullopt},
        NumberCase{"0b1", std::nullopt}, NumberCase{"++1", std::nullopt}, NumberCase{"#1", std::nullopt}));

struct CompileCase {
  const char* name;
  std::vector<std::string> items;
  // Expected offset and value pairs, including those kept from before a stop.
  std::vector<std::pair<std::int32_t, int>> tests;
  LineEnd end;
};

void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

class SignatureLineCompile : public testing::TestWithParam<CompileCase> {};

TEST_P(SignatureLineCompile, KeepsTestsAndHowTheLineEnds) {
  const CompiledLine line = CompileSignatureLine(GetParam().items);
  std::vector<std::pair<std::int32_t, int>> tests;
  // Copied into plain pairs so that the expected lists can be compared and printed directly.
  for (const SignatureTest& t : line.Tests) tests.emplace_back(t.Offset, t.Value);
  EXPECT_EQ(tests, GetParam().tests);
  EXPECT_EQ(line.End, GetParam().end);
}

// Values keep their low byte: 336 - 256 = 80, and $1FF gives 255. An item without "=" or "#" is
// skipped in the middle of a line, but as the last item it makes the line unable to match. The
// offset is read before the "#" is looked for, so "q=1" stops although it has no "#". The split is
// at the first "=" and the first "#" after it, so "1=a#b=#2" has the value "b=#2", which is
// unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureLineCompile,
    testing::Values(
        CompileCase{"Empty", {}, {}, LineEnd::NeverMatches},
        CompileCase{"TwoItems", {"0=#80", " 1 = #75"}, {{0, 80}, {1, 75}}, LineEnd::Matches},
        CompileCase{"LowByteOfValue", {"0=#336", "1=#-1", "2=#$1FF"}, {{0, 80}, {1, 255}, {2, 255}},
                    LineEnd::Matches},
        CompileCase{"SkippedMiddle", {"0=#1", "note", "1=x", "2=#3"}, {{0, 1}, {2, 3}}, LineEnd::Matches},
        CompileCase{"SkippedLast", {"0=#1", "note"}, {{0, 1}}, LineEnd::NeverMatches},
        CompileCase{"LastWithoutHash", {"0=#1", "1=2"}, {{0, 1}}, LineEnd::NeverMatches},
        CompileCase{"EmptyLast", {"0=#1", ""}, {{0, 1}}, LineEnd::NeverMatches},
        CompileCase{"UnreadableValue", {"0=#80", "1=#zz", "2=#1"}, {{0, 80}}, LineEnd::StopsDetection},
        CompileCase{"UnreadableOffset", {"0=#80", "q=#1"}, {{0, 80}}, LineEnd::StopsDetection},
        CompileCase{"UnreadableOffsetWithoutHash", {"q=1", "0=#1"}, {}, LineEnd::StopsDetection},
        CompileCase{"EmptyOffset", {"=#1"}, {}, LineEnd::StopsDetection},
        CompileCase{"EmptyValue", {"0=#"}, {}, LineEnd::StopsDetection},
        CompileCase{"FirstEqualsAndFirstHashAfterIt", {"1=a#b=#2"}, {}, LineEnd::StopsDetection},
        CompileCase{"HashBeforeEqualsIgnored", {"#5=#6"}, {}, LineEnd::StopsDetection},
        CompileCase{"SecondHashIsPartOfValue", {"0=##1"}, {}, LineEnd::StopsDetection},
        CompileCase{"TextBetweenIgnored", {"0 = byte #80"}, {{0, 80}}, LineEnd::Matches}),
    [](const testing::TestParamInfo<CompileCase>& info) { return std::string(info.param.name); });

// A line that stops before any test is always reached when no earlier line of
// its format matched: the format's later lines never count, the next format does.
TEST(SignatureMatcher, AlwaysStoppingLineClosesOnlyItsFormat) {
  SignatureMatcher matcher;
  matcher.Clear();
  // Byte 1 fails the first line and meets the stop, so the third line, which would match, is not
  // used and format 1 answers. Byte 3 matches nothing, and the expected kind is NoStart, not
  // Stopped, since the stopping line has no test before its bad number.
  matcher.AddFormat(0, {CompileSignatureLine({"0=#2"}), CompileSignatureLine({"q=#1"}), CompileSignatureLine({"0=#1"})});
  matcher.AddFormat(1, {CompileSignatureLine({"0=#1"})});
  matcher.Finish();
  const std::vector<std::uint8_t> one{1}, two{2}, three{3};
  EXPECT_EQ(matcher.Find(one.data(), one).Format, 1);
  EXPECT_EQ(matcher.Find(two.data(), two).Format, 0);
  EXPECT_EQ(matcher.Find(three.data(), three).Kind, MatchKind::NoStart);
}

TEST(SignatureMatcher, EarlierLineWinsAcrossOffsetGroups) {
  SignatureMatcher matcher;
  matcher.Clear();
  // The test at offset 4 comes first here although the other formats begin at offset 0; grouping
  // lines by offset must not let format 1 overtake this one.
  matcher.AddFormat(0, {CompileSignatureLine({"4=#9", "0=#1"})});
  matcher.AddFormat(1, {CompileSignatureLine({"0=#1"})});
  matcher.AddFormat(2, {CompileSignatureLine({"0=#1", "1=#zz"})});
  matcher.Finish();
  std::vector<std::uint8_t> sector{1, 0, 0, 0, 9};
  EXPECT_EQ(matcher.Find(sector.data(), sector).Format, 0);
  // Format 0 now fails on byte 4, and format 1 answers before the unreadable number in format 2
  // matters.
  sector[4] = 8;
  EXPECT_EQ(matcher.Find(sector.data(), sector).Format, 1);
}

// A line that reaches an unreadable number ends its format; later formats
// are still tried, and Stopped says so only when none of them matches.
TEST(SignatureMatcher, StopEndsOnlyItsOwnFormat) {
  SignatureMatcher matcher;
  matcher.Clear();
  // With byte 1 equal to 5 the first line runs into the bare "$" and closes the format, so its
  // second line is not tried even though byte 0 is 0.
  matcher.AddFormat(0, {CompileSignatureLine({"1=#5", "2=#$"}), CompileSignatureLine({"0=#0"})});
  matcher.AddFormat(1, {CompileSignatureLine({"0=#0", "3=#7"})});
  matcher.AddFormat(2, {CompileSignatureLine({"0=#0", "3=#8"})});
  matcher.Finish();
  std::vector<std::uint8_t> sector{0, 5, 0, 7};
  EXPECT_EQ(matcher.Find(sector.data(), sector).Kind, MatchKind::Start);
  EXPECT_EQ(matcher.Find(sector.data(), sector).Format, 1);
  sector[3] = 8;
  EXPECT_EQ(matcher.Find(sector.data(), sector).Format, 2);
  // Formats 1 and 2 want 7 or 8 at offset 3, so 9 leaves the stop in format 0 as the only outcome
  // to report.
  sector[3] = 9;
  EXPECT_EQ(matcher.Find(sector.data(), sector).Kind, MatchKind::Stopped);
  sector[1] = 6;  // the unreadable number is not reached: format 0's second line answers
  EXPECT_EQ(matcher.Find(sector.data(), sector).Kind, MatchKind::Start);
  EXPECT_EQ(matcher.Find(sector.data(), sector).Format, 0);
}

// Lines that test two neighbouring bytes are turned away by that pair first;
// the answer must stay the walk's: a pair at the buffer's edge, a pair before
// the sector, a line wanting two values of one byte, a line whose pair
// comes after its first test, and a line with no pair at all.
struct PairCase {
  const char* name;
  // The whole buffer, including bytes that lie before the sector.
  std::vector<std::uint8_t> buffer;
  std::size_t sector;  // where the sector starts in the buffer
  int format;          // -1: no start
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class SignatureMatcherPairs : public testing::TestWithParam<PairCase> {};

TEST_P(SignatureMatcherPairs, AnswersAsTheWalk) {
  SignatureMatcher matcher;
  matcher.Clear();
  matcher.AddFormat(0, {CompileSignatureLine({"2=#7", "3=#8"})});
  matcher.AddFormat(1, {CompileSignatureLine({"0=#1", "0=#2", "1=#3"})});  // never passes
  // This pair straddles the sector's start, so it needs one byte in front of the sector.
  matcher.AddFormat(2, {CompileSignatureLine({"-1=#4", "0=#5"})});
  // The neighbouring pair is at offsets 0 and 1, behind a first test at offset 5.
  matcher.AddFormat(3, {CompileSignatureLine({"5=#6", "0=#1", "1=#3"})});
  // Offsets 0 and 2 are not neighbours, so this line has no pair to be filtered by.
  matcher.AddFormat(4, {CompileSignatureLine({"0=#1", "2=#9"})});
  matcher.Finish();
  const PairCase& c = GetParam();
  const MatchAnswer answer = matcher.Find(c.buffer.data() + c.sector, c.buffer);
  EXPECT_EQ(answer.Kind, c.format < 0 ? MatchKind::NoStart : MatchKind::Start);
  // A miss must also report format -1, not a leftover number.
  EXPECT_EQ(answer.Format, c.format);
}

// In PairCutByTheBufferEnd offset 3 lies just past three bytes, so the test fails instead of
// reading on. PairBeforeTheSector starts at index 1, so offset -1 finds the 4; PairBeforeTheBuffer
// starts at index 0 and has nothing there. In the last case formats 0 and 3 both fit, and the
// lower number wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureMatcherPairs,
    testing::Values(PairCase{"PairInside", {0, 0, 7, 8}, 0, 0},
                    PairCase{"PairCutByTheBufferEnd", {0, 0, 7}, 0, -1},
                    PairCase{"PairBeforeTheSector", {4, 5, 0}, 1, 2},
                    PairCase{"PairBeforeTheBuffer", {5, 0, 0}, 0, -1},
                    PairCase{"TwoValuesOfOneByteNeverPass", {1, 3, 0, 0, 0, 0}, 0, -1},
                    PairCase{"PairAfterTheFirstTest", {1, 3, 0, 0, 0, 6}, 0, 3},
                    PairCase{"NoPairAtAll", {1, 0, 9}, 0, 4},
                    PairCase{"EarlierFormatWinsAcrossPairs", {1, 3, 7, 8, 0, 6}, 0, 0}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace
