#pragma once
// A window's title as a desktop shows it (task bar, window list, screen
// reader). Qt's window-system plugins (X11 among them) append the
// application's display name, after " — ", to every title that does not end
// with it, whenever the program has set a display name of its own; the
// offscreen platform shows no title bar, so the tests read the title the way
// accessibility sees it and apply the same rule.

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

namespace testing_app {

inline QString DesktopTitle(QWidget* window) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window);
  QString title = accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
  const QString displayName = QGuiApplication::applicationDisplayName();
  const bool ownDisplayName = displayName != QCoreApplication::applicationName();
  if (ownDisplayName && !title.endsWith(displayName)) title += QString::fromUtf8(" \u2014 ") + displayName;
  return title;
}

}  // namespace testing_app
