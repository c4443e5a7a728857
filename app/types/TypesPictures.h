#pragma once
// The pictures the file types page comes with: the check box states, the
// category picture and the plain picture of a format without an icon.

#include <QIcon>
#include <QPixmap>

namespace app {

// Each call draws a new copy: callers keep what they show often.
// The picture of a check box state (1 clear, 2 ticked, 3 grey); a null pixmap
// for a state without a box.
[[nodiscard]] QPixmap StatePicture(int state);
[[nodiscard]] QIcon CategoryIcon();
[[nodiscard]] QIcon PlainFormatIcon();

}  // namespace app
