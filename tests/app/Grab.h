#pragma once
// Saves a picture of a window for a person to look at, when the environment
// variable SALVIX_GRAB_DIR names a folder; does nothing otherwise.

#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace testing_app {

inline void GrabWhenAsked(QWidget* window, const QString& name) {
  const char* folder = std::getenv("SALVIX_GRAB_DIR");
  if (folder == nullptr || *folder == '\0') return;
  window->grab().save(QDir(folder).filePath(name + ".png"));
}

}  // namespace testing_app
