#pragma once
// When no file manager opens the folder of recovered files: a message with
// the folder's full path as text to select and copy, so that it can be opened
// by hand.

#include <QString>

class QWidget;

namespace app {

void ShowFolderToOpenByHand(QWidget* owner, const QString& folder);

namespace folder_texts {
inline constexpr const char* kCaption = "Explore Recovered Files";
inline constexpr const char* kNotOpened =
    "No file manager of this desktop could open the folder of recovered files. Open it by hand; its full "
    "path is:";
inline constexpr const char* kMissing =
    "The folder of recovered files does not exist yet: it is made when a recovery starts. Its full path is:";
}  // namespace folder_texts

}  // namespace app
