#pragma once
// The chain of exit procedures that runs at shutdown before any module is
// finalised. A module installs its hook with SetExitProc, keeps the hook it
// replaced, and puts that one back when it runs, so the chain goes on.

namespace platform {

using ExitProcedure = void (*)();

// The hook that runs next; nullptr when the chain is empty.
ExitProcedure CurrentExitProc();
// Installs `proc` and answers the hook it replaces.
ExitProcedure SetExitProc(ExitProcedure proc);

// Runs the chain: takes the current hook, clears it and calls it, until no
// hook is left. Each hook puts back the one it replaced.
void RunExitProcs();

}  // namespace platform
