#pragma once
// The entries of the user's drive map (drives.conf) that were left out, shown
// once at start in a message box: a desktop user never sees stderr.

#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace app {

// Shows the box when the current kernel left entries out; nothing otherwise.
void ShowIgnoredDriveMapLines(QWidget* owner);

// The box's text for `lines` of the map at `path`. Each line is shown as
// text: control characters become "?", and a line longer than
// kShownLineLength is cut, ending in "...".
[[nodiscard]] QString IgnoredDriveMapText(const std::string& path, const std::vector<std::string>& lines);

inline constexpr int kShownLineLength = 200;

namespace ignored_texts {
inline constexpr const char* kCaption = "Drive map";
inline constexpr const char* kIntro = "These entries of your drive map %1 were ignored:";
inline constexpr const char* kOutro = "Mend or remove them, then click Rescan on the Start page.";
}  // namespace ignored_texts

}  // namespace app
