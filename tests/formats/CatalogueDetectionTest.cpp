// The shipped catalogue against real files: every sample is found as its own
// format, nothing else starts inside the samples, and random data stays quiet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/CatalogueFixtures.h"
#include "formats/FileTypes.h"
#include "recovery/FileDetection.h"

namespace {

namespace fs = std::filesystem;
using namespace catalogue_fixtures;

// Loads the formats catalogue into the global DataStorage once per test suite, reads the sample
// files padded to whole sectors, and runs DetectFileStart over them and over random data.
// DetectAt() wraps one detection call. SearchOnly() sets the Search flags and then prepares the
// formats, so tests call it before detecting to get a known search set. Matches() swaps
// DataStorage for one-format catalogues and puts it back. The remaining tests check the
// catalogue's own data, and SearchedByDefault loads a separate copy whose flags no other test has
// changed.
constexpr std::uint32_t SectorSize = 512;

struct Found {
  std::string Prefix;
  std::string Extension;
  bool operator==(const Found&) const = default;
};

// Gives the detector the sector at `offset` and the whole buffer around it. The caller keeps
// offset + SectorSize within the buffer. The "none" texts are dropped when nothing is found.
std::optional<Found> DetectAt(std::span<const std::uint8_t> buffer, std::size_t offset) {
  std::string prefix = "none";
  std::string extension = "none";
  if (!DetectFileStart(buffer.data() + offset, SectorSize, prefix, extension, buffer))
    return std::nullopt;
  return Found{prefix, extension};
}

// A sample as it lies on a drive: padded with zeros to whole sectors.
std::vector<std::uint8_t> SectorAligned(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out = bytes;
  // Rounds up: 1300 bytes give (1300 + 511) / 512 = 3 sectors, so 1536 bytes. A whole multiple
  // keeps its size and an empty sample stays empty, which the empty() checks below rely on.
  out.resize((out.size() + SectorSize - 1) / SectorSize * SectorSize, 0);
  return out;
}

TFormat* FindFormat(const std::string& title) {
  for (int i = 0; i < DataStorage->Formats.Count(); ++i)
    if (DataStorage->Formats[i]->Title == title) return DataStorage->Formats[i];
  return nullptr;
}

// Searches every format when `only` is null, else that one format alone.
void SearchOnly(const TFormat* only) {
  for (int i = 0; i < DataStorage->Formats.Count(); ++i) {
    TFormat* format = DataStorage->Formats[i];
    // A format is compared by address, so `only` must point into the current DataStorage and not
    // at a copy.
    format->Search = only == nullptr || format == only;
  }
  // Runs after the last flag is set, because the preparation has to see the new search set.
  PrepareFormats();
}

class ShippedCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A private copy: the catalogue module writes its file back when modified.
    folder_ = fs::temp_directory_path() / ("salvix-catalogue-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // SampleFile inherits this set-up, so it runs again for that suite with the same folder name;
    // overwriting lets the copy succeed even if the file is still there.
    fs::copy_file(catalogue_fixtures::ShippedCatalogue(), folder_ / "SalvixPro.ini",
                  fs::copy_options::overwrite_existing);
    InitFileTypes((folder_ / "SalvixPro.ini").string());

    for (const Sample& sample : Samples())
      samples_[sample.File] = SectorAligned(ReadBytes(SampleFolder() / sample.File));
    SearchOnly(nullptr);
  }

