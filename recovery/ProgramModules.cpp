#include "recovery/ProgramModules.h"

#include "drives/IORoutines.h"
#include "formats/FileTypes.h"
#include "platform/VersionStrings.h"
#include "settings/settings.h"

namespace recovery {

std::vector<platform::ProgramModule> ProgramModules(Program program, const std::string& formatsFile) {
  const bool wizard = program == Program::Wizard;
  std::vector<platform::ProgramModule> modules;
  if (wizard) {
    modules.push_back({"Utils", [] { ReadVersionStrings(); }, [] { ReleaseVersionStrings(); }});
    modules.push_back({"FileTypes", [] { InitFileTypes(); }, [] { FinalizeFileTypes(); }});
  } else {
    // The searched flags of this run stay in memory: the file is not written.
    modules.push_back({"FileTypes", [formatsFile] { InitFileTypes(formatsFile); }, [] {
                         if (DataStorage) DataStorage->Modified = false;
                         FinalizeFileTypes();
                       }});
  }
  modules.push_back({"IORoutines", [] { InitIORoutines(); }, [] { FinalizeIORoutines(); }});
  // salvix-recover lays its flags over the settings for one run only.
  modules.push_back({"settings", [] { InitSettings(); }, wizard ? std::function<void()>([] { FinalizeSettings(); })
                                                                : std::function<void()>()});
  return modules;
}

}  // namespace recovery
