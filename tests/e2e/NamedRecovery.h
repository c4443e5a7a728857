#pragma once
// salvix-recover with original names on a card image in a test's own folder,
// and the checks that a deleted file came back under its name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "CardImage.h"
#include "ProgramRun.h"

namespace e2e {

// A file put on a card: a sample file, where it went, and its time.
struct CardFile {
  const char* sample;  // in the samples folder
  const char* path;    // on the card
  std::int64_t modified;
};

// An mtools command on the card image, in UTC.
inline void Mtools(const fs::path& card, const std::string& command, const std::string& arguments) {
  ASSERT_EQ(Shell("TZ=UTC MTOOLS_SKIP_CHECK=1 " + command + " -i " + Quoted(card.string()) + " " + arguments), 0)
      << command << " " << arguments;
}

// A new FAT32 card with `files` copied from `samples` into their folders
// with their times, then `deleted` removed.
inline void WriteFatCard(const fs::path& card, const fs::path& samples, const std::vector<CardFile>& files,
                         const std::vector<CardFile>& deleted) {
  ASSERT_NO_FATAL_FAILURE(FormatCard(card));
  std::vector<std::string> folders;
  for (const CardFile& file : files) {
    for (fs::path folder = fs::path(file.path).parent_path(); !folder.empty(); folder = folder.parent_path()) {
      folders.push_back(folder.string());
    }
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) Mtools(card, "mmd", Quoted("::/" + folder));
  for (const CardFile& file : files) {
    const fs::path sample = samples / file.sample;
    const timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, sample.c_str(), times, 0), 0);
    Mtools(card, "mcopy -m", Quoted(sample.string()) + " " + Quoted("::/" + std::string(file.path)));
  }
  for (const CardFile& file : deleted) Mtools(card, "mdel", Quoted("::/" + std::string(file.path)));
}

// Runs salvix-recover on `card` into `root`/`out` with every type of the
// catalogue at `catalogue` (the shipped one, with its formats' end rules,
// when empty), settings and home of its own under `root`, in UTC.
inline ProgramResult RecoverCard(const fs::path& root, const fs::path& card, const fs::path& catalogue,
                                 const std::string& out, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"/usr/bin/timeout", "120", std::string(SALVIX_BIN_DIR) + "/salvix-recover"};
  if (!catalogue.empty()) arguments.insert(arguments.end(), {"--formats", catalogue.string()});
  arguments.insert(arguments.end(), {"--all-types", "--no-overwrite", "--out", (root / out).string()});
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(card.string());
  fs::create_directories(root / "config");
  fs::create_directories(root / "home");
  ProgramOptions run;
  run.environment["XDG_CONFIG_HOME"] = (root / "config").string();
  run.environment["HOME"] = (root / "home").string();
  run.environment["TZ"] = "UTC";
  return RunProgram(arguments, root / ("run-" + out), run);
}

// Every file under `folder`, relative to it, sorted.
inline std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The deleted file came back at its path under `out` with `bytes` (at its
// start, or all of it when `whole`) and its modification time, and `log`
// named it.
inline void ExpectNamed(const std::string& log, const fs::path& out, const CardFile& file, const std::string& bytes,
                        bool whole) {
  const fs::path recovered = out / file.path;
  ASSERT_TRUE(fs::is_regular_file(recovered)) << file.path << "\n" << log;
  if (whole) {
    EXPECT_EQ(ReadWholeFile(recovered), bytes) << file.path;
  } else {
    EXPECT_EQ(ReadFileStart(recovered, bytes.size()), bytes) << file.path;
  }
  struct stat info{};
  ASSERT_EQ(::stat(recovered.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, file.modified) << file.path;
  EXPECT_THAT(log, ::testing::HasSubstr("Recovering file: " + std::string(file.path) + "...\n"));
}

// A run without the option: every file it wrote is numbered, in the target
// folder itself, as the test catalogue's prefixes and extensions make them.
inline void ExpectEveryFileNumbered(const ProgramResult& result, const fs::path& out) {
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::Not(::testing::HasSubstr("Original names")));
  const std::regex numbered(R"((picture|document|archive)\d+\.(png|pdf|zip|gz))");
  const std::vector<std::string> files = FilesUnder(out);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) EXPECT_TRUE(std::regex_match(file, numbered)) << file;
}

}  // namespace e2e
