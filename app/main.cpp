// SalvixPro: the recovery wizard. Sets the modules up in their fixed order,
// runs the one main window and tears the modules down again.
#include <QApplication>
#include <memory>

#include "app/shell/AppLook.h"
#include "app/shell/MainSequence.h"
#include "app/shell/ProgramModules.h"
#include "app/wizard/MainForm.h"
#include "platform/ExitProc.h"
#include "platform/LocalTimeZone.h"

int main(int argc, char* argv[]) {
  platform::KeepLocalTimeZoneRead();  // first, while no other thread reads the environment
  // The application object comes first: start-up may already show a message box.
  QApplication application(argc, argv);
  app::SetUpApplicationLook();
  app::TModuleSequence modules(app::ProgramModules(), platform::RunExitProcs);
  return app::RunMainSequence(
      modules, [] { return std::make_unique<app::TMainForm>(); }, [] { return QApplication::exec(); });
}
