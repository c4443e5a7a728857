/*
 * Decides from a name how the desktop should open it, then hands the request to a replaceable
 * opener. ExecuteFile converts its strings and calls Execute, which tries links, folders, files
 * and program names in turn; a false answer becomes an error box. Folder requests meet in
 * OpenFolderInFileManager, which checks the folder before calling the opener. Icons take a
 * separate path, through the MIME database and the icon theme.
 */
#include "app/shell/ShellUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace app {

namespace {

class TSystemDesktop : public TDesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
  bool StartProgram(const QString& program, const QStringList& arguments) override {
    return QProcess::startDetached(program, arguments);
  }
};

TDesktopOpener* installedOpener = nullptr;

TDesktopOpener& Desktop() {
  static TSystemDesktop system;
  // Chosen anew on each call, so an opener installed later takes effect at once.
  return installedOpener != nullptr ? *installedOpener : system;
}

// "https:", "mailto:" and the like; a one-letter "scheme" is a drive ("C:").
bool IsLink(const QString& name) {
  static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+:");
  return scheme.match(name).hasMatch();
}

bool Execute(const QString& name, const QString& parameters) {
  if (name.trimmed().isEmpty()) return false;
  if (name.compare("explorer.exe", Qt::CaseInsensitive) == 0) return OpenFolderInFileManager(parameters);
  if (IsLink(name)) return Desktop().OpenUrl(QUrl(name));
  const QFileInfo file(name);
  // Must come before the executable check: a folder exists too, and its search permission can make
  // isExecutable() true.
  if (file.isDir()) return OpenFolderInFileManager(name);
  if (file.exists()) {
    // Parameters reach only programs; a document is opened without them.
    if (file.isExecutable()) return Desktop().StartProgram(file.absoluteFilePath(), QProcess::splitCommand(parameters));
    return Desktop().OpenUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
  }
  // A bare program name is looked up on the PATH.
  if (!name.contains('/')) {
    const QString program = QStandardPaths::findExecutable(name);
    if (!program.isEmpty()) return Desktop().StartProgram(program, QProcess::splitCommand(parameters));
  }
  return false;
}

}  // namespace

bool OpenFolderInFileManager(const QString& folder) {
  // An empty name means the home folder, so "explorer.exe" without parameters opens that.
  const QString path = folder.isEmpty() ? QDir::homePath() : folder;
  if (!QFileInfo(path).isDir()) return false;
  return Desktop().OpenUrl(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

TDesktopOpener* SetDesktopOpener(TDesktopOpener* opener) {
  TDesktopOpener* previous = installedOpener;
  installedOpener = opener;
  return previous;
}

bool ExecuteFile(const std::string& FileName, const std::string& Parameters) {
  const QString name = QString::fromStdString(FileName);
  if (Execute(name, QString::fromStdString(Parameters))) return true;
  const QString text = QString(shell_texts::kExecuteFailedFormat).replace("%s", name);
  QMessageBox box(QMessageBox::Critical, shell_texts::kExecuteFailedCaption, text, QMessageBox::Ok);
  box.exec();
  return false;
}

QIcon GetShellIcon(const std::string& FileName, bool Small) {
  const std::string name = FileName.substr(0, shell_texts::kShellNameLimit);
  static const QMimeDatabase mimeDatabase;
  // MatchExtension goes by the name alone and does not read the file.
  const QMimeType mime =
      mimeDatabase.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  // `icon` is passed as the fallback, so a theme without "unknown" keeps what was found before.
  if (icon.isNull() || mime.isDefault()) icon = QIcon::fromTheme("unknown", icon);
  const int size = Small ? 16 : 32;
  return QIcon(icon.pixmap(size, size));
}

}  // namespace app
