// The main of every widget test program: one QApplication on the offscreen
// platform, with the program's own look, for all tests of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/Palettes.h"
#include "app/shell/AppLook.h"

int main(int argc, char* argv[]) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  app::SetUpApplicationLook();
  testing_app::UsePaletteAskedFor();
  return RUN_ALL_TESTS();
}
