/*
 * Borrows read access to a drive's device for one scan when this user may not open it. The
 * constructor looks up whether the letter needs it, has the device opened, then either lends the
 * descriptor to the current drive sources or keeps the refusal and its wording. The destructor
 * withdraws the loan, so the object has to live as long as the drive is read.
 */
#include "platform/udisks/ScanPermission.h"

#include <cerrno>
#include <optional>

#include "platform/DriveSources.h"
#include "platform/linux/SourceAccess.h"
#include "platform/udisks/PolkitTextAgent.h"

namespace platform::udisks {
namespace {

std::optional<std::string> DeviceNeedingPermission(char letter) {
  DriveSources* sources = CurrentDriveSources();
  if (!sources) return std::nullopt;
  return sources->SourceNeedingPermission(letter);
}

}  // namespace

ScanPermission::ScanPermission(char letter, Asker asker) : letter_(letter) {
  const std::optional<std::string> device = DeviceNeedingPermission(letter);
  if (!device) return;
  // Lives until the constructor returns, so the agent is there during OpenForReading. With
  // Asker::Terminal and no terminal it stays empty, and the open goes ahead with
  // Interaction::None.
  std::optional<PolkitTextAgent> agent;
  if (asker == Asker::Terminal && HasTerminal()) agent.emplace();
  const bool mayAsk = asker == Asker::Desktop || agent.has_value();
  const OpenAnswer answer = OpenForReading(*device, mayAsk ? Interaction::Allowed : Interaction::None);
  if (answer.refusal != Refusal::None) {
    refusal_ = answer.refusal;
    message_ = RefusalText(answer.refusal, *device, answer.detail);
    return;
  }
  CurrentDriveSources()->LendDescriptor(letter, answer.descriptor);
  lent_ = true;
}

ScanPermission::~ScanPermission() {
  // An object that was refused or needed nothing lent no descriptor, so it leaves the letter's
  // entry alone.
  if (!lent_) return;
  if (DriveSources* sources = CurrentDriveSources()) sources->LendDescriptor(letter_, -1);
}

bool DiskServiceCanOpen(char letter) {
  const std::optional<std::string> device = DeviceNeedingPermission(letter);
  // Without a device needing permission the answer is false before the service is consulted.
  return device && KnowsDevice(*device);
}

std::string RefusalText(Refusal refusal, const std::string& device, const std::string& detail) {
  const std::string head = "cannot read " + device + ": ";
  const std::string noPermission = head + "Permission denied" + ReadFailureHint(EACCES, true, false);
  switch (refusal) {
    case Refusal::None:
      return {};
    case Refusal::Dismissed:
      return head + "permission was not given (the password dialog was cancelled or the password was wrong); "
                    "try again to be asked once more";
    case Refusal::NotAuthorized:
      return head + "the system's policy does not allow this user to read the device; ask an administrator, "
                    "or become a member of its group (disk)";
    case Refusal::CannotAsk:
      return head + "reading it needs an administrator's password, and there is no terminal to ask for it; "
                    "run salvix-recover from a terminal, or as a member of the device's group (disk)";
    case Refusal::Busy:
      return head + "the device is busy: another program holds it open for itself";
    case Refusal::NotRunning:
      return noPermission + "; or install and start udisks2, the disk service that asks for that permission";
    case Refusal::UnknownDevice:
      return noPermission + "; udisks2, the disk service that asks for that permission, does not know the device";
    case Refusal::Failed:
      return head + "the disk service could not open it: " + detail;
  }
  // Reached only by a value that no case names.
  return head + detail;
}

}  // namespace platform::udisks
