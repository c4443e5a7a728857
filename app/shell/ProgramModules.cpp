/*
 * Takes the wizard's module list from recovery and appends the help viewer, with its set-up and
 * clean-up calls, as the last entry.
 */
#include "app/shell/ProgramModules.h"

#include "app/shell/HelpViewer.h"
#include "recovery/ProgramModules.h"

namespace app {

std::vector<TProgramModule> ProgramModules() {
  std::vector<TProgramModule> modules = recovery::ProgramModules(recovery::Program::Wizard);
  modules.push_back({"HtmlHelp", [] { InitHelpViewer(); }, [] { FinalizeHelpViewer(); }});
  return modules;
}

}  // namespace app
