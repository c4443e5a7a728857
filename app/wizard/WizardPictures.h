#pragma once
// The wizard's own pictures, drawn as SVG and kept in the program's resources.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace app {

// The picture on the window's left side, at `size` logical pixels.
QPixmap SidePicture(QSize size, qreal devicePixelRatio);
QIcon StartGlyph();
QIcon StopGlyph();

}  // namespace app
