/*
 * Loads the wizard's SVG pictures from the linked-in resources, registering them before the first
 * use.
 */
#include "app/wizard/WizardPictures.h"

#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are registered by hand, outside any namespace.
static void RegisterWizardPictures() { Q_INIT_RESOURCE(wizard); }

namespace app {
namespace {

void EnsureRegistered() {
  // The static's initializer runs once, at the first call; the comma expression only gives it a
  // value to hold.
  static const bool registered = (RegisterWizardPictures(), true);
  (void)registered;
}

}  // namespace

QPixmap SidePicture(QSize size, qreal devicePixelRatio) {
  EnsureRegistered();
  // At ratio 2, 100 by 200 logical pixels need 200 by 400 real ones. Once the ratio is set, the
  // painter takes logical coordinates.
  QPixmap picture(size * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/wizard/SidePicture.svg"));
  QPainter painter(&picture);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return picture;
}

QIcon StartGlyph() {
  EnsureRegistered();
  return QIcon(QStringLiteral(":/wizard/StartGlyph.svg"));
}

QIcon StopGlyph() {
  EnsureRegistered();
  return QIcon(QStringLiteral(":/wizard/StopGlyph.svg"));
}

}  // namespace app
