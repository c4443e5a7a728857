#include "app/types/TypesPictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QString>

// The resources live in a static library: their registration must be pulled
// in by a call, and the call must stand outside any namespace.
static void InitTypesResources() { Q_INIT_RESOURCE(types); }

namespace app {
namespace {

constexpr int PictureSize = 16;

// Drawn straight from the SVG, so no image plugin is needed.
QPixmap RenderPicture(const QString& name) {
  static const bool loaded = (InitTypesResources(), true);
  (void)loaded;
  const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(PictureSize, PictureSize) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(":/types/" + name);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(0, 0, PictureSize, PictureSize));
  return pixmap;
}

}  // namespace

QPixmap StatePicture(int state) {
  switch (state) {
    case 1: return RenderPicture("state-clear.svg");
    case 2: return RenderPicture("state-ticked.svg");
    case 3: return RenderPicture("state-mixed.svg");
    default: return {};
  }
}

QIcon CategoryIcon() { return QIcon(RenderPicture("category.svg")); }

QIcon PlainFormatIcon() { return QIcon(RenderPicture("format.svg")); }

}  // namespace app
