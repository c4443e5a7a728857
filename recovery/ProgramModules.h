#pragma once
// The modules both programs set up, from one list, each program in its own
// order: the wizard reads its version strings first and its help viewer
// comes last (app/); salvix-recover reads the formats file it is given and
// saves neither the settings nor the catalogue when it ends.

#include <string>
#include <vector>

#include "platform/ModuleSequence.h"

namespace recovery {

enum class Program {
  Wizard,   // Utils, FileTypes, IORoutines, settings
  Recover,  // FileTypes, IORoutines, settings
};

// `formatsFile` is salvix-recover's catalogue; the wizard finds its own.
[[nodiscard]] std::vector<platform::ProgramModule> ProgramModules(Program program,
                                                                  const std::string& formatsFile = {});

}  // namespace recovery
