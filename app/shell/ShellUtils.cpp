#include "app/shell/ShellUtils.h"

// Placeholder until the shell helpers land.
namespace app {
bool ExecuteFile(const std::string&, const std::string&) { return false; }
QIcon GetShellIcon(const std::string&, bool) { return {}; }
}  // namespace app
