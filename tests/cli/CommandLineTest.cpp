/*
 * Passes argument lists, without a program name, to ParseCommandLine and checks either the options
 * it fills in or the error text it gives in their place. Accepted options then go through
 * SettingsWithFlags, which lays them over loaded settings. An option that was not given stays
 * empty instead of taking a default value, and that lets the second step keep the loaded setting.
 * Refusals and setting changes are each covered by a table of rows.
 */
#include "cli/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// For the optional fields EXPECT_FALSE means that no value is held, not that the value is false.
// Read-ahead is the exception here: it is on unless switched off.
TEST(CommandLine, SourceAloneUsesEveryDefault) {
  const auto parsed = ParseCommandLine({"card.img"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->source, "card.img");
  EXPECT_FALSE(parsed.options->outFolder);
  EXPECT_FALSE(parsed.options->overwrite);
  EXPECT_FALSE(parsed.options->sectorsPerRead);
  EXPECT_TRUE(parsed.options->types.empty());
  EXPECT_FALSE(parsed.options->trim);  // the saved setting decides
  EXPECT_FALSE(parsed.options->originalNames);
  EXPECT_TRUE(parsed.options->readAhead);
}

// An empty optional is not equal to false, so the second check proves that --no-trim stores an
// explicit false. Repeating the same flag is accepted; only the opposite pair is refused, in the
// table of bad rows.
TEST(CommandLine, TrimAndNoTrimSetTheOptionEitherWay) {
  EXPECT_EQ(ParseCommandLine({"--trim", "card.img"}).options->trim, true);
  EXPECT_EQ(ParseCommandLine({"card.img", "--no-trim"}).options->trim, false);
  EXPECT_EQ(ParseCommandLine({"--trim", "--trim", "card.img"}).options->trim, true);
}

TEST(CommandLine, OriginalNamesAndNoOriginalNamesSetTheOptionEitherWay) {
  EXPECT_EQ(ParseCommandLine({"--original-names", "card.img"}).options->originalNames, true);
  EXPECT_EQ(ParseCommandLine({"card.img", "--no-original-names"}).options->originalNames, false);
}

TEST(CommandLine, TheHelpNamesTheOriginalNamesOptionsAndWhenTheyFindNothing) {
  EXPECT_THAT(UsageText, HasSubstr("--original-names"));
  EXPECT_THAT(UsageText, HasSubstr("--no-original-names"));
  EXPECT_THAT(UsageText, HasSubstr("reformatted"));
}

TEST(CommandLine, EveryOptionWithItsValue) {
  // Mixes both spellings of a value, as the next argument and after an equals sign. The empty item
  // in png,PDF,,zip is dropped and the case of PDF is kept, which leaves three types.
  const auto parsed = ParseCommandLine({"--out", "/tmp/o", "--types=png,PDF,,zip", "--formats", "f.ini",
                                        "--sectors-per-read", "100", "--retries=0", "--sector-size", "4096",
                                        "--no-overwrite", "--quiet", "--no-read-ahead", "/dev/sdz"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const RecoverOptions& o = *parsed.options;
  EXPECT_EQ(o.outFolder, "/tmp/o");
  EXPECT_THAT(o.types, ElementsAre("png", "PDF", "zip"));
  EXPECT_EQ(o.formatsFile, "f.ini");
  EXPECT_EQ(o.sectorsPerRead, 100);
  // Zero is a valid count and means no retries, while -1 is refused in the table below.
  EXPECT_EQ(o.retries, 0);
  EXPECT_EQ(o.sectorSize, 4096u);
  EXPECT_EQ(o.overwrite, OverwriteAnswer::No);
  EXPECT_TRUE(o.quiet);
  EXPECT_FALSE(o.readAhead);
  EXPECT_EQ(o.source, "/dev/sdz");
}

// Each of these options is accepted on its own, although an empty argument list is refused for
// having no SOURCE.
TEST(CommandLine, ListingsAndHelpNeedNoSource) {
  for (const char* option : {"--list-drives", "--list-formats", "--help", "--version"}) {
    EXPECT_TRUE(ParseCommandLine({option}).options) << option;
  }
}

// A drive letter is exactly one letter and a colon: a missing colon, a trailing backslash or a
// digit makes it something else.
TEST(CommandLine, DriveLetterIsRecognisedInEitherCase) {
  EXPECT_TRUE(IsDriveLetter("E:"));
  EXPECT_TRUE(IsDriveLetter("e:"));
  EXPECT_FALSE(IsDriveLetter("E"));
  EXPECT_FALSE(IsDriveLetter("E:\\"));
  EXPECT_FALSE(IsDriveLetter("1:"));
}

struct BadRow {
  std::vector<std::string> arguments;
  // A fragment that the error must contain, so the rest of the wording may change without breaking
  // the row.
  std::string says;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadRow.
// A failing row then prints as its arguments, for example [x][--out].
void PrintTo(const BadRow& row, std::ostream* os) { for (const auto& a : row.arguments) *os << "[" << a << "]"; }

class BadCommandLineTest : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadCommandLineTest, IsRefusedWithAReason) {
  const auto parsed = ParseCommandLine(GetParam().arguments);
  EXPECT_FALSE(parsed.options);
  EXPECT_THAT(parsed.error, HasSubstr(GetParam().says));
}

// Several rows sit on an edge. The value 12abc is refused whole instead of being read as 12, and
// 256 is refused although it is a power of two. A type list of a single comma has nothing left
// once its empty items are dropped. A flag that takes no value is refused even when given a
// plausible one, such as --trim=1.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadCommandLineTest,
    ::testing::Values(BadRow{{}, "no SOURCE"}, BadRow{{"--bogus", "x"}, "unknown option --bogus"},
                      BadRow{{"a", "b"}, "only one SOURCE"}, BadRow{{"x", "--out"}, "--out needs a value"},
                      BadRow{{"x", "--sectors-per-read", "0"}, "at least 1"},
                      BadRow{{"x", "--sectors-per-read", "12abc"}, "not '12abc'"},
                      BadRow{{"x", "--retries", "-1"}, "at least 0"},
                      BadRow{{"x", "--sector-size", "1000"}, "power of two"},
                      BadRow{{"x", "--sector-size", "256"}, "power of two"},
                      BadRow{{"E:", "--sector-size", "4096"}, "not to a drive letter"},
                      BadRow{{"x", "--types", ","}, "at least one format"},
                      BadRow{{"x", "--types", "png", "--all-types"}, "exclude each other"},
                      BadRow{{"x", "--overwrite", "--no-overwrite"}, "exclude each other"},
                      BadRow{{"x", "--quiet=yes"}, "takes no value"},
                      BadRow{{"x", "--trim", "--no-trim"}, "--trim and --no-trim exclude each other"},
                      BadRow{{"x", "--trim=1"}, "takes no value"},
                      BadRow{{"x", "--no-report", "--report"}, "--report and --no-report exclude each other"},
                      BadRow{{"x", "--report=yes"}, "takes no value"},
                      BadRow{{"x", "--original-names", "--no-original-names"},
                             "--original-names and --no-original-names exclude each other"},
                      BadRow{{"x", "--original-names=1"}, "takes no value"},
                      BadRow{{"x", "--no-read-ahead=1"}, "takes no value"}));

// Each row: the flags given, and what they make of the loaded settings.
struct FlagsRow {
  std::vector<std::string> arguments;
  // Applied to a copy of the loaded settings to build the expected result; an empty function means
  // the flags must change nothing.
  std::function<void(Settings&)> expectedChange;
};

class SettingsWithFlagsTable : public ::testing::TestWithParam<FlagsRow> {};

TEST_P(SettingsWithFlagsTable, FlagsGivenReplaceTheirSettingsAndNothingElse) {
  // The switches all start as true, so a negative flag shows up as a change and a positive one
  // must leave the settings equal. The whole structure is compared, so a flag that also altered
  // another setting would fail its row.
  Settings loaded;
  loaded.RecoveryTargetFolder = "/saved/";
  loaded.RecoveryRetryCount = 4;
  loaded.RecoverySectorsToRead = 300;
  loaded.RecoveryFreeSpaceOnly = true;
  loaded.RecoveryTrimFiles = true;
  loaded.RecoveryAdvancedMode = true;
  loaded.RecoveryWriteReport = true;
  loaded.RecoveryOriginalNames = true;
  const auto parsed = ParseCommandLine(GetParam().arguments);
  ASSERT_TRUE(parsed.options) << parsed.error;
  Settings expected = loaded;
  GetParam().expectedChange(expected);
  EXPECT_EQ(SettingsWithFlags(loaded, *parsed.options), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsWithFlagsTable,
    ::testing::Values(
        FlagsRow{{"x"}, [](Settings&) {}},
        FlagsRow{{"--out", "/o", "x"}, [](Settings& s) { s.RecoveryTargetFolder = "/o"; }},
        FlagsRow{{"--out", "rel/o", "x"},
                 [](Settings& s) { s.RecoveryTargetFolder = (std::filesystem::current_path() / "rel/o").string(); }},
        FlagsRow{{"--sectors-per-read", "7", "x"}, [](Settings& s) { s.RecoverySectorsToRead = 7; }},
        FlagsRow{{"--retries", "0", "x"}, [](Settings& s) { s.RecoveryRetryCount = 0; }},
        FlagsRow{{"--whole-drive", "x"}, [](Settings& s) { s.RecoveryFreeSpaceOnly = false; }},
        FlagsRow{{"--no-trim", "x"}, [](Settings& s) { s.RecoveryTrimFiles = false; }},
        FlagsRow{{"--no-report", "x"}, [](Settings& s) { s.RecoveryWriteReport = false; }},
        FlagsRow{{"--report", "--report", "x"}, [](Settings&) {}},
        FlagsRow{{"--no-original-names", "x"}, [](Settings& s) { s.RecoveryOriginalNames = false; }},
        FlagsRow{{"--free-space", "--trim", "--original-names", "x"}, [](Settings&) {}}));

}  // namespace
}  // namespace cli
