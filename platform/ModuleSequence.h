#pragma once
// A program's modules in their start-up order, and the sequence that sets
// them up once each and tears them down: exit procedures first, then the
// finalisations in reverse order, each guarded so a failing one never keeps
// the next from running.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ProgramModule {
  std::string Name;
  std::function<void()> Initialize;  // may be empty
  std::function<void()> Finalize;    // may be empty
};

class ModuleSequence {
 public:
  // `runExitProcedures` runs before any finalisation.
  ModuleSequence(std::vector<ProgramModule> modules, std::function<void()> runExitProcedures);
  ModuleSequence(const ModuleSequence&) = delete;
  ModuleSequence& operator=(const ModuleSequence&) = delete;
  ~ModuleSequence();  // shuts down when Shutdown was not called

  // Initialises the modules in order; a module whose initialisation throws
  // stops the start-up, and only the ones set up before it are finalised.
  void Startup();
  // Runs once: exit procedures, then finalisations in reverse order.
  void Shutdown();

 private:
  std::vector<ProgramModule> modules_;
  std::function<void()> runExitProcedures_;
  std::size_t initialized_ = 0;
  bool started_ = false;
  bool shutDown_ = false;
};

}  // namespace platform
