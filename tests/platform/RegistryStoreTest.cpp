/*
 * Checks the text form of the registry store: parsing, formatting, lookup and editing in memory,
 * without touching a file. Text goes through Parse into keys and values, and Format turns them
 * back into text. Parse does not fail on bad input; it keeps what it can read and reports the rest
 * through Damaged. Many tests compare two stores by their Format output, so that output has to
 * depend on the content and not on how the input was written.
 */
#include <gtest/gtest.h>

#include "platform/RegistryStore.h"

using platform::RegistryStore;
using platform::TRegDataType;

namespace {

// Answers null both for a missing key and for a missing value. A test that has to tell the two
// apart must call FindKey itself.
const platform::RegistryValue* ValueOf(const RegistryStore& store, const std::string& key,
                                       const std::string& name) {
  const platform::RegistryKey* found = store.FindKey(key);
  return found ? RegistryStore::FindValue(*found, name) : nullptr;
}

}  // namespace

// One value line without its line end, and what it should parse to. The line must name the value
// V, since the tests look for that. The text stays empty for types that are not strings, and the
// number stays 0 for those that are not dword.
struct ValueLineCase {
  const char* line;
  TRegDataType type;
  const char* text;
  std::uint32_t number;
};

class RegistryValueLineTest : public testing::TestWithParam<ValueLineCase> {};

TEST_P(RegistryValueLineTest, ParsesTypeAndData) {
  // A value needs a key above it, or the store would count as damaged.
  const auto store = RegistryStore::Parse(std::string("[K]\n") + GetParam().line + "\n");
  EXPECT_FALSE(store.Damaged());
  const auto* value = ValueOf(store, "K", "V");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type, GetParam().type);
  EXPECT_EQ(value->text, GetParam().text);
  EXPECT_EQ(value->number, GetParam().number);
}

TEST_P(RegistryValueLineTest, FormatsBackToTheSameLine) {
  const auto store = RegistryStore::Parse(std::string("[K]\n") + GetParam().line + "\n");
  const std::string text = store.Format();
  // The line ends on both sides make this match a whole line, so extra characters before or after
  // the value would fail.
  EXPECT_NE(text.find(std::string("\n") + GetParam().line + "\n"), std::string::npos) << text;
  // Formatting must settle after one pass: parsing its own output and formatting again may not
  // change a byte.
  EXPECT_EQ(RegistryStore::Parse(text).Format(), text);
}

// The dword digits are hexadecimal, so 00001388 is 4096 + 768 + 128 + 8 = 5000, and ffffffff is
// the largest value that fits. hex(7) has no type of its own here and reads as rdUnknown, yet its
// data must survive the round trip unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegistryValueLineTest,
    testing::Values(ValueLineCase{R"("V"="plain text")", TRegDataType::rdString, "plain text", 0},
                    ValueLineCase{R"("V"="")", TRegDataType::rdString, "", 0},
                    ValueLineCase{R"("V"="C:\\Docs\\\"q\"")", TRegDataType::rdString,
                                  "C:\\Docs\\\"q\"", 0},
                    ValueLineCase{R"("V"="two\nlines\r")", TRegDataType::rdString,
                                  "two\nlines\r", 0},
                    ValueLineCase{R"("V"="Grüße = [x]")", TRegDataType::rdString, "Grüße = [x]", 0},
                    ValueLineCase{R"("V"=str(2):"%HOME%/x")", TRegDataType::rdExpandString,
                                  "%HOME%/x", 0},
                    ValueLineCase{"\"V\"=dword:00001388", TRegDataType::rdInteger, "", 5000},
                    ValueLineCase{"\"V\"=dword:ffffffff", TRegDataType::rdInteger, "", 0xFFFFFFFFu},
                    ValueLineCase{"\"V\"=hex:01,02,ff", TRegDataType::rdBinary, "", 0},
                    ValueLineCase{"\"V\"=hex(7):41,00,00,00", TRegDataType::rdUnknown, "", 0}));