  static void TearDownTestSuite() {
    // Comes before the folder is removed, since closing the catalogue may still write to its file.
    FinalizeFileTypes();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Which formats, each searched alone, see a start in each sample's first
  // sector. Each is prepared in a catalogue of its own, which is quicker than
  // preparing the whole catalogue once per format.
  static const std::map<std::string, std::set<std::string>>& Matches() {
    // Computed on the first call and kept for the rest of the process, across both suites that use
    // this fixture. It holds titles and file names, not pointers, so it stays valid when the
    // catalogue is loaded again. The first call needs DataStorage and samples_ to be filled
    // already.
    static const std::map<std::string, std::set<std::string>> matches = [] {
      std::map<std::string, std::set<std::string>> found;
      TDataStorage* const shipped = DataStorage;
      for (int i = 0; i < shipped->Formats.Count(); ++i) {
        TDataStorage alone("");
        // A copy of the format, so setting Search on it leaves the shipped record alone.
        TFormat* format = alone.Formats.Add(std::make_unique<TFormat>(*shipped->Formats[i]));
        format->Search = true;
        // PrepareFormats() and DetectAt() take no catalogue argument, so the global is pointed at
        // `alone` for this round.
        DataStorage = &alone;
        PrepareFormats();
        for (const auto& [file, bytes] : samples_)
          if (!bytes.empty() && DetectAt(bytes, 0)) found[file].insert(format->Title);
        // Must happen before `alone` goes out of scope at the end of the round, or DataStorage
        // would point at a destroyed object.
        DataStorage = shipped;
      }
      // The last PrepareFormats() ran for a one-format catalogue, so the full one is prepared
      // again for the tests that follow.
      SearchOnly(nullptr);
      return found;
    }();
    return matches;
  }

  static inline fs::path folder_;
  static inline std::map<std::string, std::vector<std::uint8_t>> samples_;
};

TEST_F(ShippedCatalogue, HoldsAtLeastSixtyFormats) {
  EXPECT_GE(DataStorage->Formats.Count(), 60);
}

TEST_F(ShippedCatalogue, EveryFormatHasASampleFile) {
  // A set, because several samples may belong to the same format.
  std::set<std::string> sampled;
  for (const Sample& sample : Samples()) sampled.insert(sample.Title);
  for (int i = 0; i < DataStorage->Formats.Count(); ++i)
    EXPECT_TRUE(sampled.count(DataStorage->Formats[i]->Title))
        << DataStorage->Formats[i]->Title << " has no sample file";
}

TEST_F(ShippedCatalogue, EveryFileInTheSampleFolderIsListed) {
  std::set<std::string> listed;
  for (const Sample& sample : Samples()) listed.insert(sample.File);
  for (const auto& entry : fs::directory_iterator(SampleFolder())) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    // Notes and scripts kept beside the samples are not samples themselves.
    if (ext == ".md" || ext == ".sh" || ext == ".py") continue;
    EXPECT_TRUE(listed.count(name)) << name << " is not in the sample table";
  }
}

TEST_F(ShippedCatalogue, FormatOrdersAreUnique) {
  std::map<std::int32_t, std::string> seen;
  for (int i = 0; i < DataStorage->Formats.Count(); ++i) {
    const TFormat& format = *DataStorage->Formats[i];
    // emplace() leaves an existing entry in place, so on a repeated Order `it` points at the
    // format that had it first and the message can name both.
    const auto [it, added] = seen.emplace(format.Order, format.Title);
    EXPECT_TRUE(added) << format.Title << " shares Order " << format.Order << " with "
                       << it->second;
  }
}

class SampleFile : public ShippedCatalogue, public ::testing::WithParamInterface<Sample> {};

TEST_P(SampleFile, FirstSectorIsFoundAsItsOwnFormat) {
  const Sample& sample = GetParam();
  const std::vector<std::uint8_t>& bytes = samples_[sample.File];
  ASSERT_FALSE(bytes.empty()) << "missing sample " << sample.File;
  const TFormat* expected = FindFormat(sample.Title);
  ASSERT_NE(expected, nullptr) << "no format " << sample.Title;

  // A file that no format matches has no entry, so at() throws and the test fails here.
  const std::set<std::string>& matching = Matches().at(sample.File);
  EXPECT_TRUE(matching.count(sample.Title)) << sample.Title << " does not match " << sample.File;
  for (const std::string& title : matching) {
    if (title == sample.Title) continue;
    // Overlapping signatures are allowed as long as the sample's own format has the lower Order.
    // With an own Order of 5, another match at 9 passes, while one at 3 would take the file first.
    EXPECT_GT(FindFormat(title)->Order, expected->Order)
        << title << " also matches " << sample.File << " and is tried first";
  }

  // Now all formats compete, which checks that the order compared above really decides the result.
  SearchOnly(nullptr);
  EXPECT_EQ(DetectAt(bytes, 0), (Found{expected->FilePrefix, expected->FileExtension}));
}

