// The whole program with the shipped catalogue: a FAT32 memory card holding
// one sample file per format, all deleted, gives every sample back.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "formats/CatalogueFixtures.h"
#include "formats/FileTypes.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace catalogue_fixtures;

std::string Quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CatalogueRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("salvix-catalogue-e2e-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "config");
    // The program reads its settings from here and never writes them.
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A 40 MiB card with one-sector clusters, the samples copied in table
  // order (so each lies in whole contiguous clusters), then all deleted;
  // salvix-recover run on it with `options`. Answers the recovered files.
  void RecoverDeletedCard(const std::string& options) {
    const fs::path program = fs::path(SALVIX_BIN_DIR) / "salvix-recover";
    ASSERT_TRUE(fs::exists(program)) << program;
    ASSERT_TRUE(fs::exists(fs::path(SALVIX_BIN_DIR) / "SalvixPro.ini"));
    const fs::path card = folder_ / "card.img";
    const std::string mkfs = testing_support::FindTool("mkfs.vfat");
    ASSERT_FALSE(mkfs.empty()) << "mkfs.vfat (dosfstools) is missing";
    ASSERT_EQ(RunShell(Quoted(mkfs) + " -F 32 -s 1 -S 512 -n SALVIXCARD -C " + Quoted(card) +
                  " 40960 >/dev/null"),
              0);
    std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -i " + Quoted(card) + " -D o";
    for (const Sample& sample : Samples()) copy += " " + Quoted(SampleFolder() / sample.File);
    ASSERT_EQ(RunShell(copy + " ::/"), 0) << copy;
    ASSERT_EQ(RunShell("MTOOLS_SKIP_CHECK=1 mdel -i " + Quoted(card) + " '::/*'"), 0);
    ASSERT_NE(RunShell("MTOOLS_SKIP_CHECK=1 mdir -i " + Quoted(card) + " -b ::/ | grep -q ."), 0)
        << "files left on the card";

    // One chunk covers every sample, so offsets past the first sector (ISO
    // 9660) always reach their bytes.
    const fs::path out = folder_ / "recovered";
    ASSERT_EQ(RunShell(Quoted(program) + " --all-types --sectors-per-read 16384 " + options + " --out " +
                  Quoted(out) + " " + Quoted(card) + " >" + Quoted(folder_ / "log.txt") + " 2>&1"),
              0)
        << "see the log of salvix-recover";
    for (const auto& entry : fs::directory_iterator(out))
      recovered_[entry.path().filename().string()] = ReadBytes(entry.path());
  }

  fs::path folder_;
  std::map<std::string, std::vector<std::uint8_t>> recovered_;
};

// The copy of the catalogue the window saved for this user (its own folder
// could not be written) is what salvix-recover reads by default too.
TEST_F(CatalogueRecovery, DefaultCatalogueIsTheUsersOwnCopyOnceThereIsOne) {
  const fs::path program = fs::path(SALVIX_BIN_DIR) / "salvix-recover";
  const fs::path listing = folder_ / "formats.txt";
  ASSERT_EQ(RunShell(Quoted(program) + " --list-formats >" + Quoted(listing)), 0);
  EXPECT_NE(testing_support::ReadTextFile(listing).find("JPEG"), std::string::npos) << "the shipped catalogue";

  const fs::path own = folder_ / "config" / "Vandorel" / "File Salvix Pro" / "SalvixPro.ini";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << "[options]\nformats_list=Mine\n[Mine]\nCategory=Own\nFileExtension=min\nSearch=1\n"
                        "ScanBytes=0=#77\n";
  ASSERT_EQ(RunShell(Quoted(program) + " --list-formats >" + Quoted(listing)), 0);
  const std::string text = testing_support::ReadTextFile(listing);
  EXPECT_NE(text.find("Mine"), std::string::npos) << text;
  EXPECT_EQ(text.find("JPEG"), std::string::npos) << text;
}

TEST_F(CatalogueRecovery, EveryDeletedSampleComesBackWithItsExtension) {
  ASSERT_NO_FATAL_FAILURE(RecoverDeletedCard(""));
  const auto& recovered = recovered_;

  TDataStorage shipped(ShippedCatalogue().string());
  shipped.LoadFormats();
  std::map<std::string, std::string> extensionOf;
  for (int i = 0; i < shipped.Formats.Count(); ++i)
    extensionOf[shipped.Formats[i]->Title] = shipped.Formats[i]->FileExtension;

  for (const Sample& sample : Samples()) {
    const std::vector<std::uint8_t> original = ReadBytes(SampleFolder() / sample.File);
    ASSERT_FALSE(original.empty()) << sample.File;
    const std::string extension = "." + extensionOf[sample.Title];
    const bool found = std::any_of(recovered.begin(), recovered.end(), [&](const auto& file) {
      const std::string& name = file.first;
      const std::vector<std::uint8_t>& bytes = file.second;
      return name.size() > extension.size() &&
             name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
             bytes.size() >= original.size() &&
             std::equal(original.begin(), original.end(), bytes.begin());
    });
    EXPECT_TRUE(found) << sample.File << " (" << sample.Title << ") is not the start of any recovered *"
                       << extension;
  }
}

}  // namespace

namespace {

// With files cut where their format ends: nothing is lost, most samples
// come back byte for byte, and what is written is about the samples' size,
// not the card's.
TEST_F(CatalogueRecovery, WithTrimMostSamplesComeBackExactAndNoneIsLost) {
  ASSERT_NO_FATAL_FAILURE(RecoverDeletedCard("--trim"));
  std::size_t exact = 0, originals = 0, written = 0;
  for (const auto& [name, bytes] : recovered_) written += bytes.size();
  for (const Sample& sample : Samples()) {
    const std::vector<std::uint8_t> original = ReadBytes(SampleFolder() / sample.File);
    originals += original.size();
    bool prefix = false;
    for (const auto& [name, bytes] : recovered_) {
      if (bytes == original) ++exact;
      prefix = prefix || (bytes.size() >= original.size() && std::equal(original.begin(), original.end(), bytes.begin()));
    }
    EXPECT_TRUE(prefix) << sample.File << " is lost";
  }
  EXPECT_GE(exact * 10, Samples().size() * 6) << exact << " of " << Samples().size() << " exact";
  EXPECT_LT(written, originals * 3) << written << " bytes written for " << originals << " bytes of samples";
  std::printf("%zu of %zu samples byte-exact; %zu bytes written for %zu bytes of samples\n", exact,
              Samples().size(), written, originals);
}

}  // namespace
