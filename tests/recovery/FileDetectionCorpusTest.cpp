// Replays the corpus of odd formats files and sectors through the loader, the
// save and the matcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/FileTypes.h"
#include "recovery/FileDetection.h"
#include "recovery/ReferenceDetection.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadTextFile;
using testing_support::ScratchFolder;

const fs::path kCorpus = fs::path(SALVIX_FIXTURES_DIR) / "corpus";

// Looks only at the folder itself, not below it, so a search of the corpus root does not descend
// into "sectors". A missing folder throws from directory_iterator.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the order of the test parameters the same from
  // run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Every corpus sector at the start of a 3-sector chunk, in the middle and at
// the end, so offsets reach before, into and past the neighbouring sectors.
void CheckEverySector(const TDataStorage& storage, const std::string& label) {
  for (const fs::path& file : FilesIn(kCorpus / "sectors", ".bin")) {
    const std::string bytes = ReadTextFile(file);
    ASSERT_EQ(bytes.size(), 512u) << file;
    for (std::size_t place = 0; place < 3; ++place) {
      // At place 2 the sector covers bytes 1024 to 1535, so a script offset of 512 falls outside
      // the chunk, while at place 0 the same offset reads the filler 0xA5.
      std::vector<std::uint8_t> chunk(1536, 0xA5);
      std::copy(bytes.begin(), bytes.end(), chunk.begin() + static_cast<std::ptrdiff_t>(place * 512));
      const std::uint8_t* sector = chunk.data() + place * 512;
      // Both sides start from the same marker, so an output that only one of them writes shows up
      // as a difference.
      std::string prefix = "-", extension = "-", wantPrefix = "-", wantExtension = "-";
      const bool found = DetectFileStart(sector, 512, prefix, extension, chunk);
      const auto want = reference::ReferenceDetect(storage, sector, chunk, wantPrefix, wantExtension);
      EXPECT_EQ(found, want == reference::Walk::Start) << label << " " << file.filename() << " @" << place;
      EXPECT_EQ(prefix, wantPrefix);
      EXPECT_EQ(extension, wantExtension);
    }
  }
}

class FileDetectionCorpus : public testing::TestWithParam<fs::path> {};

TEST_P(FileDetectionCorpus, LoadsMatchesAndSavesWithoutHarm) {
  const fs::path source = GetParam();
  const std::string original = ReadTextFile(source);
  TDataStorage storage(source.string());
  storage.LoadFormats();
  // The matcher works from the global DataStorage, so the catalogue under test is swapped in and
  // the old pointer kept for later.
  TDataStorage* previous = DataStorage;
  DataStorage = &storage;

  PrepareFormats();
  CheckEverySector(storage, "as given");
  // Turning on every format brings scripts into the comparison that the file itself leaves
  // unsearched. The numbered names tell which format won: the one at index 3 answers "p3" and
  // "e3".
  for (int i = 0; i < storage.Formats.Count(); ++i) {
    storage.Formats[i]->Search = true;
    storage.Formats[i]->FilePrefix = "p" + std::to_string(i);
    storage.Formats[i]->FileExtension = "e" + std::to_string(i);
  }
  PrepareFormats();
  CheckEverySector(storage, "all searched");
  // The old catalogue is put back and prepared while storage is still alive, because storage is
  // destroyed when this test returns.
  DataStorage = previous;
  PrepareFormats();

  // Saving is a fixpoint after the first time: save, load, save again gives the same bytes.
  ScratchFolder folder;
  // The formats are copied into a catalogue with a path in the scratch folder, because storage
  // itself carries the path of the corpus file.
  TDataStorage first(folder / "first.ini");
  for (int i = 0; i < storage.Formats.Count(); ++i) first.Formats.Add(std::make_unique<TFormat>(*storage.Formats[i]));
  first.Modified = true;
  first.SaveFormats();
  TDataStorage second(folder / "second.ini");
  TDataStorage reloaded(folder / "first.ini");
  reloaded.LoadFormats();
  for (int i = 0; i < reloaded.Formats.Count(); ++i) {
    second.Formats.Add(std::make_unique<TFormat>(*reloaded.Formats[i]));
  }
  second.Modified = true;
  second.SaveFormats();
  EXPECT_EQ(ReadTextFile(folder / "first.ini"), ReadTextFile(folder / "second.ini"));

  EXPECT_EQ(ReadTextFile(source), original);  // the corpus itself is never written
}

INSTANTIATE_TEST_SUITE_P(Corpus, FileDetectionCorpus, testing::ValuesIn(FilesIn(kCorpus, ".ini")),
                         [](const testing::TestParamInfo<fs::path>& info) {
                           // Test names may hold only letters, digits and underscores. Stems that
                           // differ only in punctuation, such as a-b and a_b, would end up with
                           // the same name, which gtest rejects.
                           std::string name = info.param.stem().string();
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

// With no sector files, CheckEverySector would loop zero times and pass without comparing
// anything.
TEST(FileDetectionCorpus, CorpusIsPresent) {
  EXPECT_GE(FilesIn(kCorpus, ".ini").size(), 5u);
  EXPECT_GE(FilesIn(kCorpus / "sectors", ".bin").size(), 5u);
}

}  // namespace
