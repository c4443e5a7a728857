#pragma once
// The program's main sequence, from module start-up to module shutdown, with
// the window and the message loop handed in so tests can run it too.

#include <QWidget>
#include <functional>
#include <memory>

#include "app/shell/ProgramModules.h"

namespace app {

inline constexpr const char* kApplicationHelpFile = "SalvixPro.chm";

// Starts the modules, sets the application help file, creates the
// one main window, runs the message loop, destroys the window and shuts the
// modules down. A start-up that throws is reported in an "Error" box and
// gives exit status 1 (the modules set up before it are shut down).
int RunMainSequence(TModuleSequence& modules, const std::function<std::unique_ptr<QWidget>()>& createMainWindow,
                    const std::function<int()>& messageLoop);

}  // namespace app
