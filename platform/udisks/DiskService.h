#pragma once
// The system's disk service, udisks2, on the system bus: it opens a block
// device for a user who may not open it, once polkit has let them (perhaps
// after asking for a password), and hands the open descriptor over.

#include <string>

namespace platform::udisks {

enum class Refusal {
  None,
  Dismissed,      // the password dialog was cancelled, or the password was wrong
  NotAuthorized,  // the system's policy does not let this user read the device
  CannotAsk,      // a password would be needed, but asking was not allowed
  Busy,           // another program holds the device for itself
  NotRunning,     // there is no disk service on the system bus
  UnknownDevice,  // the service does not know the device
  Failed,         // any other answer; its message is the detail
};

enum class Interaction {
  Allowed,  // polkit may ask for a password (through the desktop's or the terminal's agent)
  None,     // it may not: a password would be needed is a refusal
};

struct OpenAnswer {
  int descriptor = -1;  // the caller's to close; -1 when refused
  Refusal refusal = Refusal::None;
  std::string detail;  // the service's own message, for Failed
};

// Asks for a read-only descriptor of `device` (a device node; with the test
// switch of SourceAccess.h also an image path): OpenDevice("r") without
// O_EXCL, so a mounted device can still be read, or OpenForBackup from a
// service older than OpenDevice. Blocks while polkit asks.
[[nodiscard]] OpenAnswer OpenForReading(const std::string& device, Interaction interaction);

// Whether the service runs and knows `device`, so OpenForReading may work;
// asks nobody anything.
[[nodiscard]] bool KnowsDevice(const std::string& device);

}  // namespace platform::udisks