TEST(RegistryStore, ReadsWhatItCanOfAGarbledFileAndSaysSo) {
  // Each kind of damage stands among good lines. The key with a doubled backslash is refused, and
  // the value below it must be dropped rather than fall to the key before it. Naming Software\Good
  // again then resumes that key.
  const auto store = RegistryStore::Parse(
      "[Software\\Good]\n"
      "\"Kept\"=dword:00000007\n"
      "\"Broken\"=dword:xyz\n"
      "\"Unterminated\"=\"abc\n"
      "garbage \x01\x02 here\n"
      "[Software\\Bad\\\\Key]\n"
      "\"Lost\"=\"belongs to a bad key\"\n"
      "[Software\\Good]\n"
      "\"Also\"=\"kept\"\n");
  EXPECT_TRUE(store.Damaged());
  ASSERT_NE(ValueOf(store, "Software\\Good", "Kept"), nullptr);
  EXPECT_EQ(ValueOf(store, "Software\\Good", "Kept")->number, 7u);
  EXPECT_EQ(ValueOf(store, "Software\\Good", "Also")->text, "kept");
  EXPECT_EQ(ValueOf(store, "Software\\Good", "Broken"), nullptr);
  EXPECT_EQ(ValueOf(store, "Software\\Good", "Unterminated"), nullptr);
  // This would be found if a refused key line left the previous key current.
  EXPECT_EQ(ValueOf(store, "Software\\Good", "Lost"), nullptr);
}

TEST(RegistryStore, ValuesBeforeAnyKeyAreDamage) {
  EXPECT_TRUE(RegistryStore::Parse("\"Orphan\"=dword:00000001\n").Damaged());
}

TEST(RegistryStore, CleanFileWithCommentsAndWindowsLineEndsIsNotDamaged) {
  // The header line, the comment, the blank lines and the carriage returns are all accepted. The
  // returns must not end up in the key name or in the data.
  const auto store = RegistryStore::Parse(
      "Windows Registry Editor Version 5.00\r\n; a comment\r\n\r\n[A\\B]\r\n\"X\"=\"y\"\r\n");
  EXPECT_FALSE(store.Damaged());
  EXPECT_EQ(ValueOf(store, "A\\B", "X")->text, "y");
}

TEST(RegistryStore, NamesCompareWithoutRegardToCase) {
  const auto store = RegistryStore::Parse("[Software\\Vandorel]\n\"RetryCount\"=dword:00000002\n");
  ASSERT_NE(ValueOf(store, "SOFTWARE\\vandorel", "retrycount"), nullptr);
  EXPECT_EQ(ValueOf(store, "SOFTWARE\\vandorel", "retrycount")->number, 2u);
}

// A key written twice is one key; a value written twice keeps its first
// spelling and its last data, as setting it again would.
TEST(RegistryStore, RepeatedKeysAndValuesMergeUnderTheirFirstSpelling) {
  const auto store = RegistryStore::Parse(
      "[A\\B]\n\"Count\"=dword:00000001\n\"Name\"=\"x\"\n"
      "[a\\b]\n\"COUNT\"=dword:00000002\n"
      "[A]\n\"Other\"=\"y\"\n");
  // Repeats are merged without counting as damage.
  EXPECT_FALSE(store.Damaged());
  // The expected text lists [A] before [A\B], although the input named it last, so the order of
  // keys in the output does not follow the order in which they were read. Count ends as 2 but
  // keeps the spelling of its first line.
  EXPECT_EQ(store.Format(), RegistryStore::Parse("[A]\n\"Other\"=\"y\"\n"
                                                 "[A\\B]\n\"Count\"=dword:00000002\n\"Name\"=\"x\"\n")
                                .Format());
}

