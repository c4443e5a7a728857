#pragma once
#include <string>

namespace platform {

// The program's configuration folder, with a trailing "/":
// $XDG_CONFIG_HOME/Vandorel/File Salvix Pro/ (~/.config/... when unset).
// Holds drives.conf and the settings store. Not created here.
std::string ConfigFolder();

}  // namespace platform
