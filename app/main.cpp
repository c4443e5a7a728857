#include <QApplication>

#include "app/shell/AppLook.h"
#include "app/wizard/MainForm.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::SetUpApplicationLook();
  app::TMainForm window;
  window.show();
  return QApplication::exec();
}
