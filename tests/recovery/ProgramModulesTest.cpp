// The modules both programs set up, from one list, each in its own order;
// salvix-recover's never save the settings or the catalogue.

#include "recovery/ProgramModules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/FileTypes.h"
#include "support/ScratchFolder.h"

namespace {

using ::testing::ElementsAre;

// Checks the module lists built for the two programs by name, order and finalizer, then runs one
// module for real against a scratch file. Names and Named reduce a list to what a test compares,
// so a failure shows module names rather than whole records.
std::vector<std::string> Names(const std::vector<platform::ProgramModule>& modules) {
  std::vector<std::string> names;
  for (const platform::ProgramModule& module : modules) names.push_back(module.Name);
  return names;
}

// The reference points into the list passed in. With a temporary list it holds only until the end
// of the full expression, so a caller must use it there or copy the module out.
const platform::ProgramModule& Named(const std::vector<platform::ProgramModule>& modules, const std::string& name) {
  for (const platform::ProgramModule& module : modules) {
    if (module.Name == name) return module;
  }
  throw std::runtime_error("no module " + name);
}

TEST(SharedProgramModules, EachProgramHasItsOwnOrderFromTheOneList) {
  EXPECT_THAT(Names(recovery::ProgramModules(recovery::Program::Wizard)),
              ElementsAre("Utils", "FileTypes", "IORoutines", "settings"));
  EXPECT_THAT(Names(recovery::ProgramModules(recovery::Program::Recover, "f.ini")),
              ElementsAre("FileTypes", "IORoutines", "settings"));
}

TEST(SharedProgramModules, OnlyTheWizardSavesTheSettings) {
  // Finalize is tested as a condition: a module with nothing to run at shutdown carries an empty
  // one, which converts to false.
  EXPECT_TRUE(Named(recovery::ProgramModules(recovery::Program::Wizard), "settings").Finalize);
  EXPECT_FALSE(Named(recovery::ProgramModules(recovery::Program::Recover, "f.ini"), "settings").Finalize);
}

TEST(SharedProgramModules, SalvixRecoverReadsTheFormatsFileItIsGivenAndNeverWritesIt) {
  testing_support::ScratchFolder scratch;
  const std::string file = scratch / "formats.ini";
  const std::string text = "[Zip]\nTitle=Zip\nSearch=1\n";
  std::ofstream(file) << text;
  // Declared as a value, not a reference: the list is a temporary, and the module must outlive it
  // for the two calls below.
  const platform::ProgramModule fileTypes =
      Named(recovery::ProgramModules(recovery::Program::Recover, file), "FileTypes");
  fileTypes.Initialize();
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_EQ(DataStorage->FileName(), file);
  // Marks the catalogue as changed, so that a finalizer which saves changes would have something
  // to write and the comparison at the end would catch it.
  DataStorage->Modified = true;
  fileTypes.Finalize();
  EXPECT_EQ(DataStorage, nullptr);
  std::stringstream after;
  after << std::ifstream(file).rdbuf();
  EXPECT_EQ(after.str(), text);
}

}  // namespace