INSTANTIATE_TEST_SUITE_P(Formats, SampleFile, ::testing::ValuesIn(Samples()),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "audio.wav" becomes "audio_wav". Two files that differ only in
                           // punctuation would get the same name.
                           std::string name = info.param.File;
                           std::replace_if(name.begin(), name.end(),
                                           [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

TEST_F(ShippedCatalogue, SamplesInARowGiveExactlyOneStartEach) {
  std::vector<std::uint8_t> drive;
  std::map<std::size_t, const Sample*> starts;
  for (const Sample& sample : Samples()) {
    // The size before appending is the sample's first byte. Padded samples keep each start on a
    // sector boundary, where the loop below looks.
    starts[drive.size()] = &sample;
    const std::vector<std::uint8_t>& bytes = samples_[sample.File];
    drive.insert(drive.end(), bytes.begin(), bytes.end());
  }
  SearchOnly(nullptr);
  for (std::size_t offset = 0; offset < drive.size(); offset += SectorSize) {
    const std::optional<Found> found = DetectAt(drive, offset);
    const auto start = starts.find(offset);
    if (start == starts.end()) {
      // The last start at or before the offset names the sample around it. With starts at 0 and
      // 1536, offset 1024 gives upper_bound 1536 and so the sample at 0. The first sample starts
      // at 0, so there is an entry to step back to.
      const auto inside = std::prev(starts.upper_bound(offset));
      // The message reads `found` only when the check fails, which is when it holds a value.
      EXPECT_FALSE(found) << "a false start at sector " << offset / SectorSize << " inside "
                          << inside->second->File << " (" << found->Prefix << "."
                          << found->Extension << ")";
      continue;
    }
    const TFormat* expected = FindFormat(start->second->Title);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(found, (Found{expected->FilePrefix, expected->FileExtension}))
        << start->second->File << " is not found where it starts";
  }
}

TEST_F(ShippedCatalogue, RandomDataGivesAtMostTwoStarts) {
  // 256 MiB in 32 chunks of 8 MiB, or 524288 sectors. A line of four fixed bytes matches a random
  // sector once in 2^32, so even 100 such lines would give about 0.01 starts in total.
  constexpr std::size_t Total = 256u << 20;
  constexpr std::size_t Chunk = 8u << 20;
  // The fixed seed gives the same data on each run, so a failure can be repeated.
  std::mt19937_64 random(20261215);
  std::vector<std::uint64_t> words(Chunk / sizeof(std::uint64_t));
  // A view of `words`, so refilling them below changes what it shows without another copy.
  const std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(words.data()),
                                            Chunk);
  SearchOnly(nullptr);
  int starts = 0;
  for (std::size_t done = 0; done < Total; done += Chunk) {
    for (std::uint64_t& word : words) word = random();
    for (std::size_t offset = 0; offset < Chunk; offset += SectorSize)
      if (DetectAt(chunk, offset)) ++starts;
  }
  EXPECT_LE(starts, 2);
}

// Every line must test at least four fixed bytes (32 bits), each item a plain
// "offset=#$XX" byte test, so a line can neither fire on noise nor be dead.
TEST_F(ShippedCatalogue, EverySignatureLineTestsAtLeastFourFixedBytes) {
  for (int i = 0; i < DataStorage->Formats.Count(); ++i) {
    TFormat& format = *DataStorage->Formats[i];
    const std::int32_t lines = format.CountSignatureLines();
    EXPECT_GT(lines, 0) << format.Title;
    for (std::int32_t n = 0; n < lines; ++n) {
      // A set counts an offset once, so testing the same byte twice does not help a line reach
      // four.
      std::set<long> offsets;
      for (const std::string& item : format.GetSignatureItems(n)) {
        const auto equals = item.find("=#$");
        ASSERT_NE(equals, std::string::npos) << format.Title << ": " << item;
        // "=#$" and two hex digits make five characters: "0=#$50" has its equals sign at 1 and a
        // size of 6. A decimal item such as "2=#3" already fails the search above.
        ASSERT_EQ(item.size(), equals + 5) << format.Title << ": " << item;
        offsets.insert(std::stol(item.substr(0, equals)));
      }
      EXPECT_GE(offsets.size(), 4u) << format.Title << " line " << n;
    }
  }
}

struct SearchFlag {
  const char* Title;
  bool Search;
};

class SearchedByDefault : public ::testing::TestWithParam<SearchFlag> {};

// Photos, common documents, archives, audio and video are ticked; the rest not.
TEST_P(SearchedByDefault, AsShipped) {
  TDataStorage shipped(catalogue_fixtures::ShippedCatalogue().string());
  shipped.LoadFormats();
  for (int i = 0; i < shipped.Formats.Count(); ++i)
    if (shipped.Formats[i]->Title == GetParam().Title) {
      // Returning at the matching title keeps FAIL() for a title the catalogue lacks, so a renamed
      // format cannot pass unnoticed.
      EXPECT_EQ(shipped.Formats[i]->Search, GetParam().Search) << GetParam().Title;
      return;
    }
  FAIL() << "no format " << GetParam().Title;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, SearchedByDefault,
    ::testing::Values(SearchFlag{"JPEG (Exif)", true}, SearchFlag{"JPEG", true},
                      SearchFlag{"PNG", true}, SearchFlag{"HEIF", true},
                      SearchFlag{"Canon CR2", true}, SearchFlag{"PDF", true},
                      SearchFlag{"OLE2 compound file", true}, SearchFlag{"Office Open XML", true},
                      SearchFlag{"ZIP", true}, SearchFlag{"RAR 5", true},
                      SearchFlag{"MP3 (ID3 tag)", true}, SearchFlag{"MP4", true},
                      SearchFlag{"AVI", true}, SearchFlag{"ELF", false},
                      SearchFlag{"ISO 9660", false}, SearchFlag{"TrueType", false},
                      SearchFlag{"Python bytecode", false}, SearchFlag{"SQLite", false}));

}  // namespace
