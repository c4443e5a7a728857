#pragma once
// Opening files, folders and links with the desktop, and file-type icons.

#include <QIcon>
#include <string>

namespace app {

// Opens FileName (a document, folder, link, "mailto:" address or program) with
// Parameters. On failure shows "Unable to execute external program ..." and
// answers false.
bool ExecuteFile(const std::string& FileName, const std::string& Parameters);

// The icon of FileName's extension; the file need not exist.
QIcon GetShellIcon(const std::string& FileName, bool Small);

}  // namespace app
