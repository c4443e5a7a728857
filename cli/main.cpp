#include <string>
#include <vector>

#include "cli/RecoverCommand.h"
#include "platform/LocalTimeZone.h"

int main(int argc, char** argv) {
  platform::KeepLocalTimeZoneRead();  // first, while no other thread reads the environment
  return cli::RunRecoverCommand(std::vector<std::string>(argv + 1, argv + argc));
}
