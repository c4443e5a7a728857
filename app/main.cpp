// SalvixPro: the recovery wizard. Sets the modules up in their fixed order,
// runs the one main window and tears the modules down again.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/shell/AppLook.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/ProgramModules.h"
#include "app/wizard/MainForm.h"
#include "platform/ExitProc.h"

int main(int argc, char* argv[]) {
  // The application object comes first: start-up may already show a message box.
  QApplication application(argc, argv);
  app::SetUpApplicationLook();

  app::TModuleSequence modules(app::ProgramModules(), platform::RunExitProcs);
  try {
    modules.Startup();
  } catch (const std::exception& error) {
    // The modules set up so far are torn down again by `modules`.
    QMessageBox::critical(nullptr, "Error", QString::fromStdString(error.what()));
    return 1;
  }

  app::SetApplicationHelpFile("SalvixPro.chm");
  QApplication::setApplicationDisplayName("File Salvix Professional");
  int exitCode = 0;
  {
    app::TMainForm window;
    window.show();
    exitCode = QApplication::exec();
  }
  modules.Shutdown();
  return exitCode;
}
