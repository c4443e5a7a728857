#pragma once
// Why Start on the Progress page does not scan, told in a message box: no
// file type is ticked, the chosen drive has no sectors, or permission to
// read it was not given.

#include <QString>

class QWidget;
class TFormatsList;

namespace app {

// Whether at least one format of `formats` is to be searched.
[[nodiscard]] bool AnyFormatSearched(const TFormatsList& formats);

void WarnNoFormatsChosen(QWidget* owner);
void WarnNoSectors(QWidget* owner, char letter);
// The drive's device could not be opened for this user: `why` says what the
// disk service or polkit answered.
void WarnNoPermission(QWidget* owner, const QString& why);

namespace start_texts {
inline constexpr const char* kCaption = "Warning";
inline constexpr const char* kNoFormats =
    "No file type is ticked, so a scan would find nothing. Go Back to the file types page and tick the "
    "formats to search, then click Start again.";
inline constexpr const char* kNoSectors =
    "Drive %1:\\ has no sectors: there is nothing on it to read. Choose another drive on the Start page, "
    "or insert a medium and click Rescan.";
}  // namespace start_texts

}  // namespace app
