#pragma once
// polkit's text agent (pkttyagent) for this process, as pkexec starts it:
// while one lives, a password polkit wants for this process is asked for on
// the terminal. Without a terminal, or without the agent, nothing is started
// and polkit asks through another agent, if any.

#include <sys/types.h>

namespace platform::udisks {

class PolkitTextAgent {
 public:
  PolkitTextAgent();  // returns once the agent listens, or has given up
  ~PolkitTextAgent();
  PolkitTextAgent(const PolkitTextAgent&) = delete;
  PolkitTextAgent& operator=(const PolkitTextAgent&) = delete;

  bool Started() const { return agent_ > 0; }

 private:
  pid_t agent_ = -1;
};

// Whether a person at a terminal can answer a password question.
[[nodiscard]] bool HasTerminal();

}  // namespace platform::udisks
