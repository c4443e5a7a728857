#pragma once
// The built-in help viewer over the HTML help beside the executable.

namespace app {

// Shows the help's table of contents; does nothing when there is no help.
void ShowHelpContents();

}  // namespace app
