// salvix-recover --trim against the plain scan on real images where a length
// read from the wrong place could swallow later files: a FAT32 card whose
// deleted real files lie split around live text files (and the same card
// reformatted), and an ext4 image whose live WAV and MP4 break early with
// deleted files after them. --trim may only make files shorter, never lose
// one, and gives back every file that lies whole byte-exact.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "CardImage.h"
#include "recovery/FileEndSamples.h"
#include "ProgramRun.h"

namespace e2e {
namespace {

using Files = std::map<std::string, std::string>;  // recovered files by name

Files FilesIn(const fs::path& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadWholeFile(entry.path());
  return files;
}

bool StartsWith(const std::string& bytes, const std::string& start) { return bytes.compare(0, start.size(), start) == 0; }

class TrimCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("salvix-e2e-trim-" + std::to_string(::getpid()) + "-" + TestFolderName());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    image_ = root_ / "card.img";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The shipped catalogue, every format searched.
  Files Recover(const std::string& out, bool trim) {
    std::vector<std::string> arguments = {std::string(SALVIX_BIN_DIR) + "/salvix-recover", "--all-types", "--out",
                                          (root_ / out).string()};
    if (trim) arguments.push_back("--trim");
    arguments.push_back(image_.string());
    ProgramOptions run;
    run.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    run.environment["HOME"] = (root_ / "home").string();
    const ProgramResult result = RunProgram(arguments, root_ / ("run-" + out), run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return FilesIn(root_ / out);
  }

  // Answers the originals that lie in one piece.
  std::vector<fs::path> MakeTextSplitCard() {
    const std::string script = std::string(SALVIX_SOURCE_DIR) + "/scripts/make-text-split-card.py";
    const std::string samples = std::string(SALVIX_FIXTURES_DIR) + "/formats";
    EXPECT_EQ(Shell(Python() + " " + Quoted(script) + " " + Quoted(image_.string()) + " " + Quoted(samples) + " " +
                    Quoted((root_ / "files").string()) + " >/dev/null"),
              0);
    std::vector<fs::path> whole;
    std::istringstream names(ReadWholeFile(root_ / "files" / "whole.txt"));
    for (std::string name; std::getline(names, name);) whole.push_back(root_ / "files" / "deleted" / name);
    return whole;
  }

  std::vector<fs::path> Originals() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / "files" / "deleted")) files.push_back(entry.path());
    return files;
  }

  // What --trim must keep: every file of the plain scan that is not part of
  // another, by the same name and never longer; every original the plain
  // scan brings back (by its first sector) back too; every whole one exact.
  // Answers how many whole ones came back exact.
  static int ExpectNothingLost(const Files& plain, const Files& trimmed, const std::vector<fs::path>& originals,
                               const std::vector<fs::path>& whole) {
    for (const auto& [name, bytes] : trimmed) {
      const auto same = plain.find(name);
      if (same == plain.end()) {
        ADD_FAILURE() << name << " has no file of the plain scan with its start";
        continue;
      }
      EXPECT_LE(bytes.size(), same->second.size()) << name << " is longer than without --trim";
      EXPECT_TRUE(StartsWith(same->second, bytes)) << name << " is not the plain file's beginning";
    }
    for (const fs::path& original : originals) {
      const std::string first = ReadFileStart(original, 512);
      const auto startsAsOriginal = [&](const auto& file) { return StartsWith(file.second, first); };
      if (std::none_of(plain.begin(), plain.end(), startsAsOriginal)) continue;
      EXPECT_TRUE(std::any_of(trimmed.begin(), trimmed.end(), startsAsOriginal))
          << original.filename() << " comes back without --trim and is lost with it";
    }
    int exact = 0;
    for (const fs::path& original : whole) {
      const std::string bytes = ReadWholeFile(original);
      exact += std::any_of(trimmed.begin(), trimmed.end(), [&](const auto& file) { return file.second == bytes; });
    }
    return exact;
  }

  fs::path root_;
  fs::path image_;
};

TEST_F(TrimCardTest, DeletedFilesSplitAroundLiveTextAllComeBack) {
  const std::vector<fs::path> whole = MakeTextSplitCard();
  const std::vector<fs::path> originals = Originals();
  ASSERT_GE(originals.size() - whole.size(), 20u) << "the card should hold many split files";
  const Files plain = Recover("plain", false);
  const Files trimmed = Recover("trim", true);
  const int exact = ExpectNothingLost(plain, trimmed, originals, whole);
  std::printf("text-split card: %d of %zu whole originals byte-exact with --trim\n", exact, whole.size());
  EXPECT_GE(exact * 10, static_cast<int>(whole.size()) * 8) << exact << " of " << whole.size();
}

