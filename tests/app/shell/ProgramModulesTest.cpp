/*
 * Checks how modules are started and stopped, first with modules that only note their names and
 * then with the program's real ones. A sequence initialises in list order, and on shutdown runs
 * the exit procedures before finalising in reverse. The real modules work on a scratch catalogue
 * and configuration folder, with each step wrapped so that it also leaves a note. Their tests then
 * look at the globals the modules set and clear and at the files left on disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/HelpViewer.h"
#include "app/shell/ProgramModules.h"
#include "formats/FileTypes.h"
#include "platform/ExitProc.h"
#include "platform/VersionStrings.h"
#include "settings/settings.h"
#include "support/ScratchFolder.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::ReadTextFile;
using testing_support::ScopedEnv;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

// A module that only writes its name into the record.
app::TProgramModule Recorded(const std::string& name, std::vector<std::string>& record) {
  // The name is copied but the record is held by reference, so the vector must outlive the
  // sequence. Each test declares it first, because destroying a sequence can still write to it.
  return {name, [name, &record] { record.push_back("init " + name); },
          [name, &record] { record.push_back("final " + name); }};
}

TEST(ModuleSequence, InitialisesInOrderAndFinalisesInReverseAfterTheExitProcedures) {
  std::vector<std::string> record;
  app::TModuleSequence sequence({Recorded("A", record), Recorded("B", record), Recorded("C", record)},
                                [&record] { record.push_back("exit procedures"); });
  sequence.Startup();
  record.push_back("message loop");
  sequence.Shutdown();
  EXPECT_THAT(record, ElementsAre("init A", "init B", "init C", "message loop", "exit procedures", "final C",
                                  "final B", "final A"));
}

TEST(ModuleSequence, AFailingFinalisationOrExitProcedureStopsNothing) {
  std::vector<std::string> record;
  auto failing = Recorded("B", record);
  failing.Finalize = [&record] {
    // The note comes before the throw, so the record shows that the step ran even though it
    // failed.
    record.push_back("final B");
    throw std::runtime_error("disk full");
  };
  app::TModuleSequence sequence({Recorded("A", record), failing, Recorded("C", record)}, [&record] {
    record.push_back("exit procedures");
    // An int is not a std::exception, so a handler for that type alone would let it escape and
    // leave all three modules unfinalised.
    throw 42;
  });
  sequence.Startup();
  // Capturing starts after Startup, so the text holds only what shutdown wrote.
  testing::internal::CaptureStderr();
  sequence.Shutdown();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(record, ElementsAre("init A", "init B", "init C", "exit procedures", "final C", "final B", "final A"));
  EXPECT_THAT(errors, HasSubstr("Finalising B failed: disk full"));
}

// Leaving the inner block without calling Shutdown makes the destructor do the work. The second
// part passes a null exit procedure and calls Shutdown twice, and neither may fail or add an
// entry.
TEST(ModuleSequence, RunsEachStepOnceAndShutsDownWhenDestroyed) {
  std::vector<std::string> record;
  {
    app::TModuleSequence sequence({Recorded("A", record)}, [&record] { record.push_back("exit procedures"); });
    sequence.Startup();
  }
  EXPECT_THAT(record, ElementsAre("init A", "exit procedures", "final A"));

  record.clear();
  app::TModuleSequence twice({Recorded("A", record)}, nullptr);
  twice.Startup();
  twice.Shutdown();
  twice.Shutdown();
  EXPECT_THAT(record, ElementsAre("init A", "final A"));
}

TEST(ModuleSequence, AFailedInitialisationFinalisesOnlyTheModulesSetUpBeforeIt) {
  std::vector<std::string> record;
  auto failing = Recorded("B", record);
  failing.Initialize = [] { throw std::runtime_error("no catalogue"); };
  app::TModuleSequence sequence({Recorded("A", record), failing, Recorded("C", record)},
                                [&record] { record.push_back("exit procedures"); });
  // The error reaches the caller. B is not finalised because its own set-up never finished, and C
  // was never reached, but the exit procedures still run.
  EXPECT_THROW(sequence.Startup(), std::runtime_error);
  sequence.Shutdown();
  EXPECT_THAT(record, ElementsAre("init A", "exit procedures", "final A"));
}

// The program's own modules, against a scratch catalogue and configuration.
class ProgramModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    // One format is listed, which is the count of 1 expected after start-up. Search=0 is the value
    // that a later test turns on to see a changed catalogue written back.
    WriteTextFile(catalogue, "[options]\nformats_list=JPEG\n\n[JPEG]\nCategory=Pictures\nOrder=1\n"
                             "FileExtension=jpg\nFilePrefix=photo\nSearch=0\nScanBytes=0 FF D8 FF\n");
  }

  // The program's modules, with the catalogue taken from the scratch folder
  // and every step written into `record` around the real work.
  std::vector<app::TProgramModule> Modules() {
    auto modules = app::ProgramModules();
    for (auto& module : modules) {
      // This replacement has to come before the wrapping below. Done afterwards, it would throw
      // the wrapper away and init FileTypes would be missing from the record.
      if (module.Name == "FileTypes") module.Initialize = [this] { InitFileTypes(catalogue); };
      // The original step is copied into the lambda before the member is overwritten, so the
      // wrapper calls the real work and not itself. The note follows the step, so an
      // initialisation that throws leaves no entry.
      module.Initialize = [this, name = module.Name, step = module.Initialize] {
        step();
        record.push_back("init " + name);
      };
      // Here the note comes before the step, the other way round from initialisation, so a
      // finalisation that throws is still recorded.
      module.Finalize = [this, name = module.Name, step = module.Finalize] {
        record.push_back("final " + name);
        step();
      };
    }
    return modules;
  }

  // The order of these members matters: the catalogue path and the configuration variable are both
  // built from the folder.
  ScratchFolder folder;
  std::string catalogue = folder / "SalvixPro.ini";
  ScopedEnv config{"XDG_CONFIG_HOME", folder / "config"};
  std::vector<std::string> record;
};

TEST_F(ProgramModulesTest, AreTheFiveModulesInTheirStartUpOrder) {
  std::vector<std::string> names;
  for (const auto& module : app::ProgramModules()) names.push_back(module.Name);
  EXPECT_THAT(names, ElementsAre("Utils", "FileTypes", "IORoutines", "settings", "HtmlHelp"));
}

TEST_F(ProgramModulesTest, StartAndStopInTheirOrderWithTheSectorReadersExitProcedureFirst) {
  app::TModuleSequence sequence(Modules(), [this] {
    // A non-null procedure at this moment shows that one was registered during start-up and is
    // still there when shutdown begins.
    record.push_back(platform::CurrentExitProc() != nullptr ? "exit procedures" : "no exit procedure");
    platform::RunExitProcs();
  });
  sequence.Startup();
  EXPECT_EQ(ProductName, "File Salvix Professional");
  ASSERT_NE(DataStorage, nullptr);
  EXPECT_EQ(DataStorage->Formats.Count(), 1);
  // The scratch configuration holds no settings yet, so this is the value in force when nothing is
  // stored. It is separate from the catalogue's own FilePrefix, which is photo.
  EXPECT_EQ(RecoveryFilenamePrefix, "file");
  EXPECT_TRUE(app::HelpViewerReady());

  sequence.Shutdown();
  EXPECT_THAT(record, ElementsAre("init Utils", "init FileTypes", "init IORoutines", "init settings", "init HtmlHelp",
                                  "exit procedures", "final HtmlHelp", "final settings", "final IORoutines", "final FileTypes",
                                  "final Utils"));
  // Shutdown must leave the globals as unset as before, with the exit chain used up, so that
  // another start in the same process begins afresh.
  EXPECT_EQ(platform::CurrentExitProc(), nullptr);
  EXPECT_EQ(DataStorage, nullptr);
  EXPECT_EQ(ProductName, "");
  EXPECT_FALSE(app::HelpViewerReady());
  // The settings reached their store.
  EXPECT_THAT(ReadTextFile(folder / "config/Vandorel/File Salvix Pro/user.reg"),
              HasSubstr("\"RecoveryFilenamePrefix\"=\"file\""));
}

TEST_F(ProgramModulesTest, AFailingSettingsSaveStillLetsTheModifiedCatalogueBeWritten) {
  // The configuration folder cannot be made: a file stands where it would go.
  WriteTextFile(folder / "config", "not a folder");
  app::TModuleSequence sequence(Modules(), platform::RunExitProcs);
  sequence.Startup();
  ASSERT_NE(DataStorage, nullptr);
  // The change lives only in memory until FileTypes is finalised, which happens after settings. If
  // the failed save stopped the shutdown, Search=1 would never reach the file.
  DataStorage->Formats[0]->Search = true;
  DataStorage->Modified = true;

  testing::internal::CaptureStderr();
  sequence.Shutdown();
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_THAT(errors, HasSubstr("The settings could not be saved"));
  EXPECT_THAT(record, ElementsAre("init Utils", "init FileTypes", "init IORoutines", "init settings", "init HtmlHelp",
                                  "final HtmlHelp", "final settings", "final IORoutines", "final FileTypes", "final Utils"));
  EXPECT_THAT(ReadTextFile(catalogue), HasSubstr("Search=1"));
  EXPECT_EQ(DataStorage, nullptr);
}

TEST_F(ProgramModulesTest, AnUnmodifiedCatalogueIsNotWritten) {
  const std::string before = ReadTextFile(catalogue);
  // The time is set back an hour so that a rewrite with identical text would still show as a new
  // time. It is read back afterwards, since the file system may round what was set.
  std::filesystem::last_write_time(catalogue, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const auto stamp = std::filesystem::last_write_time(catalogue);
  app::TModuleSequence sequence(Modules(), platform::RunExitProcs);
  sequence.Startup();
  sequence.Shutdown();
  EXPECT_EQ(ReadTextFile(catalogue), before);
  EXPECT_EQ(std::filesystem::last_write_time(catalogue), stamp);
}

}  // namespace
