#include "app/shell/PlacedControls.h"

#include <QLabel>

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
  label->resize(width, height);
  return label;
}

}  // namespace app
