// The shipped formats file: complete records, written exactly as the catalogue
// saves it, left alone when unmodified, and stable through save and load.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/CatalogueFixtures.h"
#include "formats/FileTypes.h"

namespace {

namespace fs = std::filesystem;
using catalogue_fixtures::ReadBytes;
using catalogue_fixtures::ShippedCatalogue;

// Checks the shipped formats file as a file: its records are read through TDataStorage, saved to a
// scratch folder and compared by bytes or by fields. Each test gets its own folder, named after
// the process and the test, so tests running side by side do not share files. Tests that write or
// open the catalogue for writing work on files in that folder and leave the shipped one alone. The
// last two compare it with the copy beside the executables and with fresh output of the generator
// script.
class ShippedFormatsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("salvix-formats-file-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path CopyOfShipped() const {
    const fs::path copy = folder_ / "SalvixPro.ini";
    fs::copy_file(ShippedCatalogue(), copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  fs::path folder_;
};

// Compares by position, so a changed record order fails too. The count is asserted first because
// the loop indexes both lists; that assertion ends only this helper, not the calling test.
void ExpectSameRecords(const TFormatsList& actual, const TFormatsList& expected) {
  ASSERT_EQ(actual.Count(), expected.Count());
  for (int i = 0; i < expected.Count(); ++i) {
    const TFormat& a = *actual[i];
    const TFormat& e = *expected[i];
    EXPECT_EQ(a.Title, e.Title);
    EXPECT_EQ(a.Category, e.Category) << e.Title;
    EXPECT_EQ(a.Order, e.Order) << e.Title;
    EXPECT_EQ(a.FileExtension, e.FileExtension) << e.Title;
    EXPECT_EQ(a.TypeDescription, e.TypeDescription) << e.Title;
    EXPECT_EQ(a.FilePrefix, e.FilePrefix) << e.Title;
    EXPECT_EQ(a.Search, e.Search) << e.Title;
    EXPECT_EQ(a.ScanBytes, e.ScanBytes) << e.Title;
    EXPECT_EQ(a.FileEnd, e.FileEnd) << e.Title;
  }
}

TEST_F(ShippedFormatsFile, LoadsCompleteRecordsWithUniqueTitles) {
  TDataStorage storage(ShippedCatalogue().string());
  storage.LoadFormats();
  ASSERT_GE(storage.Formats.Count(), 60);
  // Holds the constructed values that the checks below compare against, so a record that spells
  // out a default value fails as well.
  const TFormat defaults;
  std::set<std::string> titles;
  for (int i = 0; i < storage.Formats.Count(); ++i) {
    const TFormat& format = *storage.Formats[i];
    // insert() reports false in `second` when the title is already there.
    EXPECT_TRUE(titles.insert(format.Title).second) << "repeated title " << format.Title;
    // A key left at its constructed value would mean the section lacks it.
    EXPECT_NE(format.Category, defaults.Category) << format.Title;
    EXPECT_NE(format.Order, defaults.Order) << format.Title;
    EXPECT_NE(format.FileExtension, defaults.FileExtension) << format.Title;
    EXPECT_FALSE(format.TypeDescription.empty()) << format.Title;
    EXPECT_NE(format.FilePrefix, defaults.FilePrefix) << format.Title;
    EXPECT_FALSE(format.ScanBytes.empty()) << format.Title;
  }
}

TEST_F(ShippedFormatsFile, UnmodifiedCatalogueLeavesTheFileUntouched) {
  const fs::path copy = CopyOfShipped();
  struct stat before {};
  ASSERT_EQ(::stat(copy.c_str(), &before), 0);

  InitFileTypes(copy.string());
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_GT(DataStorage->Formats.Count(), 0);
  // Closing is when a modified catalogue would be written back, so the second stat() has to come
  // after it.
  FinalizeFileTypes();

  struct stat after {};
  ASSERT_EQ(::stat(copy.c_str(), &after), 0);
  // A new file moved over the old one would have another inode even with equal bytes. The byte
  // comparison below covers a rewrite in place, which keeps the inode.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(ReadBytes(copy), ReadBytes(ShippedCatalogue()));
}

TEST_F(ShippedFormatsFile, IsExactlyWhatSaveFormatsWrites) {
  TDataStorage loaded(ShippedCatalogue().string());
  loaded.LoadFormats();

  const fs::path written = folder_ / "written.ini";
  TDataStorage saved(written.string());
  for (int i = 0; i < loaded.Formats.Count(); ++i)
    saved.Formats.Add(std::make_unique<TFormat>(*loaded.Formats[i]));
  // Marks the new catalogue as changed, the state in which it is written to its file.
  saved.Modified = true;
  saved.SaveFormats();

  const std::vector<std::uint8_t> expected = ReadBytes(ShippedCatalogue());
  // Without this, two empty results would compare equal and the test would pass without checking
  // anything.
  ASSERT_FALSE(expected.empty());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files byte by byte; the
  // message gives the two paths to diff instead.
  EXPECT_TRUE(ReadBytes(written) == expected) << "diff " << ShippedCatalogue() << " " << written;
}

TEST_F(ShippedFormatsFile, SaveAndLoadGiveEqualRecords) {
  TDataStorage original(ShippedCatalogue().string());
  original.LoadFormats();

  const fs::path written = folder_ / "round-trip.ini";
  {
    // The inner block destroys `saved` before the file is read again, so `reloaded` depends on
    // what is on disk and not on a catalogue still open.
    TDataStorage saved(written.string());
    for (int i = 0; i < original.Formats.Count(); ++i)
      saved.Formats.Add(std::make_unique<TFormat>(*original.Formats[i]));
    saved.Modified = true;
    saved.SaveFormats();
  }
  TDataStorage reloaded(written.string());
  reloaded.LoadFormats();
  ExpectSameRecords(reloaded.Formats, original.Formats);
}

TEST_F(ShippedFormatsFile, TravelsBesideTheExecutables) {
  const fs::path beside = fs::path(SALVIX_BIN_DIR) / "SalvixPro.ini";
  // Asserted first so that a missing copy is reported by its path and not as a difference in
  // content.
  ASSERT_TRUE(fs::exists(beside)) << beside;
  EXPECT_EQ(ReadBytes(beside), ReadBytes(ShippedCatalogue()));
}

// The file is generated from the table in data/make-catalogue.py; a change to
// one without the other would ship a catalogue nobody reviewed.
TEST_F(ShippedFormatsFile, MatchesItsSourceTable) {
  const fs::path generated = folder_ / "generated.ini";
  // Prefers the system interpreter and otherwise leaves the search to PATH.
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The single quotes keep paths with spaces as one argument each for the shell that std::system()
  // starts.
  const std::string command = python + " '" + std::string(SALVIX_SOURCE_DIR) +
                              "/data/make-catalogue.py' '" + generated.string() + "'";
  // A script that fails stops the test here, before a missing or partial output is compared.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(ReadBytes(generated) == ReadBytes(ShippedCatalogue()))
      << "run data/make-catalogue.py to regenerate data/SalvixPro.ini";
}

}  // namespace
