#pragma once
// The program's modules in their start-up order, and the sequence that sets
// them up once each and tears them down: exit procedures first, then the
// finalisations in reverse order, each guarded so a failing one never keeps
// the next from running.

#include <functional>
#include <string>
#include <vector>

namespace app {

struct TProgramModule {
  std::string Name;
  std::function<void()> Initialize;  // may be empty
  std::function<void()> Finalize;    // may be empty
};

// Utils (version strings), FileTypes (catalogue), IORoutines (sector reader and
// its exit procedure), settings, HtmlHelp (help viewer, may warn).
std::vector<TProgramModule> ProgramModules();

class TModuleSequence {
 public:
  // `runExitProcedures` runs before any finalisation.
  TModuleSequence(std::vector<TProgramModule> modules, std::function<void()> runExitProcedures);
  TModuleSequence(const TModuleSequence&) = delete;
  TModuleSequence& operator=(const TModuleSequence&) = delete;
  ~TModuleSequence();  // shuts down when Shutdown was not called

  // Initialises the modules in order; a module whose initialisation throws
  // stops the start-up, and only the ones set up before it are finalised.
  void Startup();
  // Runs once: exit procedures, then finalisations in reverse order.
  void Shutdown();

 private:
  std::vector<TProgramModule> modules_;
  std::function<void()> runExitProcedures_;
  std::size_t initialized_ = 0;
  bool started_ = false;
  bool shutDown_ = false;
};

}  // namespace app
