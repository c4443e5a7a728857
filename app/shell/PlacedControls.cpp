/*
 * Creates child controls, names them and puts them at pixel positions in one call. A parent passed
 * in owns the new control; the caller gets a plain pointer for further changes.
 */
#include "app/shell/PlacedControls.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace app {

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QLabel* AddWrappedLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                        int height) {
  QLabel* label = AddLabel(parent, name, text, left, top);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Replaces the size that AddLabel took from the unwrapped text.
  label->resize(width, height);
  return label;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                         int height) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(left, top, width, height);
  button->setAutoDefault(false);
  return button;
}

QFrame* PlaceBevel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* bevel = new QFrame(parent);
  bevel->setObjectName(name);
  // Equal sides give a vertical line, since only a greater width selects HLine.
  bevel->setFrameShape(width > height ? QFrame::HLine : QFrame::VLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(left, top, width, height);
  return bevel;
}

void SetBold(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  // Bold text is usually wider, so the label is measured again; this also replaces a size set by
  // AddWrappedLabel.
  label->adjustSize();
}

}  // namespace app
