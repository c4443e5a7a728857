/*
 * Runs a QFileDialog that accepts folders only and keeps the answer in selection_. Callers may set
 * a starting folder, then call Execute and read Selection; Execute overwrites selection_ only
 * after an existing folder was confirmed.
 */
#include "app/shell/BrowseDirectoryDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace app {

QString WithTrailingSeparator(const QString& folder) {
  // cleanPath drops doubled and trailing slashes first: "/a//b/" becomes "/a/b" and then "/a/b/".
  QString path = QDir::cleanPath(folder);
  if (!path.endsWith('/')) path += '/';
  return path;
}

bool TBrowseDirectoryDlg::Execute(QWidget* parent) {
  // Qt's own dialog: the same on every desktop, and answerable from tests.
  QFileDialog dialog(parent, Caption);
  dialog.setObjectName("BrowseDirectoryDlg");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setLabelText(QFileDialog::FileName, Prompt);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QFileInfo initial(selection_);
  if (!selection_.isEmpty() && initial.isDir()) {
    // Opens the parent with the folder selected in it: "/data/out/" is cleaned to "/data/out", so
    // the dialog shows "/data" with "out" chosen. With the trailing slash left on, absolutePath()
    // would give the folder itself. The root has no parent and is opened directly.
    const QString folder = QDir::cleanPath(initial.absoluteFilePath());
    if (folder == "/") {
      dialog.setDirectory(folder);
    } else {
      dialog.setDirectory(QFileInfo(folder).absolutePath());
      dialog.selectFile(folder);
    }
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !QFileInfo(chosen.front()).isDir()) return false;
  selection_ = WithTrailingSeparator(chosen.front());
  return true;
}

}  // namespace app
