#include "app/shell/AboutForm.h"

// Placeholder until the About box lands.
namespace app {
void ShowAboutBox(QWidget*) {}
}  // namespace app
