/*
 * Looks values up in ini files and checks which line answers for a section and key, how its value
 * is trimmed and unquoted, and when the caller's default comes back instead. The rows of a table
 * each get a scratch file of their own, which is read once. The separate tests cover absent files,
 * changes made while a reader exists, many sections and very long lines.
 */
#include <gtest/gtest.h>

#include <filesystem>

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

struct ReadCase {
  const char* name;
  std::string text;
  std::string section;
  std::string key;
  std::string expected;  // "<default>" when the default must come back
};

// Keeps test listings readable.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// No row has this text as a value, so an empty value and a missing key stay apart: "k=" must give
// "", an absent k must give this marker.
const std::string kDefault = "<default>";

// All bytes of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the NUL that ends the literal, so N - 1 drops that one and keeps those inside. Built
  // from the bare pointer, the string would stop at the first NUL, and the BinaryJunk row, which
  // starts with one, would be empty.
  return std::string(literal, N - 1);
}

class IniFileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, AnswersTheValueOrTheDefault) {
  const ReadCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = FileIn(folder, "test.ini");
  WriteTextFile(path, c.text);
  EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, kDefault), c.expected);
}

// Blanks are trimmed before quotes are dropped: from two blanks, " a " in quotes and two blanks,
// the outer blanks go first, then one pair of quotes, and the blanks inside stay. A lone quote is
// first and last character at once but no pair, so it is kept. In the NulInsideValue row the
// lengths 10 and 3 are given by hand because they count a NUL in the middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileRead,
    testing::Values(
        ReadCase{"Plain", "[s]\nk=v\n", "s", "k", "v"},
        ReadCase{"SectionCaseIgnored", "[Options]\nk=v\n", "options", "k", "v"},
        ReadCase{"KeyCaseIgnored", "[s]\nFormats_List=v\n", "s", "formats_list", "v"},
        ReadCase{"BlanksAroundKeyAndValue", "[s]\n  k \t=  v w \t\n", "s", "k", "v w"},
        ReadCase{"BlanksInsideBrackets", "[ s ]\nk=v\n", "s", "k", "v"},
        ReadCase{"CrLfLines", "[s]\r\nk=v\r\nl=w\r\n", "s", "k", "v"},
        ReadCase{"CrOfLastLineWithoutLf", "[s]\nk=v\r", "s", "k", "v"},
        ReadCase{"NoFinalNewline", "[s]\nk=v", "s", "k", "v"},
        ReadCase{"OnePairOfQuotesDropped", "[s]\nk=\"a b\"\n", "s", "k", "a b"},
        ReadCase{"OnlyOnePairDropped", "[s]\nk=\"\"a\"\"\n", "s", "k", "\"a\""},
        ReadCase{"QuotesNotEnclosingWholeValueKept", "[s]\nk=\"a\",\"b\" c\n", "s", "k", "\"a\",\"b\" c"},
        ReadCase{"QuotesAfterBlanksDropped", "[s]\nk=  \" a \"  \n", "s", "k", " a "},
        ReadCase{"LoneQuoteKept", "[s]\nk=\"\n", "s", "k", "\""},
        ReadCase{"TwoQuotesGiveEmpty", "[s]\nk=\"\"\n", "s", "k", ""},
        ReadCase{"EmptyValueIsNotMissing", "[s]\nk=\n", "s", "k", ""},
        ReadCase{"EqualsInValue", "[s]\nk=a=b\n", "s", "k", "a=b"},
        ReadCase{"FirstOfRepeatedKeys", "[s]\nk=1\nk=2\n", "s", "k", "1"},
        ReadCase{"FirstOfRepeatedSections", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "1"},
        ReadCase{"KeyOfAnotherSection", "[a]\nk=1\n[b]\nj=2\n", "b", "k", kDefault},
        ReadCase{"MissingSection", "[a]\nk=1\n", "b", "k", kDefault},
        ReadCase{"MissingKey", "[a]\nk=1\n", "a", "j", kDefault},
        ReadCase{"KeysBeforeAnySectionIgnored", "k=0\n[a]\nj=1\n", "a", "k", kDefault},
        ReadCase{"CommentLineIsNoKey", "[a]\n; k=1\nk=2\n", "a", "k", "2"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[a]\nk\nk=3\n", "a", "k", "3"},
        ReadCase{"SectionNameWithBracket", "[a]b]\nk=1\n", "a]b", "k", "1"},
        ReadCase{"EmptySectionName", "[]\nk=1\n", "", "k", "1"},
        ReadCase{"EmptyFile", "", "s", "k", kDefault},
        ReadCase{"BinaryJunk", Bytes("\0\xff[\x01=\n\x80\x81\0="), "s", "k", kDefault},
        ReadCase{"NulInsideValue", std::string("[s]\nk=a\0b\n", 10), "s", "k", std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// An absent file reads like an empty one: the default comes back and nothing is thrown.
TEST(IniFileRead, MissingFileGivesTheDefault) {
  ScratchFolder folder;
  EXPECT_EQ(TIniFile(FileIn(folder, "absent.ini")).ReadString("s", "k", "dflt"), "dflt");
  EXPECT_EQ(TIniFile(FileIn(folder, "absent.ini")).ReadInteger("s", "k", 7), 7);
}

// Linux lets a folder be opened for reading and fails only the read itself, so this is another
// failure than an absent file, with the same answer.
TEST(IniFileRead, FolderInPlaceOfTheFileGivesTheDefault) {
  ScratchFolder folder;
  EXPECT_EQ(TIniFile(folder.path().string()).ReadString("s", "k", "dflt"), "dflt");
}

// One reader object lives through all the changes, so nothing it remembers from an earlier read
// may outlast a change of the file, whether that comes from another TIniFile, a rewrite in place
// or a removal.
TEST(IniFileRead, SeesChangesMadeByOtherWriters) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "changing.ini");
  WriteTextFile(path, "[s]\nk=1\n");
  const TIniFile reader(path);
  EXPECT_EQ(reader.ReadString("s", "k", ""), "1");
  TIniFile(path).WriteString("s", "k", "2");
  EXPECT_EQ(reader.ReadString("s", "k", ""), "2");
  // The text grows from 8 to 16 bytes, and the key asked for next lies in a section that did not
  // exist at the earlier reads.
  WriteTextFile(path, "[s]\nk=3\n[t]\nk=4\n");  // rewritten in place, longer
  EXPECT_EQ(reader.ReadString("t", "k", ""), "4");
  std::filesystem::remove(path);
  EXPECT_EQ(reader.ReadString("s", "k", "gone"), "gone");
}

// Going through the whole file again for each of the 5000 lookups would take about 25 million
// section steps. The lookups also swap the case of section and key, so a fast way to find them
// must still ignore case.
TEST(IniFileRead, ManySectionsReadQuickly) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "many.ini");
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  WriteTextFile(path, text);
  const TIniFile ini(path);
  for (int i = 0; i < 5000; ++i) {
    // -1 is no value in the file, so a lookup that misses cannot pass. ASSERT stops at the first
    // miss instead of reporting thousands.
    ASSERT_EQ(ini.ReadInteger("s" + std::to_string(i), "K", -1), i);
  }
}

// A value of exactly 2047 characters stays whole and a longer one loses its end. The key "after"
// shows that the rest of a cut line is skipped and not taken for lines of its own.
TEST(IniFileRead, ValuesAreCutTo2047Characters) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "long.ini");
  const std::string longValue(100000, 'x');
  WriteTextFile(path, "[s]\nlong=" + longValue + "\nexact=" + std::string(2047, 'y') +
                                 "\nafter=ok\n");
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("s", "long", ""), std::string(2047, 'x'));
  EXPECT_EQ(ini.ReadString("s", "exact", ""), std::string(2047, 'y'));
  EXPECT_EQ(ini.ReadString("s", "after", ""), "ok");
}

// The cut to 2047 characters applies to values, not to names: a section and a key of 100000
// characters are still found by their full names, and the section after them reads normally.
TEST(IniFileRead, LongSectionAndKeyLinesDoNotDisturbOthers) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "long.ini");
  WriteTextFile(path, "[" + std::string(100000, 's') + "]\n" + std::string(100000, 'k') +
                                 "=1\n[t]\nk=2\n");
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString(std::string(100000, 's'), std::string(100000, 'k'), ""), "1");
  EXPECT_EQ(ini.ReadString("t", "k", ""), "2");
}

}  // namespace
