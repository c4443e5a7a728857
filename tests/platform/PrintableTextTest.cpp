/*
 * Checks how text from outside is made fit to show on a terminal, both bare and in quotes. A table
 * of cases feeds the same text and byte limit to both functions, and a separate test makes sure a
 * huge input still gives a short line.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/PrintableText.h"

namespace {

using platform::EscapedForDisplay;
using platform::QuotedForDisplay;

// The limit counts bytes of the input text, not of the longer escaped result.
struct ShownCase {
  std::string text;
  std::size_t maxBytes;
  std::string escaped;  // EscapedForDisplay
  std::string quoted;   // QuotedForDisplay
};

// googletest finds this by argument lookup and uses it to print a failing case, so control bytes
// in the text reach the log in escaped form.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.quoted; }

class PrintableText : public testing::TestWithParam<ShownCase> {};

TEST_P(PrintableText, EscapesWhatATerminalWouldActOnAndCutsLongText) {
  EXPECT_EQ(EscapedForDisplay(GetParam().text, GetParam().maxBytes), GetParam().escaped);
  EXPECT_EQ(QuotedForDisplay(GetParam().text, GetParam().maxBytes), GetParam().quoted);
}

// A double quote is escaped in the quoted form alone, while a backslash is doubled in both. The
// text with a zero byte needs its explicit length, or it would end at the zero. With limit 3, the
// two-byte letter in the last case would be cut in half, so the result stops after 2 bytes and
// still reports all 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableText,
    testing::Values(
        ShownCase{"E: /home/me/card.img", 120, "E: /home/me/card.img", "\"E: /home/me/card.img\""},
        ShownCase{"", 120, "", "\"\""},
        ShownCase{"a\tb\r\nc", 120, "a\\tb\\r\\nc", "\"a\\tb\\r\\nc\""},
        ShownCase{"\x1b[2J\x07\x7f", 120, "\\x1B[2J\\x07\\x7F", "\"\\x1B[2J\\x07\\x7F\""},
        ShownCase{std::string("a\0b", 3), 120, "a\\x00b", "\"a\\x00b\""},
        ShownCase{"back\\slash \"quoted\"", 120, "back\\\\slash \"quoted\"", "\"back\\\\slash \\\"quoted\\\"\""},
        // UTF-8 letters stay; a C1 control (U+009B, a terminal's CSI) and stray bytes do not.
        ShownCase{"Kart\xc3\xa9 \xe2\x82\xac", 120, "Kart\xc3\xa9 \xe2\x82\xac", "\"Kart\xc3\xa9 \xe2\x82\xac\""},
        ShownCase{"\xc2\x9b" "31m", 120, "\\xC2\\x9B31m", "\"\\xC2\\x9B31m\""},
        ShownCase{"\xff\xc3(\xe2\x82", 120, "\\xFF\\xC3(\\xE2\\x82", "\"\\xFF\\xC3(\\xE2\\x82\""},
        ShownCase{"\xc0\xaf \xed\xa0\x80", 120, "\\xC0\\xAF \\xED\\xA0\\x80", "\"\\xC0\\xAF \\xED\\xA0\\x80\""},
        ShownCase{"abcdefgh", 5, "abcde... (8 bytes in all)", "\"abcde\"... (8 bytes in all)"},
        ShownCase{"abcde", 5, "abcde", "\"abcde\""},
        // A cut never splits a character.
        ShownCase{"ab\xc3\xa9z", 3, "ab... (5 bytes in all)", "\"ab\"... (5 bytes in all)"}));

TEST(PrintableTextLength, AHugeLineGivesAShortLine) {
  const std::string line(50'000'000, '\x1b');
  const std::string shown = QuotedForDisplay(line);
  // An escape byte grows to four characters, \x1B, hence the factor 4. The two quotes, the dots
  // and the 23-character note take 29 more, which fits in the 40.
  EXPECT_LT(shown.size(), 4 * platform::kShownTextBytes + 40);
  EXPECT_NE(shown.find("(50000000 bytes in all)"), std::string::npos) << shown;
}

}  // namespace
