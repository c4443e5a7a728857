#pragma once
// Opening files, folders and links with the desktop, and file-type icons.

#include <QIcon>
#include <QStringList>
#include <string>

class QUrl;

namespace app {

// Opens FileName (a document, folder, link, "mailto:" address or program) with
// Parameters. "explorer.exe" with a folder as Parameters opens that folder in
// the file manager. On failure shows "Unable to execute external program ..."
// and answers false.
bool ExecuteFile(const std::string& FileName, const std::string& Parameters);

// Opens `folder` in the desktop's file manager (its handler for folders);
// answers false, silently, when the folder is missing or nothing opened it.
bool OpenFolderInFileManager(const QString& folder);

// The icon of FileName's extension; the file need not exist. Small gives the
// 16-pixel icon, otherwise 32 pixels. Names past 2051 characters are cut.
QIcon GetShellIcon(const std::string& FileName, bool Small);

// The desktop calls behind ExecuteFile. Tests install their own so that no
// browser, mail program or file manager is ever started.
class TDesktopOpener {
 public:
  virtual ~TDesktopOpener() = default;
  // Documents, folders and links, with the desktop's handler.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // A program, started detached.
  virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
};

// Installs `opener` (kept by the caller; nullptr means the desktop's own) and
// answers the one it replaces.
TDesktopOpener* SetDesktopOpener(TDesktopOpener* opener);

namespace shell_texts {
inline constexpr const char* kExecuteFailedFormat = "Unable to execute external program \"%s\".";
inline constexpr const char* kExecuteFailedCaption = "Error";
inline constexpr std::size_t kShellNameLimit = 2051;
}  // namespace shell_texts

}  // namespace app
