#include "app/shell/HelpViewer.h"

// Placeholder until the help viewer lands.
namespace app {
void ShowHelpContents() {}
}  // namespace app
