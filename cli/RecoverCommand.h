#pragma once
// salvix-recover: one scan of a drive, device or image from the terminal.

#include <string>
#include <vector>

namespace cli {

enum ExitStatus : int {
  ExitFinished = 0,
  ExitFatalError = 1,
  ExitUsage = 2,  // bad usage or a source that cannot be read
  ExitCancelled = 3,
};

// `arguments` without the program name.
int RunRecoverCommand(const std::vector<std::string>& arguments);

}  // namespace cli
