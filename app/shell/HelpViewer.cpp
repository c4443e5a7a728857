/*
 * Keeps one help window for the whole program and decides whether it may be shown. Help buttons
 * and F1 both end in ShowHelpPage, which does nothing until InitHelpViewer has succeeded and a
 * help file name is set. The window is created on first use, reused afterwards and deleted by
 * FinalizeHelpViewer.
 */
#include "app/shell/HelpViewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QWindow>

#include "app/shell/HelpTexts.h"
#include "app/shell/HelpWindow.h"

namespace app {

namespace {

std::string helpFile;
bool viewerReady = false;
// The one help window; created on the first request, gone at tear-down.
QPointer<THelpWindow> helpWindow;

// While a modal dialog is up, the help window must take input too: it becomes
// a transient of that dialog, which a modal window never blocks.
void LetModalDialogShare(THelpWindow* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || modal == window) return;
  // winId() forces the native windows into being; before that windowHandle() can be null.
  window->winId();
  modal->winId();
  // Hidden so that the new transient parent takes effect when ShowHelpPage shows the window again.
  window->hide();
  window->windowHandle()->setTransientParent(modal->windowHandle());
}

}  // namespace

void SetApplicationHelpFile(const std::string& fileName) { helpFile = fileName; }

const std::string& ApplicationHelpFile() { return helpFile; }

std::string HelpFolderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  const auto dot = file.rfind('.');
  // A dot counts only after the last slash: "/x.d/Help" has no extension and gives
  // "/x.d/Help-help/".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? file.substr(0, dot) : file) + "-help/";
}

bool WidgetApplicationPresent() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void InitHelpViewer(const THelpSetUp& setUp) {
  // An empty function counts as a failed set-up; calling it would throw.
  viewerReady = setUp && setUp();
  if (viewerReady) return;
  QMessageBox::warning(nullptr, help_texts::kViewerMissingCaption, help_texts::kViewerMissingText,
                       QMessageBox::Ok);
}

void FinalizeHelpViewer() {
  viewerReady = false;
  // Deleting null is harmless if help was never opened, and QPointer turns null by itself
  // afterwards.
  delete helpWindow.data();
}

bool HelpViewerReady() { return viewerReady; }

void ShowHelpContents() { ShowHelpPage({}); }

void ShowHelpPage(const std::string& page) {
  if (!viewerReady || helpFile.empty()) return;
  const std::string folder = HelpFolderOf(helpFile);
  if (!QFileInfo::exists(QString::fromStdString(folder + help_texts::kFirstPage))) return;
  if (helpWindow == nullptr) helpWindow = new THelpWindow;
  helpWindow->OpenContents(QString::fromStdString(folder));
  // OpenContents has already put up the first topic, so a page that does not exist leaves that one
  // showing.
  if (!page.empty()) helpWindow->OpenPage(QString::fromStdString(page));
  LetModalDialogShare(helpWindow);
  helpWindow->show();
  helpWindow->raise();
  helpWindow->activateWindow();
}

// The shortcut is owned by `window` and keeps `page` as long as it lives, so whatever `page`
// captures must last as long as the window.
void BindHelpKey(QWidget* window, std::function<std::string()> page) {
  auto* key = new QShortcut(QKeySequence::HelpContents, window);
  key->setObjectName("HelpKey");
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, window, [page = std::move(page)] { ShowHelpPage(page()); });
}

}  // namespace app
