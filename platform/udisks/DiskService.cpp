// The disk service's calls, made through its module: loaded the first time
// a drive needs the service, since it brings Qt and D-Bus, a dozen libraries
// that a scan of a drive this user may read has no use for.
#include "platform/udisks/DiskService.h"

#include <dlfcn.h>


#include "platform/Utils.h"
#include "platform/udisks/DiskServiceModule.h"

namespace platform::udisks {
namespace {

struct Module {
  OpenEntry open = nullptr;
  KnowsEntry knows = nullptr;
  std::string problem;  // why it is not loaded
};

const Module& Loaded() {
  static const Module module = [] {
    Module loaded;
    // Beside the program, as installed; else where the loader looks for
    // libraries (the tests' programs, which live elsewhere in the build).
    const std::string path = GetProgramFolder() + kDiskServiceModule;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      loaded.problem = "its module " + path + " could not be loaded (" + (why ? why : "no reason given") + ")";
      handle = ::dlopen(kDiskServiceModule, RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) return loaded;
      loaded.problem.clear();
    }
    loaded.open = reinterpret_cast<OpenEntry>(::dlsym(handle, kOpenEntry));
    loaded.knows = reinterpret_cast<KnowsEntry>(::dlsym(handle, kKnowsEntry));
    if (!loaded.open || !loaded.knows) loaded.problem = "its module " + path + " lacks its calls";
    return loaded;  // kept loaded: the service may be asked again
  }();
  return module;
}

}  // namespace

OpenAnswer OpenForReading(const std::string& device, Interaction interaction) {
  const Module& module = Loaded();
  if (!module.problem.empty()) return {-1, Refusal::Failed, module.problem};
  OpenAnswer answer;
  module.open(&device, static_cast<int>(interaction), &answer);
  return answer;
}

bool KnowsDevice(const std::string& device) {
  const Module& module = Loaded();
  return module.problem.empty() && module.knows(&device);
}

}  // namespace platform::udisks
