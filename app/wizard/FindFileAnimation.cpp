/*
 * Draws a looping picture from a frame number: the timer advances it every 100 ms and asks for a
 * repaint, and paintEvent derives the whole image from it. Eight frames make a round of 800 ms.
 */
#include "app/wizard/FindFileAnimation.h"

#include <QPainter>
#include <QtMath>

namespace app {

TFindFileAnimation::TFindFileAnimation(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % FrameCount;
    update();
  });
}

void TFindFileAnimation::Start() {
  frame_ = 0;
  timer_.start();
  update();
}

// The frame number stays, so a later repaint shows the glass where it stopped.
void TFindFileAnimation::Stop() { timer_.stop(); }

void TFindFileAnimation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Coordinates below are in a 16 by 16 grid, scaled to the shorter side.
  const qreal unit = qMin(width(), height()) / 16.0;
  painter.scale(unit, unit);
  // The sheet.
  painter.setPen(QPen(QColor("#5a6a80"), 0.8));
  painter.setBrush(QColor("#ffffff"));
  painter.drawRect(QRectF(2.5, 1.5, 9, 12));
  painter.setPen(QPen(QColor("#9aa8bb"), 0.8));
  for (qreal y = 4.5; y < 12; y += 2) painter.drawLine(QPointF(4, y), QPointF(10, y));
  // The glass, one step further round at every frame.
  const qreal angle = 2 * M_PI * frame_ / FrameCount;
  // Frame 2 is a quarter turn: the centre is (7, 10.5), the lowest point, since y grows downwards.
  const QPointF centre(7 + 3 * qCos(angle), 7.5 + 3 * qSin(angle));
  painter.setPen(QPen(QColor("#1d3f73"), 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(centre + QPointF(2, 2), centre + QPointF(4.5, 4.5));
  painter.setBrush(QColor(159, 208, 255, 150));
  painter.drawEllipse(centre, 2.6, 2.6);
}

}  // namespace app
