/*
 * Checks what SaveFormats writes and that a later load gives the same catalogue back. A test fills
 * a TDataStorage in memory or from a file, sets Modified, saves, then compares the file's text or
 * reads it with a second storage. Modified decides whether anything is written at all, and the
 * code that changes a format has to set it. Saving edits an existing file in place: it updates the
 * keys it knows and leaves other lines alone. The round trips stress the two layers of quoting,
 * the comma text and the ini value around it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "formats/CommaText.h"
#include "formats/FileTypes.h"
#include "platform/IniFile.h"
#include "support/ScratchFolder.h"

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {
std::string FileIn(const ScratchFolder& folder, const std::string& name) { return folder / name; }
}  // namespace

namespace {

// The storage takes ownership. The pointer returned is for filling in fields and must not be
// deleted or used after the format is removed.
TFormat* AddFormat(TDataStorage& storage, const std::string& title) {
  auto format = std::make_unique<TFormat>();
  format->Title = title;
  return storage.Formats.Add(std::move(format));
}

// Compares the whole file, so the order of the keys, the blank line before each section and the
// final line end are all part of the agreed layout.
TEST(DataStorageSave, WritesTheAgreedLayout) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  TDataStorage storage(path);
  TFormat* jpeg = AddFormat(storage, "JPEG Image");
  jpeg->Category = "Pictures";
  jpeg->Order = 10;
  jpeg->FileExtension = "jpg";
  jpeg->TypeDescription = "Joint Photographic Experts Group";
  jpeg->FilePrefix = "jpg";
  jpeg->Search = true;
  // The CR LF between the two script lines has to become %$ in the file, since an ini value can't
  // span lines.
  jpeg->ScanBytes = "0=#$FF,1=#$D8,2=#$FF\r\n0=#1";
  TFormat* zip = AddFormat(storage, "ZIP");
  // Only Order is set, so the other keys of [ZIP] show that default and empty values are written
  // out too.
  zip->Order = -3;
  storage.Modified = true;
  storage.SaveFormats();
  EXPECT_EQ(ReadTextFile(path),
            "[options]\nformats_list=\"JPEG Image\",ZIP\n"
            "\n[JPEG Image]\nCategory=Pictures\nOrder=10\nFileExtension=jpg\n"
            "TypeDescription=Joint Photographic Experts Group\nFilePrefix=jpg\nSearch=1\n"
            "ScanBytes=0=#$FF,1=#$D8,2=#$FF%$0=#1\n"
            "\n[ZIP]\nCategory=Miscelaneous\nOrder=-3\nFileExtension=UNKNOWN\nTypeDescription=\n"
            "FilePrefix=file\nSearch=0\nScanBytes=\n");
  // Saving doesn't reset the flag; a caller that goes on editing has to clear it.
  EXPECT_TRUE(storage.Modified);
}

TEST(DataStorageSave, UnmodifiedCatalogueLeavesTheFileUntouched) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  // The mixed spacing, the CR LF line ends and the comment would all show if the file were parsed
  // and written out afresh.
  const std::string text = "; mine\r\n[options]\r\nformats_list = A \r\n[A]\r\nOrder=1\r\n";
  WriteTextFile(path, text);
  // Taken before the load, so that a rewrite with the same text can be noticed by its time.
  const auto stamp = std::filesystem::last_write_time(path);
  TDataStorage storage(path);
  storage.LoadFormats();
  storage.Formats[0]->Order = 99;  // changed, but nobody set Modified
  storage.SaveFormats();
  EXPECT_EQ(ReadTextFile(path), text);
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

// Adding a format doesn't set Modified by itself, so the save does nothing and no file appears.
TEST(DataStorageSave, UnmodifiedCatalogueCreatesNoFile) {
  ScratchFolder folder;
  TDataStorage storage(FileIn(folder, "none.ini"));
  AddFormat(storage, "A");
  storage.SaveFormats();
  EXPECT_FALSE(std::filesystem::exists(FileIn(folder, "none.ini")));
}

TEST(DataStorageSave, KeepsEveryOtherLineByteForByte) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  WriteTextFile(path,
                       "; catalogue notes\n[options]\nformats_list=A,Old\nversion=7\n\n"
                       "[A]\nCategory=X\nOrder=1\nComment=unknown key stays\n\n"
                       "[Old]\nCategory=Gone\n");
  TDataStorage storage(path);
  storage.LoadFormats();
  // Removal takes the title out of formats_list but leaves the [Old] section in the file, as the
  // expected text shows. It is no longer loaded because only listed titles are.
  storage.Formats.Remove(storage.Formats[1]);
  storage.Formats[0]->Order = 2;
  storage.Modified = true;
  storage.SaveFormats();
  // Order changes on its own line. The keys that [A] lacked are added after its last key and
  // before the blank line, so the gap between the sections stays.
  EXPECT_EQ(ReadTextFile(path),
            "; catalogue notes\n[options]\nformats_list=A\nversion=7\n\n"
            "[A]\nCategory=X\nOrder=2\nComment=unknown key stays\nFileExtension=UNKNOWN\n"
            "TypeDescription=\nFilePrefix=file\nSearch=0\nScanBytes=\n\n"
            "[Old]\nCategory=Gone\n");
  TDataStorage again(path);
  again.LoadFormats();
  ASSERT_EQ(again.Formats.Count(), 1);  // the removed format is not loaded
}

// Both formats write to [A] in list order, so Order=2 replaces Order=1. The list still names A
// twice, and both loaded formats then read the same section.
TEST(DataStorageSave, SameTitleSharesOneSectionAndTheLastWins) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  TDataStorage storage(path);
  AddFormat(storage, "A")->Order = 1;
  AddFormat(storage, "A")->Order = 2;
  storage.Modified = true;
  storage.SaveFormats();
  TDataStorage again(path);
  again.LoadFormats();
  ASSERT_EQ(again.Formats.Count(), 2);
  EXPECT_EQ(again.Formats[0]->Order, 2);
  EXPECT_EQ(again.Formats[1]->Order, 2);
}

// Saves these titles, loads them again and answers the loaded titles.
std::vector<std::string> RoundTripTitles(const std::vector<std::string>& titles) {
  // A new folder for each call: saving keeps what a file already holds, so an earlier round's text
  // could otherwise mix in.
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  TDataStorage storage(path);
  for (const std::string& title : titles) AddFormat(storage, title);
  // Without this the save would write nothing, and the list read below would be empty.
  storage.Modified = true;
  storage.SaveFormats();
  // Exactly the list as the file gives it, before LoadFormats drops "options" and ";".
  return FromCommaText(TIniFile(path).ReadString("options", "formats_list", ""));
}

struct TitlesCase {
  const char* name;
  std::vector<std::string> titles;
};

// Keeps test listings readable.
void PrintTo(const TitlesCase& c, std::ostream* os) { *os << c.name; }

class FormatsListRoundTrip : public testing::TestWithParam<TitlesCase> {};

// Parameter and result are compared as whole lists, so a title that is split, joined, trimmed or
// lost fails the test.
TEST_P(FormatsListRoundTrip, ReadsBackTheSameTitles) {
  EXPECT_EQ(RoundTripTitles(GetParam().titles), GetParam().titles);
}

// These titles are awkward for the comma text, for the ini reader or for both. A list whose text
// starts and ends with a quote is the critical shape: it looks like one quoted ini value, and
// removing that pair would change the items.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatsListRoundTrip,
    testing::Values(
        TitlesCase{"Plain", {"JPEG", "PNG"}},
        // The quoted comma text "a b" is itself enclosed in quotes: the reader's
        // quote stripping would turn it into two titles a and b.
        TitlesCase{"SingleTitleWithBlank", {"a b"}},
        TitlesCase{"FirstAndLastQuoted", {"a b", "c", "d e"}},
        TitlesCase{"OnlyEmptyTitle", {""}},
        TitlesCase{"EmptyTitles", {"", ""}},
        TitlesCase{"EmptyFirstAndLast", {"", "a", ""}},
        TitlesCase{"QuotesEverywhere", {"\"", "\"\"", "a\"b\""}},
        TitlesCase{"CommasAndBlanks", {" a ", ",", " , "}},
        TitlesCase{"OptionsAndSemicolon", {"options", ";", " ; "}},
        TitlesCase{"ControlCharacters", {"\x01", "a\tb", std::string("x\0y", 3)}}),
    [](const testing::TestParamInfo<TitlesCase>& info) { return std::string(info.param.name); });

TEST(FormatsListRoundTrip, RandomTitlesReadBack) {
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so round 57,
  // say, has the same titles on each run and a failure can be repeated.
  std::mt19937 random(20261215);
  // Characters with a meaning in the comma text or the ini file, beside two plain letters. The
  // zero byte is appended as a char because it would end a literal.
  const std::string alphabet = std::string("ab \t\",;=[]%$#") + '\x01' + '\0';
  for (int round = 0; round < 200; ++round) {
    // Between one and four titles, never none.
    std::vector<std::string> titles(random() % 4 + 1);
    for (std::string& title : titles) {
      // Lengths run from 0 to 4, so empty titles occur as well.
      const int length = static_cast<int>(random() % 5);
      for (int i = 0; i < length; ++i) title += alphabet[random() % alphabet.size()];
    }
    ASSERT_EQ(RoundTripTitles(titles), titles) << "round " << round;
  }
}

TEST(DataStorageSave, EveryFieldSurvivesSaveAndLoad) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "SalvixPro.ini");
  TDataStorage storage(path);
  TFormat* f = AddFormat(storage, "\"Quoted\" title, with comma");
  f->Category = " Blank at ends ";
  // The lowest 32-bit int. It is written as a subtraction because 2147483648 doesn't fit an int,
  // and the minus sign would be applied only after that.
  f->Order = -2147483647 - 1;
  f->FileExtension = "\"x\"";
  f->TypeDescription = "";
  f->FilePrefix = "p=q";
  f->Search = true;
  // Holds an empty script line, blanks around the equals signs and a comma at the end, which must
  // all come back unchanged.
  f->ScanBytes = "0 = #$50, 1 = #$4B\r\n\r\n0=#1,";
  // A title with brackets of its own must still lead to the right section when it is looked up
  // again.
  TFormat* g = AddFormat(storage, "[section-like]");
  g->ScanBytes = "  0=#1  ";
  storage.Modified = true;
  storage.SaveFormats();

  // A second storage makes sure the values come from the file. The first one stays alive because f
  // and g point into it.
  TDataStorage again(path);
  again.LoadFormats();
  ASSERT_EQ(again.Formats.Count(), 2);
  const TFormat& h = *again.Formats[0];
  EXPECT_EQ(h.Title, f->Title);
  EXPECT_EQ(h.Category, f->Category);
  EXPECT_EQ(h.Order, f->Order);
  EXPECT_EQ(h.FileExtension, f->FileExtension);
  EXPECT_EQ(h.TypeDescription, f->TypeDescription);
  EXPECT_EQ(h.FilePrefix, f->FilePrefix);
  EXPECT_EQ(h.Search, f->Search);
  EXPECT_EQ(h.ScanBytes, f->ScanBytes);
  EXPECT_EQ(again.Formats[1]->Title, "[section-like]");
  // The blanks at both ends count as content, so neither the save nor the load may trim them.
  EXPECT_EQ(again.Formats[1]->ScanBytes, "  0=#1  ");
}

}  // namespace
