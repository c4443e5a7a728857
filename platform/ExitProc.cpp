#include "platform/ExitProc.h"

namespace platform {
namespace {

ExitProcedure currentExitProc = nullptr;

}  // namespace

ExitProcedure CurrentExitProc() { return currentExitProc; }

ExitProcedure SetExitProc(ExitProcedure proc) {
  ExitProcedure previous = currentExitProc;
  currentExitProc = proc;
  return previous;
}

void RunExitProcs() {
  // A hook that forgets to put back its predecessor ends the chain there
  // instead of being called again.
  while (ExitProcedure proc = currentExitProc) {
    currentExitProc = nullptr;
    proc();
  }
}

}  // namespace platform
