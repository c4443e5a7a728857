#include "app/wizard/MainForm.h"

// Placeholder until the window lands.
namespace app {
TMainForm::TMainForm(QWidget* parent) : QWidget(parent) { setObjectName("MainForm"); }
}  // namespace app
