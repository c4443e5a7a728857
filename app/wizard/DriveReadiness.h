#pragma once
// Whether a drive can be scanned, and if not why: one test for the drive
// list's Status column and the Progress page's drive line, so the two never
// disagree. The test is the sector reader's: the drive's geometry reads, or
// the device is one this user may not open but the disk service can (it is
// asked when the scan starts).

#include <QString>

#include "drives/IORoutines.h"

namespace app {

struct TDriveReadiness {
  bool Ready = false;
  QString Status;  // "Ready", "No media" or "Not ready"
  QString Reason;  // why it is not ready, for this user; empty when ready
  QString Note;    // what happens at Start, when something will ("will ask for permission ...")
};

// Asks the sector reader for the geometry of `letter` into `geometry`.
// `mediaPresent` is what the drive facts said about a medium.
[[nodiscard]] TDriveReadiness DriveReadiness(char letter, bool mediaPresent, TDiskGeometry& geometry);
// The same, asking the drive facts about the medium only when it must.
[[nodiscard]] TDriveReadiness DriveReadiness(char letter, TDiskGeometry& geometry);

namespace readiness_texts {
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kNoMedia = "No media";
inline constexpr const char* kNotReady = "Not ready";
inline constexpr const char* kNoMedium = "There is no medium in the drive.";
inline constexpr const char* kUnreadable = "The drive's size cannot be read, so it cannot be scanned.";
}  // namespace readiness_texts

}  // namespace app
