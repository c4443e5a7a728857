#pragma once
// The built-in help viewer over the HTML help beside the executable. The
// application help file keeps its usual name ("SalvixPro.chm"); the pages live
// in the folder named after it (HelpFolderOf): "SalvixPro-help/".

#include <functional>
#include <string>

class QWidget;

namespace app {

// The help file every Help button asks for. Start-up sets the bare name; the
// window prefixes it with the program folder when it is created.
void SetApplicationHelpFile(const std::string& fileName);
const std::string& ApplicationHelpFile();

// The folder of pages that stands for a help file: its name without the
// extension, followed by "-help/" ("/x/SalvixPro.chm" gives "/x/SalvixPro-help/").
std::string HelpFolderOf(const std::string& helpFile);

// The viewer's set-up step: answers whether help can be shown at all.
using THelpSetUp = std::function<bool()>;
// The usual set-up: help windows need a widget application.
bool WidgetApplicationPresent();

// Module set-up: runs `setUp`; when it fails shows the "Unable to view HTML
// help" warning once and leaves help switched off for the run.
void InitHelpViewer(const THelpSetUp& setUp = WidgetApplicationPresent);
// Module tear-down: closes every help window and switches help off.
void FinalizeHelpViewer();
bool HelpViewerReady();

// Shows the help's table of contents; does nothing, silently, when the viewer
// is not set up or the help is missing. A dialog that is open stays open.
void ShowHelpContents();

// Shows the help at `page` ("page.html" or "page.html#anchor" in the help
// folder), beside the table of contents; a page that is missing gives the
// first page. Silent like ShowHelpContents.
void ShowHelpPage(const std::string& page);

// F1 anywhere in `window` shows the help page that `page` names at the time
// of the key press: the page the window's Help button opens.
void BindHelpKey(QWidget* window, std::function<std::string()> page);

}  // namespace app