// Long hex data continued over many lines reads as one value.
TEST(RegistryStore, HexDataOverManyLinesIsOneValue) {
  std::string text = "[K]\n\"Blob\"=hex:00";
  // Each turn adds a comma, a backslash that continues the line, and an indented byte on the next
  // line.
  for (int i = 0; i < 1000; ++i) text += ",\\\n  01";
  const auto store = RegistryStore::Parse(text + "\n");
  ASSERT_NE(ValueOf(store, "K", "Blob"), nullptr);
  // The raw data keeps its hex: prefix, while the backslashes, line ends and indents are gone. The
  // result is 00 followed by 1000 times 01.
  EXPECT_EQ(ValueOf(store, "K", "Blob")->raw, "hex:00" + [] {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += ",01";
    return bytes;
  }());
}

TEST(RegistryStore, AddingAKeyAddsItsParents) {
  RegistryStore store;
  store.AddKey("Software\\Vandorel\\File Salvix Pro\\Global");
  EXPECT_NE(store.FindKey("Software"), nullptr);
  EXPECT_NE(store.FindKey("Software\\Vandorel"), nullptr);
  EXPECT_NE(store.FindKey("Software\\Vandorel\\File Salvix Pro"), nullptr);
  EXPECT_NE(store.FindKey("Software\\Vandorel\\File Salvix Pro\\Global"), nullptr);
}

TEST(RegistryStore, SettingAValueReplacesItsTypeButKeepsItsName) {
  auto store = RegistryStore::Parse("[K]\n\"Count\"=\"5\"\n");
  platform::RegistryValue value;
  // Differs from the stored name in case alone, so it must replace the existing value and not add
  // a second one.
  value.name = "COUNT";
  value.type = TRegDataType::rdInteger;
  value.number = 1;
  // SetValue works on the key found inside the store, so the change shows in the next Format
  // without any further step.
  RegistryStore::SetValue(*store.FindKey("K"), value);
  EXPECT_EQ(store.Format(), RegistryStore::Parse("[K]\n\"Count\"=dword:00000001\n").Format());
}

struct KeyPathCase {
  const char* path;
  bool valid;
};

class KeyPathTest : public testing::TestWithParam<KeyPathCase> {};

// Empty names arise from a leading, trailing or doubled backslash, or from an empty path. A line
// end is refused as well, because a key is stored as a single bracketed line and would be split by
// it.
TEST_P(KeyPathTest, AcceptsOnlyNonEmptyNamesBetweenSingleBackslashes) {
  EXPECT_EQ(platform::IsValidKeyPath(GetParam().path), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Paths, KeyPathTest,
                         testing::Values(KeyPathCase{"Software", true},
                                         KeyPathCase{"Software\\Vandorel\\File Salvix Pro", true},
                                         KeyPathCase{"", false}, KeyPathCase{"\\Software", false},
                                         KeyPathCase{"Software\\", false},
                                         KeyPathCase{"Software\\\\X", false},
                                         KeyPathCase{"Soft\nware", false}));

// Whatever the file holds, reading never fails and what is written back reads
// back to the same store, undamaged.
TEST(RegistryStore, AnyTextReadsAndItsRewriteIsStable) {
  // Fragments of the syntax, whole and broken, mixed with stray bytes. Joined at random they give
  // far more near-valid lines than random bytes would.
  const std::string pieces[] = {"[",   "]",  "\\",  "\"", "=",      "dword:", "str(2):", "hex:",
                                "@",   "\n", "\r\n", "a",  "Key",   "0f",     ",",       ";",
                                "\\\"", "\\n", "\\\\", " ", "\x01", "\xff",   "ffffffff", "[K]\n"};
  // A fixed seed makes a failing round repeat exactly.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken.
    return seed >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // From 0 to 39 pieces, so empty text is tried too.
    const int count = static_cast<int>(next() % 40);
    for (int i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
    // The first parse may well report damage, which is not checked. The claim is about the text
    // written from it.
    const std::string written = RegistryStore::Parse(text).Format();
    const auto reread = RegistryStore::Parse(written);
    EXPECT_FALSE(reread.Damaged()) << "from: " << testing::PrintToString(text);
    EXPECT_EQ(reread.Format(), written) << "from: " << testing::PrintToString(text);
  }
}
