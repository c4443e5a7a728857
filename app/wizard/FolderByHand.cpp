/*
 * Shows a modal warning whose wording depends on whether the path is an existing directory,
 * followed by its absolute, cleaned form.
 */
#include "app/wizard/FolderByHand.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace app {

void ShowFolderToOpenByHand(QWidget* owner, const QString& folder) {
  const QFileInfo place(folder);
  const QString path = QDir::cleanPath(place.absoluteFilePath());
  const char* why = place.isDir() ? folder_texts::kNotOpened : folder_texts::kMissing;
  QMessageBox box(QMessageBox::Warning, folder_texts::kCaption, QString(why) + "\n\n" + path, QMessageBox::Ok,
                  owner);
  box.setObjectName("FolderByHandBox");
  // Keeps a folder name that looks like markup from being rendered as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

}  // namespace app
