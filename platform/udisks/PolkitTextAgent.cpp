#include "platform/udisks/PolkitTextAgent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace platform::udisks {
namespace {

// How long to wait for the agent to say it listens; it answers at once
// unless the system bus or polkit hangs.
constexpr int kRegisterTimeoutMs = 10 * 1000;

}  // namespace

bool HasTerminal() { return ::isatty(STDIN_FILENO) == 1; }

PolkitTextAgent::PolkitTextAgent() {
  if (!HasTerminal()) return;
  int notify[2];
  if (::pipe2(notify, O_CLOEXEC) != 0) return;
  // The agent closes its end of the pipe once it listens (or exits).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, notify[1], 3);
  const std::string process = std::to_string(::getpid());
  const char* argv[] = {"pkttyagent", "--process", process.c_str(), "--fallback", "--notify-fd", "3", nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "pkttyagent", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(notify[1]);
  if (spawned == 0) {
    agent_ = pid;
    pollfd waiting{notify[0], POLLIN, 0};
    char byte;
    while (::poll(&waiting, 1, kRegisterTimeoutMs) > 0 && ::read(notify[0], &byte, 1) > 0) {
    }
  }
  ::close(notify[0]);
}

PolkitTextAgent::~PolkitTextAgent() {
  if (agent_ <= 0) return;
  ::kill(agent_, SIGTERM);
  while (::waitpid(agent_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform::udisks
