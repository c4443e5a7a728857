/*
 * Looks for one ticked format and puts each reason for not starting into a modal warning box,
 * which holds the caller until the user closes it.
 */
#include "app/wizard/StartWarnings.h"

#include <QMessageBox>

#include "formats/FileTypes.h"

namespace app {

bool AnyFormatSearched(const TFormatsList& formats) {
  for (int i = 0; i < formats.Count(); ++i) {
    if (formats[i]->Search) return true;
  }
  return false;
}

void WarnNoFormatsChosen(QWidget* owner) {
  QMessageBox::warning(owner, start_texts::kCaption, start_texts::kNoFormats, QMessageBox::Ok);
}

void WarnNoSectors(QWidget* owner, char letter) {
  // The letter fills the template's %1, so 'E' gives a text that begins with "Drive E:\".
  QMessageBox::warning(owner, start_texts::kCaption, QString(start_texts::kNoSectors).arg(QChar(letter)),
                       QMessageBox::Ok);
}

void WarnNoPermission(QWidget* owner, const QString& why) {
  QMessageBox::warning(owner, start_texts::kCaption, why, QMessageBox::Ok);
}

}  // namespace app
