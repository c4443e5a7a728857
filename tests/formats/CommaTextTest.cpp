/*
 * Checks the text form of a list of strings, as ToCommaText writes it and FromCommaText reads it.
 * The first table holds pairs that must match in both directions, so each row runs as two tests:
 * items to text and text to items. The second table goes through the reader alone and shows how it
 * treats loose spacing, unclosed quotes and control characters. Each row's name becomes the end of
 * its test's name.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formats/CommaText.h"

namespace {

using Items = std::vector<std::string>;

struct CommaCase {
  // GoogleTest takes only letters, digits and underscores here, and the name must be unique within
  // its table.
  const char* name;
  Items items;
  std::string text;
};

// Keeps test listings readable.
void PrintTo(const CommaCase& c, std::ostream* os) { *os << c.name; }

class CommaTextBothWays : public testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextBothWays, WritesThisText) { EXPECT_EQ(ToCommaText(GetParam().items), GetParam().text); }

TEST_P(CommaTextBothWays, ReadsTheItemsBack) { EXPECT_EQ(FromCommaText(GetParam().text), GetParam().items); }

// An item is quoted when it holds a blank, a control character, a comma or a quote, and quotes
// inside are doubled: say "hi" becomes "say ""hi""". Semicolons, equals signs and brackets need no
// quotes. A single empty item must be written as "" because an empty text already means no items,
// while two empty items are just a comma. The Nul row gives its lengths, 3 and 5, since a plain
// literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextBothWays,
    testing::Values(
        CommaCase{"Empty", {}, ""}, CommaCase{"One", {"JPEG"}, "JPEG"},
        CommaCase{"Several", {"JPEG", "PNG", "ZIP"}, "JPEG,PNG,ZIP"},
        CommaCase{"Blank", {"JPEG Image", "PNG"}, "\"JPEG Image\",PNG"},
        CommaCase{"Comma", {"a,b"}, "\"a,b\""},
        CommaCase{"Quote", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
        CommaCase{"QuoteOnly", {"\""}, "\"\"\"\""},
        CommaCase{"Tab", {"a\tb"}, "\"a\tb\""},
        CommaCase{"Nul", {std::string("a\0b", 3)}, std::string("\"a\0b\"", 5)},
        CommaCase{"LeadingAndTrailingBlanks", {" a ", "b"}, "\" a \",b"},
        CommaCase{"OnlyEmptyTitle", {""}, "\"\""},
        CommaCase{"EmptyFirst", {"", "a"}, ",a"},
        CommaCase{"EmptyLast", {"a", ""}, "a,"},
        CommaCase{"EmptyMiddle", {"a", "", "b"}, "a,,b"},
        CommaCase{"TwoEmpty", {"", ""}, ","},
        CommaCase{"OptionsAndSemicolon", {"options", ";", " ; "}, "options,;,\" ; \""},
        CommaCase{"SemicolonsAndEquals", {"a;b", "x=y", "[s]"}, "a;b,x=y,[s]"}),
    [](const testing::TestParamInfo<CommaCase>& info) { return std::string(info.param.name); });

// Here the text is the input and the items are the result; nothing is written back, so the text
// needn't be in the writer's form.
struct ReadCase {
  const char* name;
  std::string text;
  Items items;
};

// Keeps test listings readable.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CommaTextRead : public testing::TestWithParam<ReadCase> {};

TEST_P(CommaTextRead, SplitsAsTheCatalogueReadsIt) { EXPECT_EQ(FromCommaText(GetParam().text), GetParam().items); }

// Outside quotes, blanks and control characters end an item just as a comma does, so "a b,c" has
// three items. A comma as the very last character adds an empty item, but "a, " gives only a,
// because a blank follows the comma. In the last row the literal is split after \x01, since the
// letter a would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextRead,
    testing::Values(
        ReadCase{"BlanksAroundItemsSkipped", "  a ,  b  ", {"a", "b"}},
        ReadCase{"BlankSeparatesUnquoted", "a b,c", {"a", "b", "c"}},
        ReadCase{"CommaAtVeryEndGivesEmptyItem", "a,", {"a", ""}},
        ReadCase{"CommaThenBlankAtEndGivesNothing", "a, ", {"a"}},
        ReadCase{"LeadingComma", ",a", {"", "a"}},
        ReadCase{"UnclosedQuoteRunsToEnd", "\"a,b", {"a,b"}},
        ReadCase{"TextAfterClosingQuoteIsNextItem", "\"a\"b,c", {"a", "b", "c"}},
        ReadCase{"OnlyBlanks", " \t ", {}},
        ReadCase{"NulOutsideQuotesSeparates", std::string("a\0b", 3), {"a", "b"}},
        ReadCase{"ControlCharactersSkipped", "\x01" "a\x1f,b", {"a", "b"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
