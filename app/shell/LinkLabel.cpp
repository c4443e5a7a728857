#include "app/shell/LinkLabel.h"

#include <QMouseEvent>

namespace app {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Qt::blue);
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
}

void TLinkLabel::mouseMoveEvent(QMouseEvent* event) {
  setUnderlined(true);
  QLabel::mouseMoveEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  setUnderlined(false);
  QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void TLinkLabel::setUnderlined(bool underlined) {
  if (font().underline() == underlined) return;
  QFont shown = font();
  shown.setUnderline(underlined);
  setFont(shown);
}

}  // namespace app
