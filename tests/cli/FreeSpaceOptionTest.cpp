/*
 * Checks that two opposite flags fill one option with three states: empty, true or false. Giving
 * both, or giving one a value, is refused with an error, and the usage text must name both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace cli {
namespace {

using ::testing::HasSubstr;

TEST(FreeSpaceOption, ChoosesTheViewOrTheWholeDriveAndDefaultsToTheSetting) {
  struct Row {
    std::vector<std::string> arguments;
    // Empty when neither flag is given, which is distinct from an explicit false.
    std::optional<bool> freeSpaceOnly;
  };
  // The flags work before or after the source, and the last row shows that repeating one is no
  // conflict.
  for (const Row& row : {Row{{"card.img"}, std::nullopt}, Row{{"--free-space", "card.img"}, true},
                         Row{{"card.img", "--whole-drive"}, false},
                         Row{{"--free-space", "card.img", "--free-space"}, true}}) {
    const ParsedCommandLine parsed = ParseCommandLine(row.arguments);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->freeSpaceOnly, row.freeSpaceOnly) << row.arguments.front();
  }
}

TEST(FreeSpaceOption, TheTwoOptionsExcludeEachOtherAndTakeNoValue) {
  const ParsedCommandLine both = ParseCommandLine({"--free-space", "--whole-drive", "card.img"});
  EXPECT_FALSE(both.options);
  EXPECT_THAT(both.error, HasSubstr("--free-space and --whole-drive exclude each other"));
  const ParsedCommandLine valued = ParseCommandLine({"--free-space=yes", "card.img"});
  EXPECT_FALSE(valued.options);
  EXPECT_THAT(valued.error, HasSubstr("option --free-space takes no value"));
}

TEST(FreeSpaceOption, IsExplainedInTheUsageText) {
  EXPECT_THAT(UsageText, HasSubstr("--free-space"));
  EXPECT_THAT(UsageText, HasSubstr("--whole-drive"));
}

}  // namespace
}  // namespace cli
