/*
 * Runs start-up steps in order while counting those that completed, then walks the count back down
 * at shutdown, so just the completed ones are finalised.
 */
#include "platform/ModuleSequence.h"

#include <exception>
#include <iostream>
#include <utility>

namespace platform {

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

ModuleSequence::ModuleSequence(std::vector<ProgramModule> modules, std::function<void()> runExitProcedures)
    : modules_(std::move(modules)), runExitProcedures_(std::move(runExitProcedures)) {}

ModuleSequence::~ModuleSequence() {
  if (started_) Shutdown();
}

void ModuleSequence::Startup() {
  started_ = true;
  for (const ProgramModule& module : modules_) {
    if (module.Initialize) module.Initialize();
    // Counted after the call, so a module that throws is left out: if the third of five throws,
    // the count stays 2.
    ++initialized_;
  }
}

void ModuleSequence::Shutdown() {
  if (shutDown_) return;
  // Set before anything runs, so an exit procedure that calls Shutdown again returns at once.
  shutDown_ = true;
  Guarded("The exit procedures", runExitProcedures_);
  while (initialized_ > 0) {
    const ProgramModule& module = modules_[--initialized_];
    Guarded("Finalising " + module.Name, module.Finalize);
  }
}

}  // namespace platform
