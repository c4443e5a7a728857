#pragma once

class QWidget;

namespace app {

// Creates the Advanced Parameters dialog, shows it modally and frees it. The
// dialog writes the settings variables itself when closed with OK.
void ShowAdvancedParams(QWidget* mainWindow);

}  // namespace app
