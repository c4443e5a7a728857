/*
 * Creates child widgets at fixed coordinates without a layout; the parent owns and deletes them.
 */
#include "app/wizard/WizardControls.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace app {

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                         int height) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, width, height);
  // In a QDialog a push button is auto-default, so Enter could press it; this turns that off.
  button->setAutoDefault(false);
  return button;
}

QFrame* PlaceBevel(QWidget* parent, const char* name, int x, int y, int width, int height) {
  auto* bevel = new QFrame(parent);
  bevel->setObjectName(name);
  // Equal sides, such as 5 by 5, give a vertical line.
  bevel->setFrameShape(width > height ? QFrame::HLine : QFrame::VLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(x, y, width, height);
  return bevel;
}

void SetBold(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  // Bold text is wider, so the label must grow or its end is cut off.
  label->adjustSize();
}

}  // namespace app
