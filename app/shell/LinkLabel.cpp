/*
 * Turns mouse events on a label into link behaviour: movement and leaving switch the underline
 * through one helper, and a left-button release inside the label emits clicked().
 */
#include "app/shell/LinkLabel.h"

#include <QMouseEvent>

#include "app/shell/ReadableColour.h"

namespace app {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // The palette's link colour, made readable on the window's background.
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText,
                   ReadableOn(colours.color(QPalette::Link), colours.color(QPalette::Window)));
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
  // Without tracking, Qt sends move events only while a button is held, so hovering would not
  // underline.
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
  // Move events come in quick succession; this keeps setFont to real changes.
  if (font().underline() == underlined) return;
  QFont shown = font();
  shown.setUnderline(underlined);
  setFont(shown);
}

}  // namespace app
