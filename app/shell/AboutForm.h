#pragma once

class QWidget;

namespace app {

// Creates the About box centred on `mainWindow`, shows it modally and frees it.
void ShowAboutBox(QWidget* mainWindow);

}  // namespace app