TEST_F(TrimCardTest, TheSameCardReformattedLosesNothingEither) {
  const std::vector<fs::path> whole = MakeTextSplitCard();
  FormatAgain(image_);
  const Files plain = Recover("plain", false);
  const Files trimmed = Recover("trim", true);
  const int exact = ExpectNothingLost(plain, trimmed, Originals(), whole);
  EXPECT_GE(exact * 10, static_cast<int>(whole.size()) * 8) << exact << " of " << whole.size();
}

// A live WAV and a live MP4 whose headers announce far more than follows
// them, each with intact deleted files right after it.
TEST_F(TrimCardTest, BrokenLiveSoundAndVideoOnExt4KeepTheDeletedFilesAfterThem) {
  const std::string mkfs = testing_support::FindTool("mkfs.ext4");
  const std::string debugfs = testing_support::FindTool("debugfs");
  if (mkfs.empty() || debugfs.empty()) GTEST_SKIP() << "mkfs.ext4 or debugfs is missing (e2fsprogs)";
  const fs::path samples = fs::path(SALVIX_FIXTURES_DIR) / "formats";
  const fs::path files = root_ / "files" / "deleted";
  fs::create_directories(files);
  auto broken = [&](const std::string& sample, std::size_t keep, std::size_t sizeAt, bool bigEndian) {
    std::string bytes = ReadWholeFile(samples / sample);
    bytes.resize(keep);
    const std::uint32_t size = 200000;
    for (int k = 0; k < 4; ++k) bytes[sizeAt + k] = static_cast<char>(size >> (bigEndian ? 24 - 8 * k : 8 * k));
    const fs::path path = root_ / ("live-" + sample);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  // The WAV's data chunk and the MP4's media box say 200000 bytes.
  // (debugfs writes whole zero blocks as holes: these samples have none.)
  const std::vector<fs::path> order = {broken("audio.wav", 1500, 0x4A, false), samples / "audio.ogg",
                                       samples / "document.docx", broken("video.mp4", 700, 0x24, true),
                                       samples / "video.webm", samples / "exif.jpg", samples / "document.pdf",
                                       samples / "image.png"};
  ASSERT_EQ(Shell(Quoted(mkfs) + " -q -F -b 1024 " + Quoted(image_.string()) + " 8M >/dev/null 2>&1"), 0);
  std::vector<fs::path> deleted;
  for (const fs::path& file : order) {
    // Written one after another, so each takes the blocks after the last.
    ASSERT_EQ(Shell(Quoted(debugfs) + " -w -R " + Quoted("write " + file.string() + " " + file.filename().string()) +
                    " " + Quoted(image_.string()) + " >/dev/null 2>&1"),
              0);
    if (file.parent_path() == samples) {
      fs::copy_file(file, files / file.filename());
      deleted.push_back(files / file.filename());
    }
  }
  for (const fs::path& file : deleted) {
    ASSERT_EQ(Shell(Quoted(debugfs) + " -w -R " + Quoted("rm /" + file.filename().string()) + " " +
                    Quoted(image_.string()) + " >/dev/null 2>&1"),
              0);
  }
  const Files plain = Recover("plain", false);
  const Files trimmed = Recover("trim", true);
  EXPECT_EQ(ExpectNothingLost(plain, trimmed, deleted, deleted), static_cast<int>(deleted.size()));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// An image of many gzip files one after another, with noise between some:
// the decoding threads read each file's bytes again from the image itself
// and cut it there, closed before they are done.
TEST_F(TrimCardTest, ManyGzipFilesReadAgainFromTheImageComeBackExact) {
  std::mt19937 random(26);
  std::string image;
  std::vector<std::string> laid;
  for (int i = 0; i < 80; ++i) {
    const std::vector<std::uint8_t> gzip =
        fileends::GzipOfWords(random, i % 9 == 0 ? 90'000 : 20 + random() % 4'000, i % 6 == 1 ? 2 : 1);
    laid.emplace_back(gzip.begin(), gzip.end());
    image += laid.back();
    while (image.size() % 512 != 0) image += static_cast<char>(random());
    if (i % 4 == 0) {
      for (int k = 0; k < 512 * (1 + i % 3); ++k) image += static_cast<char>('a' + random() % 26);
    }
  }
  image += std::string(64 * 1024, '\0');
  { std::ofstream(image_, std::ios::binary) << image; }
  const Files trimmed = Recover("trimmed", true);
  std::vector<std::string> recovered;
  for (const auto& [name, bytes] : trimmed) recovered.push_back(bytes);
  ASSERT_EQ(recovered.size(), laid.size());
  for (std::size_t i = 0; i < laid.size(); ++i) {
    EXPECT_NE(std::find(recovered.begin(), recovered.end(), laid[i]), recovered.end()) << "gzip file " << i;
  }
}

}  // namespace
}  // namespace e2e
