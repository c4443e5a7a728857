#include "app/shell/ProgramModules.h"

#include <exception>
#include <iostream>

#include "app/shell/HelpViewer.h"
#include "drives/IORoutines.h"
#include "formats/FileTypes.h"
#include "platform/ExitProc.h"
#include "platform/VersionStrings.h"
#include "settings/settings.h"

namespace app {

namespace {

void Guarded(const std::string& what, const std::function<void()>& step) {
  if (!step) return;
  try {
    step();
  } catch (const std::exception& error) {
    std::cerr << what << " failed: " << error.what() << '\n';
  } catch (...) {
    std::cerr << what << " failed.\n";
  }
}

}  // namespace

std::vector<TProgramModule> ProgramModules() {
  return {
      {"Utils", [] { ReadVersionStrings(); }, [] { ReleaseVersionStrings(); }},
      {"FileTypes", [] { InitFileTypes(); }, [] { FinalizeFileTypes(); }},
      {"IORoutines", [] { InitIORoutines(); }, [] { FinalizeIORoutines(); }},
      {"settings", [] { InitSettings(); }, [] { FinalizeSettings(); }},
      {"HtmlHelp", [] { InitHelpViewer(); }, [] { FinalizeHelpViewer(); }},
  };
}

TModuleSequence::TModuleSequence(std::vector<TProgramModule> modules,
                                 std::function<void()> runExitProcedures)
    : modules_(std::move(modules)), runExitProcedures_(std::move(runExitProcedures)) {}

TModuleSequence::~TModuleSequence() {
  if (started_) Shutdown();
}

void TModuleSequence::Startup() {
  started_ = true;
  for (const TProgramModule& module : modules_) {
    if (module.Initialize) module.Initialize();
    ++initialized_;
  }
}

void TModuleSequence::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  Guarded("The exit procedures", runExitProcedures_);
  while (initialized_ > 0) {
    const TProgramModule& module = modules_[--initialized_];
    Guarded("Finalising " + module.Name, module.Finalize);
  }
}

}  // namespace app
