#pragma once
// A scratch world for salvix-recover runs: its own configuration and home
// folders, the small test catalogue, and a small image with one PDF start.
// Every run has a time limit, so a program that waits for ever fails its
// test instead of hanging the suite.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CardImage.h"
#include "ProgramRun.h"

namespace e2e {

class RecoverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    for (char& c : suite) {
      if (c == '/') c = '_';
    }
    root_ = fs::temp_directory_path() /
            ("salvix-cmd-" + std::to_string(::getpid()) + "-" + suite + "-" + TestFolderName());
    fs::remove_all(root_);
    fs::create_directories(ConfigFolder());
    fs::create_directories(root_ / "home");
    catalogue_ = root_ / "formats.ini";
    WriteTestCatalogue(catalogue_);
    // A small image: a few sectors of text with one PDF start in sector 2.
    image_ = root_ / "small.img";
    std::string bytes(16 * 512, 't');
    bytes.replace(2 * 512, 8, "%PDF-1.4");
    std::ofstream(image_, std::ios::binary) << bytes;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path ConfigFolder() const { return root_ / "config" / "Vandorel" / "File Salvix Pro"; }

  // Runs salvix-recover (or `program`, as the user `runAs` when given).
  ProgramResult Recover(std::vector<std::string> arguments, const std::string& program = "",
                        std::optional<uid_t> runAs = std::nullopt) {
    arguments.insert(arguments.begin(), program.empty() ? std::string(SALVIX_BIN_DIR) + "/salvix-recover" : program);
    ProgramOptions options;
    options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    options.environment["HOME"] = (root_ / "home").string();
    options.timeLimit = std::chrono::seconds(60);
    options.runAs = runAs;
    return RunProgram(arguments, root_ / "run", options);
  }

  fs::path root_;
  fs::path catalogue_;
  fs::path image_;
};

}  // namespace e2e
