// The catalogue's FileEnd key: a format's end rule, kept by load and save,
// written only for formats that have one.

#include <gtest/gtest.h>

#include "formats/CatalogueFixtures.h"
#include "formats/FileTypes.h"
#include "recovery/ends/FileEndFinder.h"
#include "support/ScratchFolder.h"

namespace {

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

// An empty rule stands for a format without one. The storage owns the new format, and the pointer
// returned stays valid only as long as the format is in the list.
TFormat* AddFormat(TDataStorage& storage, const std::string& title, const std::string& rule) {
  auto format = std::make_unique<TFormat>();
  format->Title = title;
  format->FileEnd = rule;
  return storage.Formats.Add(std::move(format));
}

// The two formats differ only in title and rule, so the FileEnd line is the one extra key in the
// expected text. Leaving it out for RAW keeps sections without a rule in the layout they had.
TEST(FileEndKey, IsWrittenAfterTheScriptOnlyForAFormatWithARule) {
  ScratchFolder folder;
  const std::string path = folder / "SalvixPro.ini";
  TDataStorage storage(path);
  AddFormat(storage, "ZIP", "zip");
  AddFormat(storage, "RAW", "");
  storage.Modified = true;
  storage.SaveFormats();
  EXPECT_EQ(ReadTextFile(path),
            "[options]\nformats_list=ZIP,RAW\n"
            "\n[ZIP]\nCategory=Miscelaneous\nOrder=0\nFileExtension=UNKNOWN\nTypeDescription=\n"
            "FilePrefix=file\nSearch=0\nScanBytes=\nFileEnd=zip\n"
            "\n[RAW]\nCategory=Miscelaneous\nOrder=0\nFileExtension=UNKNOWN\nTypeDescription=\n"
            "FilePrefix=file\nSearch=0\nScanBytes=\n");
}

// [B] exists but has no FileEnd, which must load as an empty rule and not as the one read for A
// just before.
TEST(FileEndKey, LoadsTheRuleAndAnAbsentKeyAsNone) {
  ScratchFolder folder;
  const std::string path = folder / "SalvixPro.ini";
  WriteTextFile(path, "[options]\nformats_list=A,B\n[A]\nFileEnd=jpeg\n[B]\nOrder=2\n");
  TDataStorage storage(path);
  storage.LoadFormats();
  ASSERT_EQ(storage.Formats.Count(), 2);
  EXPECT_EQ(storage.Formats[0]->FileEnd, "jpeg");
  EXPECT_EQ(storage.Formats[1]->FileEnd, "");
}

// An empty rule is normally not written, and saving leaves lines it doesn't write as they were.
// Put together, these would leave FileEnd=jpeg in the file and bring the rule back at the next
// load, so the save has to deal with an existing key. The check goes through a reload, so it
// accepts either an emptied or a deleted line.
TEST(FileEndKey, ARuleRemovedInMemoryIsClearedInTheFile) {
  ScratchFolder folder;
  const std::string path = folder / "SalvixPro.ini";
  WriteTextFile(path, "[options]\nformats_list=A\n[A]\nFileEnd=jpeg\n");
  TDataStorage storage(path);
  storage.LoadFormats();
  storage.Formats[0]->FileEnd.clear();
  storage.Modified = true;
  storage.SaveFormats();
  TDataStorage again(path);
  again.LoadFormats();
  EXPECT_EQ(again.Formats[0]->FileEnd, "");
}

TEST(FileEndKey, EveryRuleOfTheShippedCatalogueNamesAFinder) {
  TDataStorage shipped(catalogue_fixtures::ShippedCatalogue().string());
  shipped.LoadFormats();
  // Counts the rules that were looked at. If the catalogue failed to load, the loop would check
  // nothing and pass, and the minimum below catches that.
  int withRule = 0;
  for (int i = 0; i < shipped.Formats.Count(); ++i) {
    const TFormat& format = *shipped.Formats[i];
    // A format without a rule is allowed and is not looked up, since an empty name is not a known
    // rule.
    if (format.FileEnd.empty()) continue;
    ++withRule;
    EXPECT_TRUE(recovery::IsKnownEndRule(format.FileEnd)) << format.Title << ": " << format.FileEnd;
  }
  EXPECT_GE(withRule, 50);
}

// Only case is forgiven: "zip " with a blank at the end is unknown, so names are not trimmed. For
// an unknown name CreateFileEndFinder returns null, which callers must test before using the
// result.
TEST(FileEndKey, RuleNamesAreMatchedWithoutRegardToCase) {
  EXPECT_TRUE(recovery::IsKnownEndRule("ZIP"));
  EXPECT_NE(recovery::CreateFileEndFinder("Jpeg"), nullptr);
  EXPECT_FALSE(recovery::IsKnownEndRule(""));
  EXPECT_FALSE(recovery::IsKnownEndRule("zip "));
  EXPECT_EQ(recovery::CreateFileEndFinder("no such rule"), nullptr);
}

}  // namespace
