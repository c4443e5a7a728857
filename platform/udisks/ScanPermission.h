#pragma once
// The permission to read one drive for one scan. Where this user may not
// open the drive's device, the disk service is asked for a descriptor once,
// when the scan starts; the drive is read through it until the scan ends,
// then it is closed. A drive this user can read asks nothing.

#include <string>

#include "platform/udisks/DiskService.h"

namespace platform::udisks {

// Who answers polkit's password question.
enum class Asker {
  Desktop,   // the desktop's agent shows its dialog
  Terminal,  // polkit's text agent on this terminal; without a terminal no one is asked
};

class ScanPermission {
 public:
  // Asks for the letter's device of the current kernel's drive sources,
  // when it needs asking.
  ScanPermission(char letter, Asker asker);
  ~ScanPermission();
  ScanPermission(const ScanPermission&) = delete;
  ScanPermission& operator=(const ScanPermission&) = delete;

  bool Refused() const { return refusal_ != Refusal::None; }
  Refusal Why() const { return refusal_; }
  // What to tell the person when refused ("cannot read /dev/sdb: ...").
  const std::string& Message() const { return message_; }

 private:
  char letter_;
  bool lent_ = false;
  Refusal refusal_ = Refusal::None;
  std::string message_;
};

// The words for a refusal to open `device`, with what the person can do.
[[nodiscard]] std::string RefusalText(Refusal refusal, const std::string& device, const std::string& detail);

// Where the drive needs the disk service: whether the service could open
// it. False where the drive opens directly, too.
[[nodiscard]] bool DiskServiceCanOpen(char letter);

namespace texts {
inline constexpr const char* kWillAsk = "will ask for permission when the scan starts";
}  // namespace texts

}  // namespace platform::udisks
