#pragma once
#include <string>

namespace platform {

// The user's documents folder, without a trailing "/": XDG_DOCUMENTS_DIR from
// user-dirs.dirs in the XDG configuration home when it names one, else
// $HOME/Documents. Empty when not even the home folder is known. The folder
// need not exist.
std::string DocumentsFolder();

}  // namespace platform
