#pragma once
// The application-wide look: the font every window's places were measured
// with, the product icon as every window's icon, and the fallback icon theme
// for file types. The program and the widget tests both use it.

#include <QFont>
#include <QIcon>

namespace app {

// Call once after the QApplication exists.
void SetUpApplicationLook();

// The font the windows' places are measured for: DejaVu Sans Condensed at 10
// pixels, about the size of the classic 8-point dialog font, narrow enough for
// every text to fit its control at the given places.
QFont ApplicationFont();

// The product icon (an SVG, rendered at any size asked for).
QIcon ProductIcon();

// The name of the file-type icon theme shipped inside the executable.
inline constexpr const char* kFallbackIconTheme = "salvix-fallback";

}  // namespace app
