/*
 * Passes the arguments after the program name on and returns the command's status.
 */
#include <string>
#include <vector>

#include "cli/RecoverCommand.h"

int main(int argc, char** argv) {
  return cli::RunRecoverCommand(std::vector<std::string>(argv + 1, argv + argc));
}
