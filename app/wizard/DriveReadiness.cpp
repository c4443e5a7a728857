/*
 * Decides a drive's readiness by first trying to read its geometry; only when that fails does
 * NotReady look for the cause. Both overloads share these two steps and differ in where the
 * medium's presence comes from.
 */
#include "app/wizard/DriveReadiness.h"

#include <optional>

#include "drives/FileUtils.h"
#include "platform/DriveSources.h"
#include "platform/udisks/ScanPermission.h"

namespace app {
namespace {

namespace texts = readiness_texts;

bool GeometryReads(char letter, TDiskGeometry& geometry) {
  return GetDiskGeometry(DriveNumber(letter), geometry);
}

// Can still return ready after the failed read: when the disk service can open the device, Note
// tells what will happen.
TDriveReadiness NotReady(char letter, bool mediaPresent) {
  if (!mediaPresent) return {false, texts::kNoMedia, texts::kNoMedium, {}};
  if (platform::udisks::DiskServiceCanOpen(letter)) {
    QString note = platform::udisks::texts::kWillAsk;
    note[0] = note[0].toUpper();
    return {true, texts::kReady, {}, note + "."};
  }
  TDriveReadiness readiness{false, texts::kNotReady, texts::kUnreadable, {}};
  // Where the platform knows what stands behind the letter, it says what failed.
  if (platform::DriveSources* sources = platform::CurrentDriveSources()) {
    // An empty problem text is passed over, since text[0] below needs a character; the general
    // reason then stays.
    if (const std::optional<std::string> problem = sources->ReadProblem(letter); problem && !problem->empty()) {
      QString text = QString::fromStdString(*problem);
      text[0] = text[0].toUpper();
      readiness.Reason = text + ".";
    }
  }
  return readiness;
}

}  // namespace

TDriveReadiness DriveReadiness(char letter, bool mediaPresent, TDiskGeometry& geometry) {
  if (GeometryReads(letter, geometry)) return {true, texts::kReady, {}, {}};
  return NotReady(letter, mediaPresent);
}

TDriveReadiness DriveReadiness(char letter, TDiskGeometry& geometry) {
  if (GeometryReads(letter, geometry)) return {true, texts::kReady, {}, {}};
  // Reached only after a failed read, so a readable drive costs no query.
  TViewDriveParams params;
  GetViewDriveParams(letter, params);
  return NotReady(letter, params.MediaPresent);
}

}  // namespace app
