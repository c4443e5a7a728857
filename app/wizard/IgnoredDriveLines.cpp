/*
 * Turns the left-out map entries into one message and shows it modally, with the path and each
 * line passed through the same cleaning first.
 */
#include "app/wizard/IgnoredDriveLines.h"

#include <QMessageBox>

#include "platform/DriveSources.h"

namespace app {
namespace {

QString Shown(const std::string& line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  for (QChar& c : text) {
    // Line breaks and tabs are control characters too, so one entry stays on one line.
    if (c.category() == QChar::Other_Control) c = '?';
  }
  // A line of 250 characters keeps its first 197 plus three dots, 200 in all.
  if (text.size() > kShownLineLength) text = text.left(kShownLineLength - 3) + "...";
  return text;
}

}  // namespace

QString IgnoredDriveMapText(const std::string& path, const std::vector<std::string>& lines) {
  // The empty strings become blank lines around the entries once joined.
  QStringList shown{QString(ignored_texts::kIntro).arg(Shown(path)), QString()};
  for (const std::string& line : lines) shown << Shown(line);
  shown << QString() << ignored_texts::kOutro;
  return shown.join('\n');
}

void ShowIgnoredDriveMapLines(QWidget* owner) {
  platform::DriveSources* sources = platform::CurrentDriveSources();
  if (sources == nullptr) return;
  const std::vector<std::string> lines = sources->IgnoredMapLines();
  if (lines.empty()) return;
  QMessageBox box(QMessageBox::Warning, ignored_texts::kCaption, IgnoredDriveMapText(sources->DriveMapPath(), lines),
                  QMessageBox::Ok, owner);
  box.setObjectName("IgnoredDriveMapBox");
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

}  // namespace app
