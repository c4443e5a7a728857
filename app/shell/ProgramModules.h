#pragma once
// The wizard's modules in their start-up order: the ones it shares with
// salvix-recover (recovery/ProgramModules.h), then its help viewer.

#include <vector>

#include "platform/ModuleSequence.h"

namespace app {

using TProgramModule = platform::ProgramModule;
using TModuleSequence = platform::ModuleSequence;

// Utils (version strings), FileTypes (catalogue), IORoutines (sector reader and
// its exit procedure), settings, HtmlHelp (help viewer, may warn).
std::vector<TProgramModule> ProgramModules();

}  // namespace app
