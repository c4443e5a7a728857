#include "app/shell/MainSequence.h"

#include <QMessageBox>
#include <exception>

#include "app/shell/HelpViewer.h"
#include "app/shell/ProgramModules.h"

namespace app {

int RunMainSequence(TModuleSequence& modules, const std::function<std::unique_ptr<QWidget>()>& createMainWindow,
                    const std::function<int()>& messageLoop) {
  try {
    modules.Startup();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Error", QString::fromStdString(error.what()));
    modules.Shutdown();
    return 1;
  }
  // The bare name: the window prefixes it with the program folder.
  SetApplicationHelpFile(kApplicationHelpFile);
  // No display name: Qt would append it to every window's title on X11 and
  // other desktops. The main window's caption starts with the title.
  int exitCode = 0;
  {
    const std::unique_ptr<QWidget> window = createMainWindow();
    window->show();
    exitCode = messageLoop();
  }
  modules.Shutdown();
  return exitCode;
}

}  // namespace app
