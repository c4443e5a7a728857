// ./run.sh as a newcomer meets it: the terminal demo, and the wizard demo with
// a scripted person (Next, Next, Start, wait, Next) on the offscreen platform.
// Both run in the source tree, as run.sh always does, and rebuild nothing that
// the test run has not built already.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "e2e/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = e2e::ReadWholeFile(entry.path());
  }
  return files;
}

TEST(RunDemo, WizardFinishesWithTheFilesTheTerminalDemoRecovers) {
  const fs::path source = SALVIX_SOURCE_DIR;
  // Of this run alone: another checkout's run of this test at the same time
  // removed a shared one under the wizard, whose output was then lost.
  const fs::path scratch = fs::temp_directory_path() / ("salvix-run-demo-" + std::to_string(::getpid()));
  fs::remove_all(scratch);

  const e2e::ProgramResult terminal =
      e2e::RunProgram({"/bin/bash", (source / "run.sh").string(), "--terminal"}, scratch / "terminal");
  ASSERT_EQ(terminal.exitStatus, 0) << terminal.out << terminal.err;
  EXPECT_NE(terminal.out.find("7 of 7 deleted files came back"), std::string::npos) << terminal.out;
  const auto terminalFiles = FilesIn(source / "recovered-demo");
  ASSERT_FALSE(terminalFiles.empty());

  e2e::ProgramOptions options;
  options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                         {"SALVIX_WIZARD", std::string(SALVIX_BIN_DIR) + "/../scripted-person/SalvixPro"}};
  const e2e::ProgramResult wizard =
      e2e::RunProgram({"/bin/bash", (source / "run.sh").string(), "--wizard"}, scratch / "wizard", options);
  ASSERT_EQ(wizard.exitStatus, 0) << wizard.out << wizard.err;

  EXPECT_NE(wizard.out.find("Drive: A:\\ (Ready)"), std::string::npos) << wizard.out;
  std::smatch finish;
  ASSERT_TRUE(std::regex_search(wizard.out, finish, std::regex("Finish page: (\\d+)"))) << wizard.out;
  EXPECT_EQ(std::stoul(finish[1].str()), terminalFiles.size());
  // The same kind of card, formats and option: the same names and sizes (each
  // demo writes fresh originals), and every original of this card back exactly.
  const auto wizardFiles = FilesIn(source / "recovered-demo");
  ASSERT_EQ(wizardFiles.size(), terminalFiles.size());
  for (const auto& [name, bytes] : terminalFiles) {
    ASSERT_TRUE(wizardFiles.count(name)) << name;
    EXPECT_EQ(wizardFiles.at(name).size(), bytes.size()) << name;
  }
  for (const auto& [original, bytes] : FilesIn(source / "demo" / "originals")) {
    bool back = false;
    for (const auto& [name, recovered] : wizardFiles) back = back || recovered == bytes;
    EXPECT_TRUE(back) << original << " did not come back byte-exact from the wizard";
  }
  fs::remove_all(scratch);
}

}  // namespace
