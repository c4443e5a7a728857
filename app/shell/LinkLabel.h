#pragma once
// A label that acts as a link: in the palette's link colour (made readable
// on the window's background), with the hand cursor, underlined while the
// mouse moves over it and plain again when the mouse leaves.

#include <QLabel>

namespace app {

class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(const QString& text = {}, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setUnderlined(bool underlined);
};

}  // namespace app
