/*
 * Turns text into integers and booleans and checks the results. A table of texts goes straight to
 * ini_text::ParseInteger, which needs no file. A further test writes a scratch file and reads it
 * through TIniFile, so that blanks around a value and the fall back to the caller's default are
 * covered as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/IniFile.h"
#include "support/ScratchFolder.h"

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {
std::string FileIn(const ScratchFolder& folder, const std::string& name) { return folder / name; }
}  // namespace

namespace {

struct IntegerCase {
  std::string text;
  // std::nullopt means that the text must be refused, which keeps a refusal apart from a parsed 0.
  std::optional<std::int32_t> expected;
};

// Keeps test listings readable.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class IniFileInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniFileInteger, ParsesDecimalAndDollarOr0xHex) {
  EXPECT_EQ(ini_text::ParseInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

// Decimal text has to fit a signed 32-bit integer, so 2147483648 is refused. Hex text fills the
// 32-bit pattern instead, so $FFFFFFFF gives -1. Leading zeros do not count against the width:
// $000000001 has nine digits and gives 1, while $100000000 needs 33 bits and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileInteger,
    testing::Values(IntegerCase{"0", 0}, IntegerCase{"42", 42}, IntegerCase{"+42", 42},
                    IntegerCase{"-42", -42}, IntegerCase{"007", 7},
                    IntegerCase{"2147483647", 2147483647},
                    IntegerCase{"-2147483648", -2147483647 - 1},
                    IntegerCase{"2147483648", std::nullopt},
                    IntegerCase{"-2147483649", std::nullopt},
                    IntegerCase{"99999999999999999999", std::nullopt}, IntegerCase{"$10", 16},
                    IntegerCase{"0x10", 16}, IntegerCase{"0X1f", 31},
                    IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$000000001", 1},
                    IntegerCase{"$100000000", std::nullopt}, IntegerCase{"$", std::nullopt},
                    IntegerCase{"0x", std::nullopt}, IntegerCase{"x10", std::nullopt},
                    IntegerCase{"-$10", std::nullopt}, IntegerCase{"", std::nullopt},
                    IntegerCase{"+", std::nullopt}, IntegerCase{"1 2", std::nullopt},
                    IntegerCase{"12a", std::nullopt}, IntegerCase{"yes", std::nullopt}));

TEST(IniFileInteger, ReadIntegerAndReadBoolUseTheDefaultForUnreadableText) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "n.ini");
  WriteTextFile(path, "[s]\nn= 12 \nh=0x20\nbad=twelve\nzero=0\nneg=-3\n");
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("s", "n", 5), 12);
  EXPECT_EQ(ini.ReadInteger("s", "h", 5), 32);
  EXPECT_EQ(ini.ReadInteger("s", "bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("s", "missing", 5), 5);
  EXPECT_FALSE(ini.ReadBool("s", "zero", true));
  // A number other than 1 is true as well, here -3. Text that is no number gives the default,
  // tried below with both values so that neither answer can pass by chance.
  EXPECT_TRUE(ini.ReadBool("s", "neg", false));
  EXPECT_TRUE(ini.ReadBool("s", "bad", true));
  EXPECT_FALSE(ini.ReadBool("s", "bad", false));
}

}  // namespace
